// The producer's results land in the whole window as a build expects: a sheet sets tempo, key,
// the strips' families and a fresh build state and lays the song row (opening the scenes
// panel on it); a writer's section loads crate picks, synth presets and kits and writes its
// parts, into the bank the build started on even when the user has switched banks since, and
// the engine plays them; producer kits walk past missing files, take a name from the plan or
// the brief and are saved in the kit store; arpeggios wait for the main melody and are parked
// on loop strips. Everything runs against the engine host with scripted producer results; the
// flow's own decisions on a fake host are in ui/create/tests.
#include "jorv/library/tests/RowMaker.h"
#include "tests/support/MasterRig.h"
#include "ui/create/tests/BuildFixtures.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace jorv::test {
namespace {

using Producer = ui::AiProducer;
using library::test::RowMaker;
using Role = ui::band::Role;

class CreateLandingTest : public MasterRigTest {
protected:
    juce::File lib;

    void SetUp() override
    {
        MasterRigTest::SetUp();
        lib = home.home().getChildFile("lib");
        lib.createDirectory();
    }

    // A short WAV in the library folder; its full path.
    std::string wav(const std::string& name)
    {
        const juce::File file = lib.getChildFile(juce::String(name));
        file.deleteFile();
        auto out = std::make_unique<juce::FileOutputStream>(file);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(out.get(), 48000.0, 1, 16, juce::StringPairArray(), 0));
        if (writer == nullptr)
            return {};
        out.release();
        juce::AudioBuffer<float> buffer(1, 4800);
        for (int i = 0; i < 4800; ++i)
            buffer.setSample(0, i, 0.3f * std::sin(static_cast<float>(i) * 0.05f));
        writer->writeFromAudioSampleBuffer(buffer, 0, 4800);
        return file.getFullPathName().toStdString();
    }
    void library(std::vector<library::SampleTags> rows) { main->tagLibrary.store.merge(rows); }

    // A sheet in A minor at 128 with four chords and no song.
    static Producer::Sheet sheet() { return ui::test::minorSheet(); }
    static void strip(Producer::Sheet& s, int i, int instrument, Role role, int writer, int engine = Producer::kSample)
    {
        const auto k = static_cast<std::size_t>(i);
        s.recipe.slots[k].instrument = instrument;
        s.role[k] = role;
        s.sectionOf[k] = writer;
        s.engine[k] = engine;
    }
    static void song(Producer::Sheet& s) { ui::test::threeSectionSong(s); }
    static Producer::SectionResult section(int writer, std::vector<int> strips)
    {
        return ui::test::sectionFor(writer, strips);
    }
    static std::vector<Note> line(int count, double step = 1.0) { return ui::test::risingLine(count, step); }
    PlayerState& state(int p) { return *main->engine.players[static_cast<std::size_t>(p)]; }
};

