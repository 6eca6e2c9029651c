// The landings of a CREATE's song on the main window, with scripted producer results built in
// the test and the engine clocked by hand: arrangers' parts and variants land in their song
// cells without touching other writers' strips, failures are noted and joined; the FILLS and
// TRANSITIONS rows land beside their own song (never under another row's current fill cell),
// a FILLS row inserted above a TRANSITIONS row moves it and its FX cells, so FX notes are
// rewritten into the transition cells and never into fill cells; a full grid lands no row and
// overwrites nothing; results of a build land in the build's bank when another bank shows.
// FX strips are tuned to the key (or kept at their own pitch, which a key move then leaves),
// and placed again when the tempo moves by 0.05 BPM. Crates step with wrap-around past
// missing files, the library walk says what is missing, FIT lines and tag edits write what
// they promise.
#include "tests/support/MasterRig.h"

#include "app/widgets/SampleMetaEditor.h"
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/MapDocument.h"
#include "services/ai/GrooveMaps.h"
#include "services/ai/MasterListen.h"
#include "services/ai/SampleMaps.h"
#include "tests/support/AudioFixtures.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/SceneActions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using jorv::test::MasterRigTest;
using Producer = jorv::ui::AiProducer;
using jorv::library::SectionType;
using Role = jorv::ui::band::Role;

jorv::library::SongSection section(SectionType type, const std::string& name, int bars, std::array<bool, 8> plays)
{
    jorv::library::SongSection s;
    s.type = type;
    s.name = name;
    s.bars = bars;
    s.plays = plays;
    return s;
}

std::vector<jorv::Note> line(int count, double step, int first)
{
    std::vector<jorv::Note> notes;
    for (int k = 0; k < count; ++k)
        notes.push_back({k * step, step * 0.5, first + k, 0.8f});
    return notes;
}

Producer::Part part(std::vector<jorv::Note> notes, double beats)
{
    Producer::Part p;
    p.notes = std::move(notes);
    p.lengthBeats = beats;
    return p;
}

jorv::library::FillIdea fill(const std::string& name, int strip, int notes)
{
    jorv::library::FillIdea f;
    f.name = name;
    f.parts[static_cast<std::size_t>(strip)] = line(notes, 0.5, 0);
    return f;
}

class MainComponentCreateSongTest : public MasterRigTest {
protected:
    // A CREATE's song in C major on bank A: strip 1 a synth melody (writer 3), strip 2 a bass
    // loop (writer 1), strip 3 an FX one-shot (writer 4); INTRO 4 bars, VERSE 8 (the anchor),
    // CHORUS 8, played INTRO VERSE CHORUS VERSE; the song row is row 2 with a cell per
    // section in columns 1-3.
    MainComponent& song()
    {
        MainComponent& m = open(0, 1);
        player(0, kSynth, 6);
        player(1, kLoop, 4, 11, "C", "major", "/lib/bass.wav", 120);
        player(2, kOneShot, 7, 17, {}, {}, "/lib/riser.wav");
        m.engine.players[0]->playState.set(2);
        m.engine.players[1]->playState.set(2);
        auto& s = m.create->build.sheet;
        s.song.sections = {section(SectionType::intro, "INTRO", 4, {true, true, false}),
            section(SectionType::verse, "VERSE", 8, {true, true, true}),
            section(SectionType::chorus, "CHORUS", 8, {false, true, true})};
        s.song.order = {0, 1, 2, 1};
        s.song.anchor = 1;
        s.sectionOf = {3, 1, 4, -1, -1, -1, -1, -1};
        s.role[0] = Role::mainMelody;
        s.role[1] = Role::bass;
        s.role[2] = Role::fx;
        m.create->build.song.row = 1;
        m.create->build.song.columns = {0, 1, 2};
        m.create->build.rows[0] = 1;
        for (int c = 0; c < 3; ++c) {
            jorv::SceneCell& cell = *m.sceneGrid.cellAt(1, c);
            cell.occupied = true;
            cell.name = s.song.sections[static_cast<std::size_t>(c)].name;
        }
        return m;
    }
    const jorv::SceneCell& cell(int row, int column) const { return *main->sceneGrid.cellAt(row, column); }
    const jorv::SessionData::Player& held(int row, int column, int p) const
    {
        return cell(row, column).session.players[static_cast<std::size_t>(p)];
    }
};

