// A writer's part read from its reply object: the legal length from "bars", loops and
// "groove" left unwritten, degree grids rendered over the chords with their strum, pitched
// grids and drum lanes that set their own length, plain notes when the grid says nothing, kit
// lanes trimmed to the kit's pads; the context a degree grid is read in, the sheet's key, the
// hero sections, and the model's pick put first in a crate.
#include "services/ai/AiProducer.h"

#include "app/JsonRead.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using Part = AiProducer::Part;

// A text that does not parse fails the test and prints itself with the reader's error, so a typing
// slip in a fixture is not taken for a fault of the part reader.
juce::var json(const std::string& text)
{
    juce::var v;
    juce::String error;
    EXPECT_TRUE(readJson(juce::String::fromUTF8(text.c_str()), v, error)) << text << error;
    return v;
}

// One bar of C major in the key of C, the smallest track a degree grid can be rendered over.
harmony::ChordTrack cMajorBar()
{
    harmony::ChordTrack track;
    track.length = 4.0;
    track.key.tonic = 0;
    track.key.minor = 0;
    track.key.confidence = 1.0f;
    track.spans.push_back({0.0, 4.0, 0, "M", -1});
    return track;
}

TEST(ProducerPartsTest, LengthsFromBars)
{
    struct Case {
        const char* bars;
        double beats;
    };
    // At four beats a bar, 3 drops to the legal 2 bars, so 8 beats, while 8.9 and 100 end at the
    // longest, 8 bars or 32 beats. A number written as text, a negative one and one far out of
    // range all give a single bar.
    const Case cases[] = {{"3", 8}, {"\"4\"", 4}, {"100", 32}, {"-2", 4}, {"8.9", 32}, {"2e6", 4}};
    for (const Case& c : cases) {
        Part part;
        // A note left from before, to show that reading clears the part even when it finds nothing
        // to write.
        part.notes.push_back({});
        // False means that no notes were written; the length is set all the same, and callers can
        // rely on it.
        EXPECT_FALSE(
            AiProducer::readPart(json(std::string(R"({"bars": )") + c.bars + "}"), 11, 0, "grid", part, nullptr));
        EXPECT_EQ(part.lengthBeats, c.beats) << c.bars;
        EXPECT_TRUE(part.notes.empty());
    }
}

TEST(ProducerPartsTest, LoopsAndGroovesWriteNothing)
{
    // The mode is matched without regard to case or outer spaces. The grid is a good one, so only
    // the mode can be what keeps the part empty.
    const juce::var slot = json(R"({"bars": 2, "mode": " Groove ", "grid": "0 . 7 . 0 . 7 . 0 . 7 . 0 . 7 ."})");
    Part part;
    EXPECT_FALSE(AiProducer::readPart(slot, 11, 0, "grid", part, nullptr));
    EXPECT_TRUE(part.notes.empty());
    EXPECT_EQ(part.lengthBeats, 8.0);
    const juce::var loop = json(R"({"bars": 4, "grid": "0 . 7 . 0 . 7 . 0 . 7 . 0 . 7 ."})");
    // Instruments 8 and 9 are loops: their grid is passed over, but 4 bars still give the part 16
    // beats.
    EXPECT_FALSE(AiProducer::readPart(loop, 8, 0, "grid", part, nullptr));
    EXPECT_FALSE(AiProducer::readPart(loop, 9, 0, "grid", part, nullptr));
    EXPECT_EQ(part.lengthBeats, 16.0);
}