TEST_F(CreateLandingTest, ASheetSetsTheKeyTheFamiliesAndAFreshBuildAndLaysTheSongRow)
{
    MainComponent& m = open();
    m.create->build.brief = "  dark disco with a bass that leads ";
    m.create->build.progress.landed = 5; // left from an earlier build
    auto s = sheet();
    strip(s, 0, 0, Role::drumKit, 0, Producer::kKit);
    s.kit[0].name = "DISCO";
    s.kit[0].padMask = 0b101;
    strip(s, 1, 11, Role::bass, 1);
    strip(s, 2, 13, Role::chords, 2, Producer::kSynth);
    s.preset[2] = "WARM PAD";
    strip(s, 3, 14, Role::mainMelody, 3);
    strip(s, 4, 12, Role::arp, 3); // an arpeggio to write
    strip(s, 5, 12, Role::arp, 4, Producer::kKit); // a kit writes no arpeggio
    strip(s, 6, 9, Role::topLoop, -1);
    strip(s, 7, 8, Role::topLoop, -1); // the higher TOP LOOP wins
    s.kept[7] = true; // kept: its family stays
    m.book.instrument[7] = 16;
    library::Folder own;
    own.name = "disco \xff edits"; // a folder name need not be UTF-8
    own.path = "/lib/disco/";
    s.recipe.slots[1].folder = own;
    song(s);

    m.create->landing.applySheet(s);
    block();

    EXPECT_DOUBLE_EQ(rig.transport.bpm(), 128.0);
    EXPECT_EQ(m.masterBar->keyRoot, 9);
    EXPECT_EQ(m.masterBar->mood, 0);
    EXPECT_EQ(m.writtenRoot, 9);
    EXPECT_EQ(m.book.instrument[1], 11);
    EXPECT_EQ(m.book.family[1], 4);
    EXPECT_EQ(m.book.instrument[6], 9);
    EXPECT_EQ(m.book.instrument[7], 16) << "a kept strip keeps its instrument";
    EXPECT_EQ(m.create->build.topLoopPlayer, 7);
    EXPECT_EQ(m.create->build.progress.landed, 0);
    EXPECT_EQ(m.create->build.progress.seed, 77u);
    EXPECT_EQ(m.create->build.progress.writersPending, 0b11111);
    EXPECT_EQ(m.create->build.arrangersPending, 0b11111);
    EXPECT_EQ(
        m.create->build.progress.arpPending, (std::array<bool, 8> {false, false, false, false, true, false, false, false}));
    EXPECT_FALSE(m.masterSection->mcp.progression.options.empty()) << "the sheet's chords are the MCP";

    // The song row: the first free row, named after the brief cut at a word.
    EXPECT_EQ(m.create->build.song.row, 0);
    EXPECT_EQ(m.sceneGrid.rows[0], "dark disco with a");
    EXPECT_EQ(m.create->build.song.columns, (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(m.sceneGrid.cellAt(0, 1)->name, "VERSE");
    EXPECT_FALSE(m.sceneGrid.rowHasCells(0)) << "the cells wait for the parts";
    EXPECT_EQ(m.sceneGrid.songs[0].steps.size(), 5u);
    EXPECT_EQ(m.create->build.rows[0], 0);
    EXPECT_TRUE(m.scenesPanel->isVisible());

    const juce::String dot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));
    EXPECT_TRUE(logged("build: plan landed" + dot + "128 bpm" + dot + "A minor"));
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8(" \xc2\xb7 strip 2 folder disco \xef\xbf\xbd edits"))));
    EXPECT_TRUE(logged(dot
        + "slots: KIT=DRUM_KIT bass=BASS SYNTH:WARM_PAD=CHORDS leads=MAIN_MELODY keys/piano=ARP "
          "KIT=ARP drum-loops=TOP_LOOP top-loops=TOP_LOOP"
        + dot + "kit on strip 1 \"DISCO\" pads 1 3"));
    EXPECT_TRUE(logged("song: row 1 \"dark disco with a\"" + dot + "cells: INTRO VERSE CHORUS" + dot + "plan "));
}