TEST_F(MainComponentCreateSongTest, ArrangersLandTheirOwnStripsInTheSongCells)
{
    MainComponent& m = song();
    m.create->build.arrangersPending = (1 << 1) | (1 << 3);
    const auto anchorBass = m.project->captureProject().players[1].notes;

    Producer::SongResult bass;
    bass.writer = 1;
    bass.cells.resize(3);
    bass.variants.resize(3);
    bass.cells[0].written[1] = true;
    bass.cells[0].parts[1] = part(line(5, 1.0, 0), 18.0); // 4.5 bars: 5
    bass.variants[1].written[1] = true;
    bass.variants[1].parts[1] = part(line(3, 2.0, 7), 16.0);
    m.create->song.applySong(bass);

    EXPECT_EQ(m.create->build.arrangersPending, 1 << 3);
    EXPECT_TRUE(m.create->build.song.anchorCaptured) << "the first arranger captures the anchor";
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("song: the anchor is on the strips \xe2\x80\x94 cell VERSE captured")));
    EXPECT_TRUE(logged(juce::CharPointer_UTF8(
        "song: bass arranged \xc2\xb7 INTRO 5 notes \xc2\xb7 VERSE 0 notes \xc2\xb7 CHORUS 0 notes")));
    EXPECT_EQ(held(1, 0, 1).notes, bass.cells[0].parts[1].notes);
    EXPECT_EQ(held(1, 0, 1).seqLengthBarsX100, 500);
    EXPECT_EQ(held(1, 1, 1).notes, anchorBass) << "the anchor's cell keeps the anchor's own part";
    EXPECT_EQ(cell(1, 1).variant.notes[1], bass.variants[1].parts[1].notes);
    EXPECT_TRUE(cell(1, 0).running[0] && cell(1, 0).running[1]) << "players playing at the anchor and in INTRO";
    EXPECT_TRUE(cell(1, 0).running[2] && held(1, 0, 2).notes.empty()) << "an FX strip plays its section's FX notes";
    EXPECT_FALSE(cell(1, 2).running[0]) << "CHORUS leaves the melody out though it played at the anchor";
    EXPECT_TRUE(cell(1, 2).running[1]);

    // The melody lands after the bass without touching the bass's parts.
    Producer::SongResult melody;
    melody.writer = 3;
    melody.cells.resize(3);
    melody.cells[0].written[0] = true;
    melody.cells[0].parts[0] = part(line(4, 1.0, 12), 40.0); // clamped to 8 bars
    m.create->song.applySong(melody);
    EXPECT_EQ(held(1, 0, 0).notes, melody.cells[0].parts[0].notes);
    EXPECT_EQ(held(1, 0, 0).seqLengthBarsX100, 800);
    EXPECT_EQ(held(1, 0, 0).loopLengthBarsX100, 800) << "a synth's loop length follows its part";
    EXPECT_EQ(held(1, 0, 1).notes, bass.cells[0].parts[1].notes);
    EXPECT_EQ(m.create->build.arrangersPending, 0);

    // Two failed arrangers: logged without sections, one note each, joined.
    for (int writer : {0, 2}) {
        Producer::SongResult failed;
        failed.writer = writer;
        failed.error = "down";
        m.create->song.applySong(failed);
    }
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("song: drums arranger FAILED \xe2\x80\x94 down\n")));
    EXPECT_EQ(m.create->build.progress.note,
        "drums arranger failed; its strips play the anchor's parts, chords arranger "
        "failed; its strips play the anchor's parts");
    EXPECT_EQ(m.create->build.song.arrangedCount, 4);
}