TEST(ProducerPartsTest, GridsAndNotes)
{
    Part part;
    // A pitched grid sets its own length over "bars".
    ASSERT_TRUE(AiProducer::readPart(
        json(R"({"bars": 8, "grid": "0 . 7 . 0 . 7 . 0 . 7 . 0 . 7 . | 0 . . . . . . . . . . . . . . ."})"), 11, 9,
        "grid", part, nullptr));
    // The grid has two bars of 16 steps, so 8 beats, and wins over the 32 that "bars" asks for.
    // The first bar holds 8 notes and the second one, which makes 9.
    EXPECT_EQ(part.lengthBeats, 8.0);
    EXPECT_EQ(part.notes.size(), 9u);
    // Without a context the grid is read as semitones, so there are no degrees to keep.
    EXPECT_TRUE(part.degrees.notes.empty());
    // A drum lane for a drum.
    ASSERT_TRUE(AiProducer::readPart(json(R"({"grid": "x...x...x...x..."})"), 0, -1, "grid", part, nullptr));
    EXPECT_EQ(part.notes.size(), 4u);
    // A drum hit has no pitch of its own, so each lies at 0.
    for (const Note& n : part.notes)
        EXPECT_EQ(n.semi, 0);
    // A grid of "null" counts as absent: the notes are read.
    ASSERT_TRUE(AiProducer::readPart(
        json(R"({"grid": "NuLL", "notes": [{"beat": 1, "len": 1, "semi": 7}, 5]})"), 11, 0, "grid", part, nullptr));
    // The bare 5 in the list is not a note object and is skipped without spoiling the note beside
    // it.
    ASSERT_EQ(part.notes.size(), 1u);
    EXPECT_EQ(part.notes[0].start, 1.0);
    // Other keys never fall back to the notes.
    EXPECT_FALSE(AiProducer::readPart(json(R"({"notes": [{"beat": 0}]})"), 11, 0, "variant", part, nullptr));
    // The notes must be a list; a single note object is not taken as a list of one.
    EXPECT_FALSE(AiProducer::readPart(json(R"({"notes": {"beat": 0}})"), 11, 0, "grid", part, nullptr));
}

TEST(ProducerPartsTest, DegreeGridsOverTheChords)
{
    AiProducer::RoleContext context;
    context.track = cMajorBar();
    context.role = harmony::Role::bass;
    Part part;
    const juce::var slot = json(R"({"grid": "@1 . . . @5 . . . @1 . . . @5 . . ."})");
    // With a context, both forms are kept: the degrees as written and the notes rendered from them
    // over the chords, one for one on a bass line.
    ASSERT_TRUE(AiProducer::readPart(slot, 11, 0, "grid", part, &context));
    EXPECT_EQ(part.degrees.notes.size(), 4u);
    EXPECT_EQ(part.notes.size(), 4u);
    EXPECT_FALSE(part.strum);

    context.role = harmony::Role::chords;
    // Each @ strikes the whole chord and the dashes hold it, so one mark becomes several notes.
    const std::string chord = R"("grid": "@ - - - - - - - @ - - - - - - -")";
    // Strum may be the word true as text, in any case and with spaces around it, or a JSON true;
    // the number 1 below is neither.
    ASSERT_TRUE(AiProducer::readPart(json("{" + chord + R"(, "strum": " TRUE "})"), 12, 0, "grid", part, &context));
    EXPECT_TRUE(part.strum);
    ASSERT_GE(part.notes.size(), 2u);
    EXPECT_GT(part.notes[1].start, part.notes[0].start) << "a strummed chord's notes are spread in time";
    // The same part is used again, so this also shows that a strum set by an earlier read does not
    // stay on.
    ASSERT_TRUE(AiProducer::readPart(json("{" + chord + R"(, "strum": 1})"), 12, 0, "grid", part, &context));
    EXPECT_FALSE(part.strum);
    // The role and the grid are the same as before and only the instrument changes, so it is the
    // instrument that rules the strum out.
    ASSERT_TRUE(AiProducer::readPart(json("{" + chord + R"(, "strum": true})"), 16, 0, "grid", part, &context));
    EXPECT_FALSE(part.strum) << "only keys and leads strum";
}