TEST_F(CreateLandingTest, ASectionLandsInTheBuildsBankAfterTheUserSwitchedBanks)
{
    MainComponent& m = open();
    std::vector<library::SampleTags> rows;
    for (const char* name : {"bass a.wav", "bass b.wav", "bass c.wav"})
        rows.push_back(RowMaker(wav(name)).instrument(11).oneShot().root("D"));
    rows.push_back(RowMaker(lib.getFullPathName().toStdString() + "/bass \xff.wav").instrument(11).oneShot());
    library(rows);

    auto s = sheet();
    strip(s, 1, 11, Role::bass, 1);
    strip(s, 2, 11, Role::bass, 1, Producer::kSynth);
    s.preset[2] = "ACID 303";
    strip(s, 3, 14, Role::mainMelody, 3);
    m.create->build.bank = 0;
    m.create->landing.applySheet(s);
    m.bindBank(1); // the user looks at bank B while the writers write

    auto r = section(1, {1, 2});
    r.parts[1].notes = line(4);
    r.parts[1].lengthBeats = 16.0;
    r.parts[2].notes = {{0.0, 2.0, 57, 0.8f}, {0.0, 2.0, 60, 0.8f}, {0.0, 2.0, 64, 0.8f}};
    r.parts[2].lengthBeats = 8.0;
    m.create->landing.applySection(r);

    // Bank A's players took the section; bank B's are as they were and so are the strips.
    ASSERT_FALSE(m.book.crates[1].empty());
    for (const auto& pick : m.book.crates[1])
        EXPECT_TRUE(juce::File(pick.path).existsAsFile()) << "a path that is not path text names no pick";
    const auto& pick = m.book.crates[1][static_cast<std::size_t>(m.create->picks.crateIndex[1])];
    EXPECT_EQ(m.book.samplePaths[1], pick.path);
    EXPECT_FLOAT_EQ(pitchOf(1), static_cast<float>(pick.transpose));
    EXPECT_EQ(state(2).mode.get(), kSynth);
    EXPECT_EQ(m.book.notes[1].size(), 4u);
    EXPECT_EQ(state(1).seqLengthBarsX100.get(), 400);
    EXPECT_EQ(state(2).seqLengthBarsX100.get(), 200);
    EXPECT_TRUE(state(2).poly.get()) << "chords make the synth poly";
    for (int p = 8; p < 16; ++p) {
        EXPECT_TRUE(m.book.samplePaths[static_cast<std::size_t>(p)].isEmpty()) << p;
        EXPECT_TRUE(m.book.notes[static_cast<std::size_t>(p)].empty()) << p;
        EXPECT_EQ(state(p).mode.get(), kLoop) << p;
    }
    EXPECT_EQ(m.strips[1]->sample, m.book.samples[9]);
    EXPECT_NE(m.strips[1]->sample, m.book.samples[1]);
    EXPECT_EQ(m.create->build.progress.landed, 2);
    EXPECT_EQ(m.create->build.progress.writersPending, 1 << 3);
    EXPECT_TRUE(rig.transport.playing.load());
    const juce::String dot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));
    EXPECT_TRUE(logged("build: bass (wave 1) landed" + dot + "strip 2: 4 notes")) << "the log reads as UTF-8";
    EXPECT_TRUE(logged(dot + "strip 3: 3 notes (synth, playing)"));
    EXPECT_TRUE(logged("fit: band strip 2 bass ")) << "the loaded pick's FIT is logged";

    // The engine plays the landed synth part; bank B's synth position stays silent.
    runIntoBar(2, false);
    const auto from
        = [this](int p) { return std::count_if(ons.begin(), ons.end(), [p](const On& on) { return on.player == p; }); };
    EXPECT_GE(from(2), 3);
    EXPECT_EQ(from(10), 0);

    // A late writer that failed: named in the note, counted nowhere.
    auto failed = section(3, {3});
    failed.error = "the service did not answer";
    const int grooved = m.create->build.progress.grooved;
    m.create->landing.applySection(failed);
    EXPECT_EQ(m.create->build.progress.grooved, grooved);
    EXPECT_EQ(m.create->build.progress.note, "melody agent failed; its strips are search-only");
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8("build: melody (wave 1) FAILED \xe2\x80\x94 the service"))));
    EXPECT_EQ(m.create->build.progress.writersPending, 0);

    // A section of no known writer is named "?" and clears no writer.
    m.create->build.progress.writersPending = 1 << 4;
    auto stray = section(-1, {});
    stray.error = "no such writer";
    m.create->landing.applySection(stray);
    EXPECT_EQ(m.create->build.progress.writersPending, 1 << 4);
    EXPECT_EQ(m.create->build.progress.note,
        "melody agent failed; its strips are search-only, ? agent failed; its strips are search-only");
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8("build: ? (wave 1) FAILED \xe2\x80\x94 no such writer"))));
}