TEST_F(MainComponentCreateSongTest, FillsAndTransitionsLandBesideTheirOwnSong)
{
    MainComponent& m = song();
    // Another row's fill cell is the current one, below the song.
    jorv::SceneCell& other = *m.sceneGrid.cellAt(3, 0);
    other.occupied = other.fill = true;
    other.name = "OLD";
    m.scenes->applyFillCell(3, 0);
    ASSERT_EQ(m.scenes->fillRow, 3);
    // The FX strip's notes: the last bar of INTRO and the middle of CHORUS.
    m.create->song.fxNotes[2] = {{0, 12.0, 4.0, jorv::fx::Seam::Section, "rise"}, {2, 6.0, 0.1, jorv::fx::Seam::Section, "hit"}};

    // The transitions come first: right under the song, not under the other fill row.
    Producer::TransResult trans;
    trans.writer = 0;
    for (int s : {0, 2, 7}) {
        Producer::TransResult::One one;
        one.section = s;
        one.fill = fill(s == 0 ? "LIFT" : "DROP OUT", 1, 2);
        trans.transitions.push_back(one);
    }
    m.create->song.landTransRow(trans);
    ASSERT_EQ(m.sceneGrid.rows[2], "TRANSITIONS");
    EXPECT_EQ(m.scenes->transitionRow, 2);
    EXPECT_EQ(m.scenes->fillRow, 4) << "the current fill cell moves down with the inserted row";
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("transitions: row 3 \xc2\xb7 3: LIFT(2) DROP OUT(2)")))
        << "a transition of a section the song lacks is left out, not counted out";
    ASSERT_EQ(m.create->song.fxCells.size(), 2u);
    EXPECT_TRUE(cell(2, 0).fill);
    EXPECT_EQ(cell(2, 0).fills.notes[1], fill("LIFT", 1, 2).parts[1]);
    EXPECT_EQ(held(2, 0, 2).notes, (std::vector<jorv::Note> {{0.0, 4.0, 0, 0.9f}}))
        << "INTRO's last bar, from its start";
    EXPECT_TRUE(cell(2, 0).running[2]);
    EXPECT_TRUE(held(2, 2, 2).notes.empty()) << "CHORUS's FX note is not in its last bar";

    // The fills land between the song and its transitions: the TRANSITIONS row and its FX
    // cells move down, and the FX notes are written into the transition cells again.
    Producer::FillsResult fills;
    fills.writer = 0;
    fills.fromProducer = true;
    fills.fills = {fill("BUILD", 1, 3), fill("CRASH", 0, 1)};
    m.create->song.landFillsRow(fills);
    ASSERT_EQ(m.sceneGrid.rows[2], "FILLS");
    EXPECT_EQ(m.sceneGrid.rows[3], "TRANSITIONS");
    EXPECT_EQ(m.scenes->transitionRow, 3);
    EXPECT_EQ(m.create->build.song.fillsRow, 2);
    EXPECT_EQ(m.create->build.rows, (std::array<int, 3> {1, 2, 3}));
    for (const auto& fx : m.create->song.fxCells)
        EXPECT_EQ(fx.row, 3);
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("fills: row 3 \xc2\xb7 2 from the producer: BUILD(3) CRASH(1)")));
    EXPECT_EQ(m.scenes->fillRow, 2) << "the first fill is the current fill cell";
    EXPECT_EQ(m.scenes->fillCol, 0);
    EXPECT_TRUE(cell(2, 0).running[2]) << "a fill lights the FX strip";
    EXPECT_TRUE(held(2, 0, 2).notes.empty()) << "with nothing of the anchor to play";

    m.create->song.fxNotes[2] = {{0, 12.5, 1.0, jorv::fx::Seam::Section, "rise"}};
    m.create->song.writeFxCells();
    EXPECT_EQ(held(3, 0, 2).notes, (std::vector<jorv::Note> {{0.5, 1.0, 0, 0.9f}}));
    EXPECT_TRUE(held(2, 0, 2).notes.empty()) << "no FX note lands in a fill cell";

    // A second transitions result of this build goes under its FILLS row, not under the old one.
    m.create->song.landTransRow(trans);
    EXPECT_EQ(m.sceneGrid.rows[3], "TRANSITIONS");
    EXPECT_EQ(m.sceneGrid.rows[4], "TRANSITIONS");
}

TEST_F(MainComponentCreateSongTest, AFullGridLandsNoRowAndEmptyResultsSayWhy)
{
    MainComponent& m = song();
    while (m.sceneGrid.addRow()) { }
    const int rows = m.sceneGrid.rowCount();
    jorv::SceneCell& user = *m.sceneGrid.cellAt(2, 0);
    user.occupied = true;
    user.name = "MINE";

    Producer::FillsResult fills;
    fills.fills = {fill("BUILD", 1, 3)};
    m.create->song.landFillsRow(fills);
    Producer::TransResult trans;
    Producer::TransResult::One one;
    one.section = 0;
    one.fill = fill("LIFT", 1, 2);
    trans.transitions = {one};
    m.create->song.landTransRow(trans);
    EXPECT_EQ(m.sceneGrid.rowCount(), rows);
    EXPECT_EQ(cell(2, 0).name, "MINE");
    EXPECT_FALSE(cell(2, 0).fill);
    EXPECT_TRUE(logged("fills: no room for a FILLS row"));
    EXPECT_TRUE(logged("transitions: no room for a TRANSITIONS row"));
    EXPECT_EQ(m.create->build.song.fillsRow, -1);

    m.create->song.landTransRow(Producer::TransResult {{}, {}, "the reply was cut short"});
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("transitions: none \xe2\x80\x94 the reply was cut short")));
    m.create->song.landFillsRow(Producer::FillsResult {0, {}, {}, false, "down"});
    EXPECT_TRUE(logged(juce::CharPointer_UTF8("fills: none \xe2\x80\x94 down")));
}

TEST_F(MainComponentCreateSongTest, ABuildLandsInItsOwnBankWhenAnotherShows)
{
    MainComponent& m = song();
    m.create->build.bank = 0;
    m.bindBank(1);
    player(9, kLoop, 4, 11, "C", "major", "/lib/other.wav", 120);
    Producer::FillsResult fills;
    fills.fills = {fill("BUILD", 1, 3)};
    m.create->song.landFillsRow(fills);
    EXPECT_TRUE(cell(2, 0).running[1]);
    EXPECT_FALSE(cell(2, 0).running[9]);
    EXPECT_EQ(cell(2, 0).fills.notes[1].size(), 3u);
    EXPECT_TRUE(cell(2, 0).fills.notes[9].empty());
}