TEST(ProducerPartsTest, KitLanesKeepTheKitsPads)
{
    const juce::var slot
        = json(R"({"bars": 4, "lanes": {"kick": "x...x...x...x...", "snare": "....x.......x...", "cowbell": "x"}})");
    Part part;
    // The mask has a bit for each pad of the kit: 0x01 keeps the kick alone, and 0x03 adds the
    // snare, for 4 + 2 = 6 hits below. The cowbell's hit is in neither count.
    ASSERT_TRUE(AiProducer::readKitPart(slot, "lanes", 0x01, part));
    EXPECT_EQ(part.lengthBeats, 4.0) << "the lanes' own length comes first";
    EXPECT_EQ(part.notes.size(), 4u);
    for (const Note& n : part.notes)
        EXPECT_EQ(n.semi, 0);
    ASSERT_TRUE(AiProducer::readKitPart(slot, "lanes", 0x03, part));
    EXPECT_EQ(part.notes.size(), 6u);
    // A kit with no pads leaves nothing to play, which is reported like a reply without notes.
    EXPECT_FALSE(AiProducer::readKitPart(slot, "lanes", 0x00, part));
    part.lengthBeats = 12.0;
    // Unlike `readPart`, a missing lanes object changes nothing, not even the length: the 12 beats
    // set above must survive the "bars" of 2.
    EXPECT_FALSE(AiProducer::readKitPart(json(R"({"bars": 2})"), "lanes", 0xff, part));
    EXPECT_EQ(part.lengthBeats, 12.0) << "without lanes the part is left as it was";
}

TEST(ProducerPartsTest, ReadingAWritersReply)
{
    AiProducer::Sheet sheet;
    sheet.recipe.target.root = "A";
    // Sets a strip's instrument, writer, role and engine together, since the reply reader looks at
    // them side by side to decide what a strip may take.
    const auto strip = [&sheet](int i, int instrument, int section, band::Role role, int engine) {
        const auto si = static_cast<std::size_t>(i);
        sheet.recipe.slots[si].instrument = instrument;
        sheet.sectionOf[si] = section;
        sheet.role[si] = role;
        sheet.engine[si] = engine;
    };
    strip(0, 0, 0, band::Role::drumKit, AiProducer::kKit);
    sheet.kit[0].padMask = 0x01;
    strip(3, 5, 0, band::Role::drumKit, AiProducer::kSample);
    strip(4, 8, 0, band::Role::topLoop, AiProducer::kSample);
    strip(5, 4, 0, band::Role::perc, AiProducer::kSample);
    strip(6, 4, 0, band::Role::fx, AiProducer::kSample);
    strip(1, 11, 1, band::Role::bass, AiProducer::kSample);
    std::array<std::vector<std::string>, 18> held;
    // The styles held are listed by instrument, and strip 4 plays instrument 8.
    held[8] = {"tight", "lo-fi"};
    // One reply with good and bad entries mixed. A bad entry is dropped by itself and the rest is
    // still read, so the result carries no error.
    const juce::String reply = R"({"slots": [
        {"slot": 0, "lanes": {"kick": "x...x...x...x...", "snare": "....x.......x..."}},
        {"slot": 3.7, "grid": "x.x.x.x.x.x.x.x."},
        {"slot": 3, "grid": "x..............."},
        {"slot": 1e7, "grid": "x"}, {"slot": "5", "grid": "xxxxxxxxxxxxxxxx"},
        {"slot": 4, "mode": "Groove ", "style": "tight, dusty, loud, raw"},
        {"slot": 6, "grid": "xxxxxxxxxxxxxxxx"},
        {"slot": 1, "grid": "0 . . . . . . . . . . . . . . ."}, 7]})";
    const AiProducer::SectionResult r = AiProducer::parseSectionReply(0, reply, sheet, &held);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.section, 0);
    // Ownership comes from the sheet and not from the reply: strips 5 and 6 are the writer's even
    // though they end up without notes.
    EXPECT_EQ(r.mine, (std::array<bool, 8> {true, false, false, true, true, true, true, false}));
    EXPECT_EQ(r.parts[0].notes.size(), 4u) << "the kit keeps its one pad";
    EXPECT_EQ(r.parts[3].notes.size(), 1u) << "3.7 is strip 3; the later entry wins";
    EXPECT_TRUE(r.parts[4].notes.empty()) << "a groove";
    // Dusty is read as lo-fi, which is held. Loud and raw are not among the styles held for this
    // instrument and fall away.
    EXPECT_EQ(r.styles[4], (std::vector<std::string> {"tight", "lo-fi"})) << "canonical, held only";
    EXPECT_TRUE(r.parts[5].notes.empty()) << "a strip number written as text is ignored";
    EXPECT_TRUE(r.parts[6].notes.empty()) << "FX strips are not the writer's";
    EXPECT_TRUE(r.parts[1].notes.empty()) << "another section's strip";

    // A list at the top, a missing "slots", plain text and "slots" as an object all end in the
    // same error.
    for (const char* bad : {"[1, 2]", "{\"parts\": []}", "no json", "{\"slots\": {}}"}) {
        const auto failed = AiProducer::parseSectionReply(1, juce::String(bad), sheet, nullptr);
        EXPECT_EQ(failed.error, "a reply came back in a shape this build could not read") << bad;
        // The strips are still marked as the writer's after a failure, so the caller can tell
        // which ones went without a part.
        EXPECT_TRUE(failed.mine[1]);
        EXPECT_TRUE(failed.parts[1].notes.empty());
    }
}