TEST_F(CreateLandingTest, TheProducersPickComesFirstAndEveryCrateRowIsServed)
{
    MainComponent& m = open();
    std::vector<library::SampleTags> rows;
    for (const char* name : {"loop a.wav", "loop b.wav", "loop c.wav"})
        rows.push_back(RowMaker(wav(name)).instrument(9).loop().bpm(120));
    library(rows);
    library::Folder folder;
    folder.name = "lib";
    folder.path = lib.getFullPathName().toStdString() + "/";

    struct Case {
        std::string pick; // as the producer wrote it
        const char* says;
    };
    const Case cases[] = {
        {"T2", " plays the producer's pick T2 first"},
        {"", " plays the loop the band's groove was locked to first"},
    };
    for (const Case& c : cases) {
        auto s = sheet();
        s.recipe.target.folder = folder;
        strip(s, 6, 9, Role::drumLoop, 0);
        s.pick[6] = c.pick;
        s.pickPath[6] = rows[2].path;
        m.create->landing.applySheet(s);
        m.create->landing.applySection(section(0, {6}));

        ASSERT_FALSE(m.book.crates[6].empty()) << c.pick;
        EXPECT_EQ(m.book.crates[6].front().path.toStdString(), rows[2].path) << c.pick;
        EXPECT_EQ(m.book.samplePaths[6].toStdString(), rows[2].path) << c.pick;
        EXPECT_TRUE(logged("build: strip 7" + juce::String(c.says))) << c.pick;
        EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8(" \xc2\xb7 folder lib 3/3"))));
        for (const auto& row : rows)
            EXPECT_NE(std::find(m.tagLibrary.recent.paths.begin(), m.tagLibrary.recent.paths.end(), row.path),
                m.tagLibrary.recent.paths.end())
                << "every row of the crate counts as served";
    }
}