TEST_F(MainComponentCreateSongTest, FxNotesFollowTheKeyAndTheTempo)
{
    MainComponent& m = song();
    const std::filesystem::path file = home.home().getChildFile("riser.wav").getFullPathName().toStdString();
    ASSERT_TRUE(jorv::test::writeWav(file, jorv::test::noise(2.0, 7)));
    const std::string key = jorv::ui::MasterListen::cacheKey(juce::File(file.string()));
    ASSERT_FALSE(key.empty());
    jorv::fx::FxShape shape;
    shape.shape = jorv::fx::Kind::rise;
    shape.seconds = 2.0;
    shape.peakSeconds = 1.9;
    shape.tailSeconds = 0.1;
    shape.tonal = true;
    shape.pitchClass = 7;
    shape.confidence = 0.9;
    const auto write = [&] {
        const juce::File doc = jorv::ui::FxMaps::fileFor(key);
        ASSERT_TRUE(doc.getParentDirectory().createDirectory());
        ASSERT_TRUE(doc.replaceWithText(jorv::fx::encodeFx(shape)));
        m.hearPass.shapes.landed(file.string());
    };
    write();
    m.create->song.placeFxNotes(2, juce::String(file.string()));
    EXPECT_FLOAT_EQ(pitchOf(2), 5.0f) << "G moves up a fourth to C, not down a fifth";
    EXPECT_FALSE(m.create->song.fxNotes[2].empty());
    EXPECT_TRUE(logged("FX: tonal, to the song's root"));

    // Not tonal: its own pitch, which a key move then leaves alone.
    shape.tonal = false;
    shape.pitchClass = -1;
    write();
    m.create->song.placeFxNotes(2, juce::String(file.string()));
    EXPECT_FLOAT_EQ(pitchOf(2), 0.0f);
    m.book.samplePaths[2] = juce::String(file.string());
    EXPECT_TRUE(m.create->song.keepsOwnPitch(2));
    m.masterSection->retuneToKey(0, 2);
    EXPECT_FLOAT_EQ(pitchOf(2), 0.0f);
    // Once the player plays another sample the mark no longer holds it.
    m.book.samplePaths[2] = "/lib/riser.wav";
    EXPECT_FALSE(m.create->song.keepsOwnPitch(2));

    // A nudge of 0.04 BPM places nothing again; 0.05 does, and rewrites the cells.
    const auto before = m.create->song.fxNotes[2];
    for (const auto& [bpm, replaced] : std::vector<std::pair<double, bool>> {{120.04, false}, {120.05, true}}) {
        rig.transport.setBpm(bpm);
        block();
        m.create->song.relayFxIfTempoMoved();
        EXPECT_EQ(logged("fx: the tempo moved 120.00 -> 120.05 bpm"), replaced) << bpm;
    }
    EXPECT_DOUBLE_EQ(m.create->song.fxPlacedTempo, 120.05);
    EXPECT_NE(m.create->song.fxNotes[2], before) << "each peak moves with the tempo";

    // A sample without a shape is placed on no seam.
    m.create->song.placeFxNotes(2, "/lib/none.wav");
    EXPECT_TRUE(m.create->song.fxNotes[2].empty());
    EXPECT_TRUE(logged("build: strip 3 FX has no measured shape: placed on no seam"));
}

TEST_F(MainComponentCreateSongTest, FxNotesOfOneSection)
{
    MainComponent& m = song();
    m.create->build.sheet.song.sections[0].bars = 1;
    m.create->song.fxNotes[2] = {{0, 2.0, 0.1, jorv::fx::Seam::Section, "a"}, {1, 29.0, 2.0, jorv::fx::Seam::Section, "b"},
        {1, 4.0, 1.0, jorv::fx::Seam::Section, "c"}};
    struct Case {
        std::size_t player;
        int section;
        bool lastBar;
        std::vector<jorv::Note> want;
    };
    for (const Case& c : std::vector<Case> {
             {2, 0, true, {{2.0, 0.25, 0, 0.9f}}}, // a one-bar section's notes stay; 0.1 beat is 0.25
             {2, 1, true, {{1.0, 2.0, 0, 0.9f}}}, // from the start of VERSE's last bar (beat 28)
             {2, 1, false, {{29.0, 2.0, 0, 0.9f}, {4.0, 1.0, 0, 0.9f}}},
             {2, 3, false, {}},
             {24, 1, false, {}},
         })
        EXPECT_EQ(m.create->song.fxNotesFor(c.player, c.section, c.lastBar), c.want) << c.player << " " << c.section;
}