TEST(ProducerPartsTest, RoleContextsAndTheSheetsKey)
{
    AiProducer::Sheet sheet;
    sheet.recipe.target.root = "A";
    sheet.recipe.target.scale = "minor";
    // The chords are counted from the root: over A, 0 is A minor and 8 is F major.
    sheet.progression = {{0, "m", 4, -1}, {8, "M", 4, -1}};
    sheet.recipe.slots[1].instrument = 11;
    sheet.recipe.slots[2].instrument = 13;
    sheet.role[2] = band::Role::chords;
    sheet.recipe.slots[3].instrument = 14;
    sheet.recipe.slots[4].instrument = 12;
    sheet.engine[4] = AiProducer::kKit;
    sheet.recipe.slots[5].instrument = 5;
    sheet.recipe.slots[6].instrument = 12;
    sheet.role[6] = band::Role::arp;
    sheet.master = 3;
    sheet.anchor = library::Anchor::mainMelody;

    const auto bass = AiProducer::roleContextFor(sheet, 1);
    ASSERT_TRUE(bass);
    // Strip 1 was given no role above, so its bass role follows from its instrument.
    EXPECT_EQ(bass->role, harmony::Role::bass);
    EXPECT_FALSE(bass->masterLine);
    EXPECT_EQ(bass->track.spans.size(), 2u);
    // Tonics count semitones from C, so A is 9.
    EXPECT_EQ(bass->track.key.tonic, 9);
    EXPECT_EQ(AiProducer::roleContextFor(sheet, 2)->role, harmony::Role::chords);
    const auto master = AiProducer::roleContextFor(sheet, 3);
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->masterLine);
    // The master's melody is read against the key alone: it gets no chords, though the sheet has a
    // progression.
    EXPECT_TRUE(master->track.spans.empty());
    EXPECT_EQ(master->track.key.tonic, 9);
    // The instrument is the same as on strip 6, but a kit engine plays pads and has no degrees.
    EXPECT_FALSE(AiProducer::roleContextFor(sheet, 4)) << "a kit";
    EXPECT_FALSE(AiProducer::roleContextFor(sheet, 5)) << "a drum";
    EXPECT_EQ(AiProducer::roleContextFor(sheet, 6)->role, harmony::Role::melody) << "the ARP's keys play a line";
    // Strips run from 0 to 7, so 8 is out of range and gives no context instead of reading past
    // the end.
    EXPECT_FALSE(AiProducer::roleContextFor(sheet, 8));
    sheet.progression.clear();
    // Without a progression the context is still there, with its key but no chords to follow.
    EXPECT_TRUE(AiProducer::roleContextFor(sheet, 1)->track.spans.empty());

    library::Target t;
    // A tonic of -1 says that the key is unknown, both for a target without a root and for H
    // below, which is not a note name here.
    EXPECT_EQ(AiProducer::sheetKey(t).tonic, -1);
    t.root = "C";
    t.scale = "mixolydian";
    // Mixolydian counts as a major kind of scale.
    EXPECT_EQ(AiProducer::sheetKey(t).minor, 0);
    t.scale = "Major";
    EXPECT_EQ(AiProducer::sheetKey(t).minor, 1) << "the scale word is taken as written";
    t.root = "H";
    EXPECT_EQ(AiProducer::sheetKey(t).tonic, -1);
}

