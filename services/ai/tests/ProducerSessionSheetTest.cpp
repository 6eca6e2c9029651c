// The session sheet that opens every prompt after the executive producer's, and how those
// prompts show strips and parts: each optional line present only when its field is, the
// library progression named by its name, the band groove quoted only when a loop's measured
// groove was chosen, kit strips named KIT, parts shown as pitched grids, drum lanes or
// degrees by strip and master; and the small pieces the later calls share (role words,
// chords, seams, slot numbers, the section a reply's word names).
#include "services/ai/AiProducer.h"

#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/PitchedGrid.h"
#include "services/ai/SongCalls.h"
#include "services/ai/tests/SongFixture.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using namespace songtest;
using Part = AiProducer::Part;

// ---- The session sheet and how strips and parts are shown ----

TEST(ProducerSessionSheetTest, SessionSheetLines)
{
    SongFixture f;
    AiProducer::Sheet& s = f.sheet;
    const auto sheetText = [&f] { return f.producer.sessionSheetForPrompt().toStdString(); };
    s.recipe.target.genre = "house";
    s.recipe.target.genre2 = "disco";
    s.genre_sheet = "house";
    s.progressionSource = "library minor-axis";
    s.progression_id = "minor-axis";
    s.progressionName = "the axis in minor";
    s.swing = 57;
    EXPECT_EQ(sheetText(),
        "THE SESSION SHEET\ntempo: 122 BPM\nkey: A minor\ngenre sheet: house\ngenre: house / disco\n"
        "chord progression (semitones from the root, beats): 0:m(4) 8:M(4) 3:M(4) 10:M(4)  = Am FM CM GM  (the "
        "library's the axis in minor)\n"
        "swing: write a STRAIGHT grid \xe2\x80\x94 the app swings it: every sequenced part is locked to the sheet's "
        "swing 57\nenergy: 3\n");

    // The plain groove of the sheet's swing is not quoted; a loop's measured groove is.
    s.bandGroove = groove::grooveFromSwing(57);
    EXPECT_NE(sheetText().find("locked to the sheet's swing 57\n"), std::string::npos);
    groove::Groove measured;
    measured.bpm = 122.0;
    measured.confidence = 0.8;
    s.bandGroove = measured;
    EXPECT_NE(sheetText().find("locked to 122 bpm \xc2\xb7 swing 8ths"), std::string::npos) << sheetText();

    // A source of the seven letters of "library" alone names no progression.
    s.progressionSource = "library";
    EXPECT_NE(sheetText().find("= Am FM CM GM\n"), std::string::npos);
    s.progressionSource = "the reply (the library could not spell one)";
    EXPECT_NE(sheetText().find("= Am FM CM GM\n"), std::string::npos);
    s.recipe.target.genre2.reset();
    EXPECT_NE(sheetText().find("genre: house\n"), std::string::npos);
}

TEST(ProducerSessionSheetTest, PartsShownByTheirStrips)
{
    SongFixture f;
    f.sheet.recipe.slots[7].instrument = 5; // hihat
    f.sheet.engine[3] = AiProducer::kKit;
    EXPECT_EQ(f.producer.stripName(3), "KIT") << "a kit whatever its instrument";
    f.sheet.engine[3] = AiProducer::kSample;
    EXPECT_EQ(f.producer.stripName(3), "leads");
    Part notes;
    notes.lengthBeats = 4.0;
    notes.notes = {{0.0, 0.5, 0, 0.8f}, {2.0, 0.5, 7, 0.8f}};
    Part degrees = notes;
    degrees.degrees = harmony::parseDegreeGrid(
        "@1 . . . . . . . @5 . . . . . . .", harmony::ChordTrack {}, harmony::Role::melody, true);
    degrees.degrees.notes.resize(std::max<std::size_t>(degrees.degrees.notes.size(), 1));
    const std::string pitched = library::formatPitchedGrid(notes.notes, 1, 9);
    struct Case {
        const char* name;
        int strip;
        const Part& part;
        std::string want;
    };
    const Case cases[] = {
        {"a bass strip with notes only", 1, notes, pitched},
        {"a hihat strip with notes only", 7, notes, library::formatDrumLane(notes.notes, 1)},
        {"the MAIN MELODY master shows its notes", 3, degrees, pitched},
    };
    f.sheet.master = 3;
    f.sheet.anchor = library::Anchor::mainMelody;
    for (const Case& c : cases)
        EXPECT_EQ(f.producer.partForPrompt(c.strip, c.part, 9, "  "), c.want) << c.name;
    f.sheet.master = 2;
    EXPECT_EQ(f.producer.partForPrompt(3, degrees, 9, "  "), harmony::formatDegreeGrid(degrees.degrees))
        << "the same part on a strip that is not the master shows its degrees";
}

// ---- The small pieces ----

TEST(ProducerSessionSheetTest, SongCallPieces)
{
    EXPECT_STREQ(songcalls::roleWord(0), "drums");
    EXPECT_STREQ(songcalls::roleWord(4), "other");
    EXPECT_STREQ(songcalls::roleWord(5), "?");
    EXPECT_STREQ(songcalls::roleWord(-1), "?");
    EXPECT_EQ(songcalls::chordsText({{0, "m", 4, -1}, {5, "", 2, 7}}, -1), " 0:m(4) 5/7(2)");
    EXPECT_EQ(songcalls::chordsText({{0, "m", 4, -1}}, 9), " 0:m(4)  = Am");
    EXPECT_EQ(songcalls::chordsText({{0, "m", 4, -1}}, 12), " 0:m(4)") << "no names outside 0-11";
    struct Slot {
        const char* entry;
        int strip;
    };
    for (const Slot s : {Slot {R"({"slot": 3})", 3}, Slot {R"({"slot": 3.9})", 3}, Slot {R"({"slot": -0.5})", 0},
             Slot {R"({"slot": -1.5})", -1}, Slot {R"({"slot": "3"})", -1}, Slot {R"({"slot": true})", -1},
             Slot {R"({"slot": 999999.9})", 999999}, Slot {R"({"slot": 1000000})", -1}, Slot {R"({"slot": -1e6})", -1},
             Slot {R"({})", -1}, Slot {"[3]", -1}})
        EXPECT_EQ(songcalls::slotOf(songJson(s.entry)), s.strip) << s.entry;

    library::SongSheet song;
    song.sections = {songSection(library::SectionType::verse, "verse a", 8, 3, {}),
        songSection(library::SectionType::chorus, "hook", 8, 3, {}),
        songSection(library::SectionType::bridge, "chorus", 8, 3, {})};
    song.order = {0, 1, 9, 2};
    EXPECT_EQ(songcalls::seamsText(song), " VERSE A\xe2\x86\x92HOOK")
        << "an entry that names no section is passed over";
    struct Word {
        const char* word;
        int arranger;
        int transition;
    };
    for (const Word w : {Word {"chorus", 1, 2}, Word {" Hook ", 1, 1}, Word {"drop", 1, 1}, Word {"VERSE A", 0, 0},
             Word {"verse", 0, 0}, Word {"bridge", 2, 2}, Word {"outro", -1, -1}, Word {"", -1, -1}})
        EXPECT_EQ(
            std::make_pair(songcalls::sectionForArranger(song, w.word), songcalls::sectionForTransition(song, w.word)),
            std::make_pair(w.arranger, w.transition))
            << w.word;
}

} // namespace
} // namespace jorv::ui