TEST_F(MainComponentCreateSongTest, CratesStepPastMissingFilesAndWrapAround)
{
    MainComponent& m = open(0, 1);
    player(3, kLoop, 4);
    std::vector<juce::String> paths;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        const juce::File f = home.home().getChildFile(name);
        ASSERT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(), jorv::test::sine(220.0, 0.5)));
        paths.push_back(f.getFullPathName());
    }
    m.book.crates[3] = {{paths[0], 0, false}, {paths[1], 0, false}, {paths[2], 0, true}};
    m.create->picks.crateIndex[3] = 0;
    struct Step {
        int step;
        int position;
        const char* status;
    };
    const auto walk = [&](const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            m.create->picks.cycleSample(3, s.step);
            EXPECT_EQ(m.create->picks.crateIndex[3], s.position);
            EXPECT_EQ(m.book.samplePaths[3], paths[static_cast<std::size_t>(s.position)]);
            EXPECT_EQ(m.masterBar->statusText, juce::String(juce::CharPointer_UTF8(s.status)));
        }
    };
    walk({{-1, 2, "3 of 3 in the crate \xc2\xb7 wild"}, {+1, 0, "1 of 3 in the crate \xc2\xb7 ranked"}});
    // The strip the band's groove came from: the band locks to the new pick (its sheet swing
    // when the pick has no measured groove).
    m.create->build.groovePlayer = 3;
    m.masterSection->bandGroove = jorv::groove::grooveFromSwing(50);
    m.create->build.sheet.swing = 58;
    walk({{+1, 1, "2 of 3 in the crate \xc2\xb7 ranked"}, {-1, 0, "1 of 3 in the crate \xc2\xb7 ranked"}});
    EXPECT_EQ(count("groove: the band re-locked to "), 2);
    ASSERT_TRUE(m.masterSection->bandGroove.has_value());
    EXPECT_DOUBLE_EQ(m.masterSection->bandGroove->swing16, jorv::groove::grooveFromSwing(58).swing16);
    m.create->build.groovePlayer = -1;
    ASSERT_TRUE(juce::File(paths[1]).deleteFile());
    walk({{+1, 2, "3 of 3 in the crate \xc2\xb7 wild"}});

    // Every file gone: the library walk, with nothing indexed for the strip's instrument.
    ASSERT_TRUE(juce::File(paths[0]).deleteFile() && juce::File(paths[2]).deleteFile());
    m.book.family[3] = 4;
    m.book.instrument[3] = 11;
    m.create->picks.cycleSample(3, +1);
    EXPECT_EQ(m.masterBar->statusText, "nothing indexed for bass");
    m.book.instrument[3] = -1;
    m.create->picks.cycleSample(3, +1);
    EXPECT_EQ(m.masterBar->statusText, "nothing indexed for this family");
}

TEST_F(MainComponentCreateSongTest, FitLines)
{
    MainComponent& m = open(0, 1);
    const auto context = m.create->picks.fitContext([](int) { return true; });
    ASSERT_TRUE(context.has_value()) << "C major makes a key";
    EXPECT_TRUE(context->against.empty()) << "no loop on the strips: engaged and empty";
    EXPECT_DOUBLE_EQ(context->weight, 0.6);
    struct Case {
        const char* root;
        const char* move;
    };
    for (const Case& c : std::vector<Case> {{"D#", "-3"}, {"C", "0"}, {"A#", "+2"}}) {
        jorv::library::SampleTags row;
        row.path = std::string("/lib/keys ") + c.root + ".wav";
        row.kind.set(jorv::library::Kind::OneShot, 1.0f, jorv::library::Source::User);
        row.instrument.set(12, 1.0f, jorv::library::Source::User);
        row.root.set(c.root, 1.0f, jorv::library::Source::User);
        row.scale.set("major", 1.0f, jorv::library::Source::User);
        m.create->picks.logFit("band", 4, row, *context, &row);
        EXPECT_TRUE(logged(juce::String("fit: band strip 5 keys ") + c.root + " -- no map: by words, MOVE " + c.move
            + " into C major | words alone: the same"))
            << c.root;
    }
}