TEST(ProducerPartsTest, HeroSections)
{
    AiProducer::Sheet sheet;
    // The writer of each strip: strips 3 and 4 share writer 3, and -1 marks a strip without one.
    sheet.sectionOf = {0, 1, 2, 3, 3, -1, -1, -1};
    sheet.anchor = library::Anchor::mainMelody;
    sheet.master = 3;
    sheet.hero2 = 1;
    // The master's writer comes first and the second hero's after it; these are writers, not
    // strips.
    EXPECT_EQ(sheet.heroSections(), (std::vector<int> {3, 1}));
    sheet.hero2 = 4;
    // Strip 4 has the master's writer, who is listed once, so no writer is taken for two heroes.
    EXPECT_EQ(sheet.heroSections(), (std::vector<int> {3}));
    sheet.hero2 = 5;
    // Strip 5 has no writer, so it adds nothing, and -1 never gets into the list.
    EXPECT_EQ(sheet.heroSections(), (std::vector<int> {3}));
    sheet.anchor = library::Anchor::monoLoop;
    // With a loop as the anchor there is no hero part to write, even with a master and a second
    // hero set.
    EXPECT_TRUE(sheet.heroSections().empty());
}

TEST(ProducerPartsTest, ThePickGoesFirst)
{
    library::TagStore store;
    std::vector<library::SampleTags> rows(5);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].path = "/lib/" + std::to_string(i) + ".wav";
    store.merge(rows);
    const auto row = [&store](int i) { return store.find("/lib/" + std::to_string(i) + ".wav"); };
    const auto crateOf = [&](std::vector<int> order) {
        // Only row 1 is marked wild, so comparing whole crates also shows that the mark moves
        // along with its entry.
        std::vector<library::CrateEntry> crate;
        for (const int i : order)
            crate.push_back({row(i), i == 1});
        return crate;
    };
    auto crate = crateOf({0, 1, 2});
    AiProducer::putPickFirst(crate, store, "");
    EXPECT_EQ(crate, crateOf({0, 1, 2}));
    AiProducer::putPickFirst(crate, store, "/lib/0.wav");
    EXPECT_EQ(crate, crateOf({0, 1, 2}));
    AiProducer::putPickFirst(crate, store, "/lib/2.wav");
    // The pick moves to the front and the others keep their order behind it; a swap would have
    // given 2, 1, 0.
    EXPECT_EQ(crate, crateOf({2, 0, 1}));
    AiProducer::putPickFirst(crate, store, "/lib/4.wav");
    // Row 4 is in the store but was not in the crate, so it is added in front and the crate grows
    // from 3 to 4, without the wild mark.
    ASSERT_EQ(crate.size(), 4u);
    EXPECT_EQ(crate.front().tags, row(4));
    EXPECT_FALSE(crate.front().wild);
    // A path the store does not know cannot become an entry, so the crate keeps its four.
    AiProducer::putPickFirst(crate, store, "/lib/9.wav");
    EXPECT_EQ(crate.size(), 4u);
}

} // namespace
} // namespace jorv::ui