TEST_F(CreateLandingTest, AProducerKitSkipsMissingFilesTakesItsNameAndIsSaved)
{
    MainComponent& m = open();
    std::vector<library::SampleTags> rows;
    for (int k = 0; k < 4; ++k)
        rows.push_back(RowMaker((lib.getFullPathName() + "/gone kick " + juce::String(k) + ".wav").toStdString())
                           .instrument(0)
                           .oneShot()
                           .style("warm"));
    rows.push_back(RowMaker(wav("kick real.wav")).instrument(0).oneShot().style("warm"));
    library(rows);

    struct Case {
        const char* plan;
        const char* brief;
        juce::String name;
    };
    const Case cases[] = {
        {"Boom Bap", "", ui::KitStore::cleanName("Boom Bap")},
        {"", "dusty drums and keys", ui::KitStore::cleanName("dusty KIT")},
        {"", "", "PRODUCER KIT"},
    };
    for (const Case& c : cases) {
        auto s = sheet();
        strip(s, 2, 0, Role::drumKit, 0, Producer::kKit);
        s.kit[2].name = c.plan;
        s.kit[2].padMask = 0b1;
        s.kit[2].pads[0] = {"warm"};
        m.create->build.brief = c.brief;
        const auto offered = m.create->landing.landProducerKit(2, 2, s, 5);

        const auto& crate = m.book.padCrates[2][0];
        ASSERT_EQ(crate.size(), 5u) << c.plan;
        EXPECT_EQ(offered.size(), 5u);
        EXPECT_EQ(m.book.kits[2].paths[0], lib.getChildFile("kick real.wav").getFullPathName().toStdString());
        EXPECT_EQ(crate[static_cast<std::size_t>(m.playerKits->padCursor[2][0])].path,
            lib.getChildFile("kick real.wav").getFullPathName());
        EXPECT_EQ(m.book.kits[2].name, c.name.toStdString());
        EXPECT_EQ(state(2).mode.get(), kKit);
        EXPECT_TRUE(m.kitStore.load(c.name).has_value()) << c.name;
        EXPECT_TRUE(logged("kit: strip 3 producer kit \"" + c.name + "\" saved to PRODUCER KITS"
            + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 1 kick real.wav (1 of 5) \xc2\xb7 2 empty"))));
    }
    EXPECT_TRUE(m.create->landing.landProducerKit(24, 0, sheet(), 1).empty());
}

TEST_F(CreateLandingTest, ArpeggiosWaitForTheMelodyAndAreParkedOnLoopStrips)
{
    MainComponent& m = open();
    auto s = sheet();
    strip(s, 3, 14, Role::mainMelody, 3);
    s.notesOnly[3] = true;
    strip(s, 4, 12, Role::arp, 2);
    s.notesOnly[4] = true;
    strip(s, 5, 12, Role::arp, 2);
    s.notesOnly[5] = true;
    state(4).mode.set(kOneShot);
    state(5).mode.set(kLoop);
    state(5).loopLengthBarsX100.set(350);
    m.create->landing.applySheet(s);

    m.create->landing.applySection(section(2, {4, 5})); // their own writer: no notes for them
    EXPECT_TRUE(m.book.notes[4].empty()) << "the arpeggios wait for the melody";
    EXPECT_TRUE(m.create->build.progress.arpPending[4]);

    auto melody = section(3, {3});
    melody.parts[3].notes = line(8, 0.5);
    m.create->landing.applySection(melody);
    EXPECT_EQ(m.create->build.progress.melodyNotes, melody.parts[3].notes);
    EXPECT_FALSE(m.create->build.progress.arpPending[4]);
    EXPECT_FALSE(m.book.notes[4].empty());
    EXPECT_TRUE(m.book.mirrors[4].arp.has_value());
    EXPECT_FALSE(m.book.roles[4].notes.empty());
    EXPECT_TRUE(logged("build: strip 5 ARP written by the engine: broken chord, "));
    EXPECT_TRUE(state(4).poly.get()) << "a 1-SHOT playing a broken chord is poly";
    EXPECT_FALSE(logged("no main melody to sit an octave from"));
    // A loop strip parks it: its sequence length is set, its loop length is not.
    EXPECT_FALSE(m.book.notes[5].empty());
    EXPECT_EQ(state(5).loopLengthBarsX100.get(), 350);
    EXPECT_GT(state(5).seqLengthBarsX100.get(), 0);
    EXPECT_GE(m.create->build.progress.parked, 1);

    // No chords: nothing to write over, the strip keeps its notes.
    auto bare = sheet();
    bare.progression.clear();
    strip(bare, 4, 12, Role::arp, 2);
    m.create->landing.applySheet(bare);
    m.create->build.progress.writersPending = 0;
    const auto notes = m.book.notes[4];
    m.create->landing.landArps(true);
    EXPECT_EQ(m.book.notes[4], notes);
    EXPECT_TRUE(logged("build: strip 5 ARP: nothing to write over"));

    // A melody centred on 64 in G puts the arpeggio's hand at 69; without a melody strip the
    // arpeggio is written as soon as its own writer has landed.
    auto g = sheet();
    g.recipe.target.root = "G";
    g.recipe.target.scale = "major";
    strip(g, 3, 14, Role::mainMelody, 3);
    g.notesOnly[3] = true;
    strip(g, 4, 12, Role::arp, 2);
    g.notesOnly[4] = true;
    m.create->landing.applySheet(g);
    auto centred = section(3, {3});
    centred.parts[3].notes = {{0.0, 1.0, 62, 0.8f}, {1.0, 1.0, 64, 0.8f}, {2.0, 1.0, 66, 0.8f}};
    m.create->landing.applySection(centred);
    m.create->landing.applySection(section(2, {4}));
    EXPECT_TRUE(logged(" bars, hand at 69, POLY"));

    auto alone = sheet();
    strip(alone, 6, 12, Role::arp, 4);
    alone.notesOnly[6] = true;
    state(6).mode.set(kOneShot);
    m.create->landing.applySheet(alone);
    m.create->landing.applySection(section(4, {6}));
    EXPECT_FALSE(m.book.notes[6].empty());
    EXPECT_TRUE(logged("build: strip 7 ARP written by the engine: "));
    EXPECT_TRUE(logged(", no main melody to sit an octave from"));
}

} // namespace
} // namespace jorv::test