TEST_F(MainComponentCreateSongTest, TagEditsWriteTheLibrary)
{
    MainComponent& m = open(0, 1);
    player(9, kLoop, 4, 11, "C", "major", "/lib/bass.wav", 120);
    EXPECT_FALSE(m.create->picks.saveSampleBpm(1, 100.0)) << "bank A's strip 2 has no sample";
    m.bindBank(1);
    struct Case {
        double bpm;
        bool stored;
    };
    for (const Case& c : std::vector<Case> {{39.0, false}, {40.0, true}, {300.0, true}, {301.0, false}}) {
        EXPECT_EQ(m.create->picks.saveSampleBpm(1, c.bpm), c.stored) << c.bpm;
        if (c.stored) {
            EXPECT_EQ(m.masterBar->statusText, "saved " + juce::String(static_cast<int>(c.bpm)) + " BPM for bass.wav");
            const auto* row = m.create->picks.libraryRowFor(1);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->bpm.value, static_cast<int>(c.bpm));
            EXPECT_EQ(row->bpm.source, jorv::library::Source::User);
        }
    }
    const juce::File csv = jorv::ui::supportFolder().getChildFile("tags.csv");
    EXPECT_TRUE(csv.loadFileAsString().contains("/lib/bass.wav"));

    m.create->picks.editSampleMeta(0, "house");
    EXPECT_FALSE(logged("sample tags: editing")) << "no row, nothing opens";

    // A library file that cannot be written keeps the row and says so in red.
    ASSERT_TRUE(csv.deleteFile() && csv.createDirectory());
    EXPECT_FALSE(m.create->picks.saveSampleBpm(1, 90.0));
    EXPECT_EQ(m.masterBar->statusText, "could not write tags.csv");
    EXPECT_EQ(m.create->picks.libraryRowFor(1)->bpm.value, 90);
}

// The metadata editor is a dialog window of its own: it needs a display.
class MainComponentMetaEditOnDisplay : public MainComponentCreateSongTest {
protected:
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
        MainComponentCreateSongTest::SetUp();
    }
};

TEST_F(MainComponentMetaEditOnDisplay, ScriptedGenreWritesOnlyTheGenre)
{
    MainComponent& m = open(0, 1);
    player(9, kLoop, 4, 11, "C", "major", "/lib/bass.wav", 120);
    m.bindBank(1);
    const juce::File csv = jorv::ui::supportFolder().getChildFile("tags.csv");
    // The metadata editor's scripted hook: GENRE set and OK pressed; only the genre becomes
    // the user's, the rest of the row stays as it was. The same word again changes nothing.
    const jorv::library::SampleTags before = *m.create->picks.libraryRowFor(1);
    m.create->picks.editSampleMeta(1, "house");
    EXPECT_TRUE(logged("sample tags: editing bass.wav"));
    EXPECT_TRUE(logged("sample tags: bass.wav set by hand: genre"));
    EXPECT_EQ(m.masterBar->statusText, "saved tags for bass.wav");
    jorv::library::SampleTags expected = before;
    expected.genre.set("house", 1.0f, jorv::library::Source::User);
    EXPECT_EQ(*m.create->picks.libraryRowFor(1), expected);
    EXPECT_TRUE(csv.loadFileAsString().contains("genre:user"));
    int changes = 0;
    m.onLibraryChanged = [&changes] { ++changes; };
    m.create->picks.editSampleMeta(1, "house");
    EXPECT_TRUE(logged("sample tags: bass.wav unchanged"));
    EXPECT_EQ(changes, 0);
    m.create->picks.editSampleMeta(1, "no-such-genre");
    EXPECT_FALSE(m.create->picks.libraryRowFor(1)->genre.known()) << "a word that is no genre clears GENRE";
    EXPECT_EQ(changes, 1);
    m.onLibraryChanged = nullptr;
    // A stored tempo outside 40-300 refuses the scripted OK: nothing is written, and the log
    // says why.
    jorv::library::SampleTags slow = *m.create->picks.libraryRowFor(1);
    slow.bpm.set(20, 1.0f, jorv::library::Source::User);
    m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {slow});
    m.create->picks.editSampleMeta(1, "techno");
    EXPECT_TRUE(logged("sample tags: NOT saved: BPM is 40 to 300"));
    EXPECT_EQ(*m.create->picks.libraryRowFor(1), slow);
    if (auto* window = m.metaEditor->findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(0);
    // A committed or closed editor's window goes once the message loop has run.
    EXPECT_TRUE(pumpUntil([&m] { return m.metaEditor.getComponent() == nullptr; }));
}

TEST_F(MainComponentCreateSongTest, RandomStripsDrawFromTheirCell)
{
    MainComponent& m = open(0, 1);
    player(4, kLoop, 4);
    const auto add = [&](const char* name, int instrument) {
        const juce::File f = home.home().getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(f.getFullPathName().toStdString(), jorv::test::sine(110.0, 0.5)));
        jorv::library::SampleTags row;
        row.path = f.getFullPathName().toStdString();
        row.kind.set(jorv::library::Kind::Loop, 1.0f, jorv::library::Source::User);
        row.instrument.set(instrument, 1.0f, jorv::library::Source::User);
        m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
        return f;
    };
    auto& slot = m.createSettings.slots[4];
    slot.family = 4;
    slot.instrument = 11;
    EXPECT_FALSE(m.create->picks.randomizeSlot(4)) << "nothing indexed for the cell";
    // A row whose path is not path text names no file the program could open.
    jorv::library::SampleTags bad;
    bad.path = home.home().getFullPathName().toStdString() + "/bass \xff.wav";
    bad.instrument.set(11, 1.0f, jorv::library::Source::User);
    m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {bad});
    EXPECT_FALSE(m.create->picks.randomizeSlot(4));

    const juce::File x = add("x.wav", 11);
    ASSERT_TRUE(m.create->picks.randomizeSlot(4));
    ASSERT_TRUE(m.create->picks.randomizeSlot(4)) << "the only candidate loads again";
    EXPECT_EQ(m.book.samplePaths[4], x.getFullPathName());
    EXPECT_TRUE(logged("rnd strip 5: x.wav from 1 candidates"));

    add("y.wav", 11);
    for (int k = 0; k < 6; ++k) {
        const juce::String before = m.book.samplePaths[4];
        ASSERT_TRUE(m.create->picks.randomizeSlot(4));
        EXPECT_NE(m.book.samplePaths[4], before) << "two candidates never give the same sample twice";
        ASSERT_EQ(m.book.crates[4].size(), 2u);
        EXPECT_EQ(m.book.crates[4][0].path, m.book.samplePaths[4]);
        EXPECT_EQ(m.create->picks.crateIndex[4], 0);
    }

    // RANDOM: any row of the library; the strip's cell takes the pick's instrument.
    slot.random = true;
    const juce::File z = add("z.wav", 14);
    ASSERT_TRUE(x.deleteFile() && home.home().getChildFile("y.wav").deleteFile());
    ASSERT_TRUE(m.create->picks.randomizeSlot(4));
    EXPECT_EQ(m.book.samplePaths[4], z.getFullPathName());
    EXPECT_EQ(m.book.instrument[4], 14);
    EXPECT_EQ(m.book.family[4], 6);
}

// The master's crate is ranked by FIT against the band's pitched loops on the bank shown (the
// master weighing double): drum loops, one-shots, synths and other banks do not count.
TEST_F(MainComponentCreateSongTest, TheMastersCrateIsRankedByFitAgainstTheBand)
{
    MainComponent& m = open(0, 1);
    const auto heardLoop = [&](const char* name, int pitch, int instrument) {
        const juce::File file = home.home().getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(220.0, 2.0)));
        jorv::harmony::SampleMap map;
        map.name = name;
        map.tempo.bpm = 120;
        map.seconds = 2;
        map.bars.resize(1);
        map.bars[0].beats.resize(4);
        map.notes = {{0, 2, pitch, 0.5, 0}};
        std::string error;
        EXPECT_TRUE(jorv::harmony::writeMapFile(
            jorv::ui::SampleMaps::fileFor(jorv::ui::MasterListen::cacheKey(file)).getFullPathName().toStdString(), map,
            error))
            << error;
        jorv::library::SampleTags row;
        row.path = file.getFullPathName().toStdString();
        row.kind.set(jorv::library::Kind::Loop, 1.0f, jorv::library::Source::User);
        row.instrument.set(instrument, 1.0f, jorv::library::Source::User);
        row.root.set("C", 1.0f, jorv::library::Source::User);
        row.scale.set("major", 1.0f, jorv::library::Source::User);
        m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
        return row.path;
    };
    const std::string keys = heardLoop("keys a.wav", 60, 12);
    const std::string other = heardLoop("keys b.wav", 64, 12);
    const std::string third = heardLoop("keys c.wav", 67, 12);
    const std::string bass = heardLoop("bass.wav", 48, 11);
    player(1, kLoop, 5, 12, "C", "major", keys);
    player(2, kLoop, 4, 11, "C", "major", bass);
    player(3, kLoop, 3, 9, {}, {}, "/lib/drums.wav");
    player(4, kSynth, 6);
    player(5, kOneShot, 5, 12, "C", "major", other);
    player(9, kLoop, 5, 12, "C", "major", other);
    m.book.instrument[1] = 12;
    m.masterSection->masterState.slot = 1;

    const auto everyone = m.create->picks.fitContext([](int) { return true; });
    ASSERT_TRUE(everyone.has_value());
    std::vector<std::pair<std::string, double>> weights;
    for (const auto& a : everyone->against)
        weights.emplace_back(a.name, a.weight);
    EXPECT_EQ(weights, (std::vector<std::pair<std::string, double>> {{"keys a.wav", 2.0}, {"bass.wav", 1.0}}));

    ASSERT_TRUE(m.create->picks.parkMasterCrate(1, 9));
    ASSERT_EQ(m.book.crates[1].size(), 3u) << "the master's own loop, then the two other keys loops";
    EXPECT_EQ(m.book.crates[1][0].path, juce::String(keys));
    EXPECT_EQ(m.book.masterCrates[1].size(), 3u);
    EXPECT_TRUE(logged("fit: master crate for strip 2, by FIT against keys a and 1 of the band: "));

    // Stepping the master with an empty crate parks it first and logs the swap's FIT.
    m.book.crates[1].clear();
    m.create->picks.cycleSample(1, +1);
    EXPECT_EQ(m.create->picks.crateIndex[1], 1);
    EXPECT_NE(m.book.samplePaths[1], juce::String(keys));
    // Measured against the bass and the crate's first loop (the master's own, weighing double).
    const juce::String swap = log()
                                  .fromFirstOccurrenceOf("fit: master swap strip 2 keys ", true, false)
                                  .upToFirstOccurrenceOf("\n", false, false);
    EXPECT_TRUE(swap.contains(" -- FIT ") && swap.contains("(x2)") && swap.endsWith(" into C major")) << swap;
    juce::ignoreUnused(third);
}

// The landed song plays: its row steps from INTRO to VERSE on the bar line four bars on, the
// bass plays the arranger's INTRO part and then the anchor's, and INTRO's transition, landed
// while the song was already playing, is handed to the players as their fill notes before
// VERSE comes.
TEST_F(MainComponentCreateSongTest, TheLandedSongPlaysItsCellsOnBarLines)
{
    MainComponent& m = song();
    const auto anchorBass = m.project->captureProject().players[1].notes;
    Producer::SongResult bass;
    bass.writer = 1;
    bass.cells.resize(3);
    bass.cells[0].written[1] = true;
    bass.cells[0].parts[1] = part(line(4, 1.0, 3), 16.0);
    m.create->song.applySong(bass);
    Producer::FillsResult fills;
    fills.fills = {fill("BUILD", 1, 3)};
    m.create->song.landFillsRow(fills);
    Producer::TransResult trans;
    Producer::TransResult::One lift;
    lift.section = 0;
    lift.fill = fill("LIFT", 1, 2);
    trans.transitions = {lift};
    m.sceneGrid.songs[1] = jorv::library::makeSongPlan(m.create->build.sheet.song, m.create->build.song.columns);

    // The transitions land while the song already plays: the inserted row does not stop it.
    m.startSong(1);
    block();
    m.slowPoll();
    m.create->song.landTransRow(trans);
    ASSERT_EQ(m.scenes->songRow, 1);
    std::vector<std::pair<std::int64_t, int>> landed; // (bar, column) whenever the live cell changed
    bool fillSeen = false;
    int last = -1;
    for (int k = 0; k < 8000 && bar() < 7; ++k) {
        block();
        if (k % 8 != 7)
            continue;
        m.slowPoll();
        if (m.scenes->marks.liveCol != last && m.scenes->marks.liveRow == 1) {
            last = m.scenes->marks.liveCol;
            landed.emplace_back(bar(), last);
            if (last == 0)
                EXPECT_EQ(m.book.notes[1], bass.cells[0].parts[1].notes) << "INTRO plays the arranger's part";
            if (last == 1)
                EXPECT_EQ(m.book.notes[1], anchorBass) << "VERSE plays the anchor's part";
        }
        if (last == 0 && m.book.fills[1] == lift.fill.parts[1])
            fillSeen = true;
    }
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[0].second, 0);
    EXPECT_EQ(landed[1], (std::pair<std::int64_t, int> {landed[0].first + 4, 1})) << "four bars of INTRO";
    EXPECT_TRUE(fillSeen) << "INTRO's transition was published before VERSE";
}

// "Rooted to C + KEY": a pitched sample with a stated root keeps whole octaves of its move to C
// (a move of 7 or more counts as nearer the octave, as a load has it) and otherwise takes the
// smallest move onto the key; anything else stays at its own pitch.
TEST_F(MainComponentCreateSongTest, PicksAreRootedToCAndTheKey)
{
    MainComponent& m = open(0, 1);
    player(2, kLoop, 5, 12, "F", "major", "/lib/keys.wav");
    player(3, kLoop, 3, 9, {}, {}, "/lib/drums.wav");
    struct Case {
        int player;
        int toC;
        int keyRoot;
        float want;
    };
    for (const Case& c : std::vector<Case> {{2, 5, 0, 5.0f}, {2, 6, 0, 6.0f}, {2, -6, 0, -6.0f}, {2, 6, 2, -4.0f},
             {2, 0, 2, 2.0f}, {2, 7, 0, 7.0f}, {2, -7, 0, -7.0f}, {3, 0, 2, 0.0f}}) {
        m.masterBar->keyRoot = c.keyRoot;
        m.create->picks.pitchRootedToKey(c.player, c.toC, "a test: rooted to C + KEY");
        EXPECT_FLOAT_EQ(pitchOf(c.player), c.want) << c.player << " " << c.toC << " in " << c.keyRoot;
    }
}

} // namespace
