// The producer's results land in the session as a build expects: a sheet sets tempo, key,
// the strips' families and a fresh build state and lays the song row (in the first free row,
// named after the brief, never over the user's scenes, and not at all when the grid is
// full); a writer's section loads crate picks, synth presets and kits and writes its parts
// with the designed lengths, poly/mono switches and counts, into the bank the build started
// on even when the user has switched banks since; producer kits walk past missing files,
// take a name from the plan or the brief and are saved; RND pad rolls never roll the
// current sample again; arpeggios wait for the main melody and are parked on loop strips.
// Everything runs against the engine host with scripted producer results.
#include "jorv/library/tests/RowMaker.h"
#include "tests/support/MasterRig.h"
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
    static Producer::Sheet sheet()
    {
        Producer::Sheet s;
        s.recipe.target.bpm = 128;
        s.recipe.target.root = "A";
        s.recipe.target.scale = "minor";
        s.progression = {{0, "", 4, -1}, {5, "", 4, -1}, {2, "", 4, -1}, {4, "", 4, -1}};
        s.seed = 77;
        return s;
    }
    static void strip(Producer::Sheet& s, int i, int instrument, Role role, int writer, int engine = Producer::kSample)
    {
        const auto k = static_cast<std::size_t>(i);
        s.recipe.slots[k].instrument = instrument;
        s.role[k] = role;
        s.sectionOf[k] = writer;
        s.engine[k] = engine;
    }
    // Intro, verse and chorus, played intro verse chorus verse chorus.
    static void song(Producer::Sheet& s)
    {
        s.song.anchor = 1;
        for (const char* name : {"intro", "verse", "chorus"}) {
            library::SongSection section;
            section.name = name;
            s.song.sections.push_back(section);
        }
        s.song.order = {0, 1, 2, 1, 2};
    }
    static Producer::SectionResult section(int writer, std::vector<int> strips)
    {
        Producer::SectionResult r;
        r.section = writer;
        for (int i : strips)
            r.mine[static_cast<std::size_t>(i)] = true;
        return r;
    }
    static std::vector<Note> line(int count, double step = 1.0)
    {
        std::vector<Note> notes;
        for (int k = 0; k < count; ++k)
            notes.push_back({k * step, step * 0.5, 57 + k, 0.8f});
        return notes;
    }
    PlayerState& state(int p) { return *main->engine.players[static_cast<std::size_t>(p)]; }
};

TEST_F(CreateLandingTest, ASheetSetsTheKeyTheFamiliesAndAFreshBuildAndLaysTheSongRow)
{
    MainComponent& m = open();
    m.lastBrief = "  dark disco with a bass that leads ";
    m.buildProgress.landed = 5; // left from an earlier build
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

    m.applySheet(s);
    block();

    EXPECT_DOUBLE_EQ(rig.transport.bpm(), 128.0);
    EXPECT_EQ(m.masterBar->keyRoot, 9);
    EXPECT_EQ(m.masterBar->mood, 0);
    EXPECT_EQ(m.writtenRoot, 9);
    EXPECT_EQ(m.book.instrument[1], 11);
    EXPECT_EQ(m.book.family[1], 4);
    EXPECT_EQ(m.book.instrument[6], 9);
    EXPECT_EQ(m.book.instrument[7], 16) << "a kept strip keeps its instrument";
    EXPECT_EQ(m.topLoopPlayer, 7);
    EXPECT_EQ(m.buildProgress.landed, 0);
    EXPECT_EQ(m.buildProgress.seed, 77u);
    EXPECT_EQ(m.buildProgress.writersPending, 0b11111);
    EXPECT_EQ(m.arrangersPending, 0b11111);
    EXPECT_EQ(
        m.buildProgress.arpPending, (std::array<bool, 8> {false, false, false, false, true, false, false, false}));
    EXPECT_FALSE(m.masterSection->mcp.progression.options.empty()) << "the sheet's chords are the MCP";

    // The song row: the first free row, named after the brief cut at a word.
    EXPECT_EQ(m.songBuild.row, 0);
    EXPECT_EQ(m.sceneGrid.rows[0], "dark disco with a");
    EXPECT_EQ(m.songBuild.columns, (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(m.sceneGrid.cellAt(0, 1)->name, "VERSE");
    EXPECT_FALSE(m.sceneGrid.rowHasCells(0)) << "the cells wait for the parts";
    EXPECT_EQ(m.sceneGrid.songs[0].steps.size(), 5u);
    EXPECT_EQ(m.createRows[0], 0);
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

TEST_F(CreateLandingTest, AnEmptySheetKeepsTheChordsAndTheSongRowNeverTakesTheUsersRows)
{
    MainComponent& m = open();
    m.applySheet(sheet());
    const auto mcp = m.masterSection->mcp.progression.options;

    Producer::Sheet bare; // no tempo, key, chords or song
    m.buildProgress.landed = 3;
    m.applySheet(bare);
    EXPECT_EQ(m.masterSection->mcp.progression.options, mcp);
    EXPECT_TRUE(logged("mcp: this sheet has no chords -- the last MCP stands"));
    EXPECT_EQ(m.buildProgress.landed, 0);
    EXPECT_EQ(m.songBuild.row, -1);

    // Row 0 is named, row 1 holds a scene: the song takes row 2.
    m.sceneGrid.rows[0] = "mine";
    m.sceneGrid.cellAt(1, 3)->occupied = true;
    struct Case {
        const char* brief;
        const char* name;
    };
    const Case cases[] = {
        {"warm lo-fi hip-hop", "warm lo-fi hip-hop"}, {"  twenty-two letters!! ", "twenty-two letters!!"},
        {"a b c d e f g h i j k l m n", "a b c d e f g h i j k"}, // the last space at 21
        {"abcdefgh ijklmnopqrstuvwxyz", "abcdefgh ijklmnopqrstu"}, // the last space at 8: cut where it falls
    };
    int row = 2;
    for (const Case& c : cases) {
        m.lastBrief = c.brief;
        auto s = sheet();
        song(s);
        m.applySheet(s);
        EXPECT_EQ(m.songBuild.row, row) << c.brief;
        EXPECT_EQ(m.sceneGrid.rows[static_cast<std::size_t>(row)], c.name) << c.brief;
        ++row; // a named row is not taken again
    }
    EXPECT_EQ(m.sceneGrid.rows[0], "mine");
    EXPECT_TRUE(m.sceneGrid.cellAt(1, 3)->occupied);
}

TEST_F(CreateLandingTest, AFullGridGetsNoSongRowAndKeepsEveryScene)
{
    MainComponent& m = open();
    while (m.sceneGrid.addRow()) { }
    for (auto& name : m.sceneGrid.rows)
        name = "taken";
    m.lastBrief = "full";
    auto s = sheet();
    song(s);
    m.applySheet(s);
    EXPECT_EQ(m.songBuild.row, -1);
    EXPECT_EQ(m.createRows[0], -1);
    EXPECT_TRUE(std::all_of(
        m.sceneGrid.rows.begin(), m.sceneGrid.rows.end(), [](const std::string& n) { return n == "taken"; }));
    EXPECT_TRUE(logged("song: the scene grid is full"));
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
    m.buildBank = 0;
    m.applySheet(s);
    m.bindBank(1); // the user looks at bank B while the writers write

    auto r = section(1, {1, 2});
    r.parts[1].notes = line(4);
    r.parts[1].lengthBeats = 16.0;
    r.parts[2].notes = {{0.0, 2.0, 57, 0.8f}, {0.0, 2.0, 60, 0.8f}, {0.0, 2.0, 64, 0.8f}};
    r.parts[2].lengthBeats = 8.0;
    m.applySection(r);

    // Bank A's players took the section; bank B's are as they were and so are the strips.
    ASSERT_FALSE(m.book.crates[1].empty());
    for (const auto& pick : m.book.crates[1])
        EXPECT_TRUE(juce::File(pick.path).existsAsFile()) << "a path that is not path text names no pick";
    const auto& pick = m.book.crates[1][static_cast<std::size_t>(m.crateIndex[1])];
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
    EXPECT_EQ(m.buildProgress.landed, 2);
    EXPECT_EQ(m.buildProgress.writersPending, 1 << 3);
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
    const int grooved = m.buildProgress.grooved;
    m.applySection(failed);
    EXPECT_EQ(m.buildProgress.grooved, grooved);
    EXPECT_EQ(m.buildProgress.note, "melody agent failed; its strips are search-only");
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8("build: melody (wave 1) FAILED \xe2\x80\x94 the service"))));
    EXPECT_EQ(m.buildProgress.writersPending, 0);

    // A section of no known writer is named "?" and clears no writer.
    m.buildProgress.writersPending = 1 << 4;
    auto stray = section(-1, {});
    stray.error = "no such writer";
    m.applySection(stray);
    EXPECT_EQ(m.buildProgress.writersPending, 1 << 4);
    EXPECT_EQ(m.buildProgress.note,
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
        m.applySheet(s);
        m.applySection(section(0, {6}));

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

TEST_F(CreateLandingTest, APartsLengthPolyphonyAndCountFollowThePlayersMode)
{
    MainComponent& m = open();
    m.buildSheet = sheet();
    struct Case {
        int mode;
        double beats;
        bool chords;
        bool polyBefore;
        int seq; // sequence length, hundredths of a bar
        int loop; // loop length after (it starts at 350)
        bool polyAfter;
        bool voicesReleased;
        bool plays;
    };
    const Case cases[] = {
        {kLoop, 6.0, false, true, 200, 350, true, false, false}, // 1.5 bars round to 2; parked
        {kOneShot, 1.0, false, true, 100, 100, false, true, true}, // single notes turn it mono
        {kOneShot, 16.0, true, false, 400, 400, true, false, true},
        {kSynth, 40.0, false, true, 800, 800, true, false, true}, // a synth is never made mono
        {kKit, 8.0, true, false, 200, 200, false, false, true}, // a kit keeps its voices
    };
    for (const Case& c : cases) {
        const int p = 4;
        state(p).mode.set(c.mode);
        state(p).loopLengthBarsX100.set(350);
        state(p).poly.set(c.polyBefore);
        const int voices = state(p).voiceGeneration.load();
        const auto before = m.buildProgress;
        auto r = section(4, {4});
        r.parts[4].notes = c.chords ? std::vector<Note> {{0.0, 1.0, 60, 0.8f}, {0.0, 1.0, 64, 0.8f}} : line(3, 0.25);
        r.parts[4].lengthBeats = c.beats;
        m.applyPartTo(p, 4, r);
        EXPECT_EQ(state(p).seqLengthBarsX100.get(), c.seq) << c.mode << " " << c.beats;
        EXPECT_EQ(state(p).loopLengthBarsX100.get(), c.loop) << c.mode << " " << c.beats;
        EXPECT_EQ(state(p).poly.get(), c.polyAfter) << c.mode << " " << c.beats;
        EXPECT_EQ(state(p).voiceGeneration.load() != voices, c.voicesReleased) << c.mode << " " << c.beats;
        EXPECT_EQ(m.buildProgress.sequenced - before.sequenced, c.plays ? 1 : 0) << c.mode;
        EXPECT_EQ(m.buildProgress.parked - before.parked, c.plays ? 0 : 1) << c.mode;
        EXPECT_EQ(m.book.notes[4], r.parts[4].notes) << "no groove: the notes land as written";
    }

    // No notes: a writer that answered leaves the strip to its groove, a failed one counts nothing.
    const auto notes = m.book.notes[4];
    auto empty = section(4, {4});
    m.applyPartTo(4, 4, empty);
    empty.error = "bad reply";
    m.applyPartTo(4, 4, empty);
    EXPECT_EQ(m.buildProgress.grooved, 1);
    EXPECT_EQ(m.book.notes[4], notes);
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
        m.lastBrief = c.brief;
        const auto offered = m.landProducerKit(2, 2, s, 5);

        const auto& crate = m.book.padCrates[2][0];
        ASSERT_EQ(crate.size(), 5u) << c.plan;
        EXPECT_EQ(offered.size(), 5u);
        EXPECT_EQ(m.book.kits[2].paths[0], lib.getChildFile("kick real.wav").getFullPathName().toStdString());
        EXPECT_EQ(crate[static_cast<std::size_t>(m.padCursor[2][0])].path,
            lib.getChildFile("kick real.wav").getFullPathName());
        EXPECT_EQ(m.book.kits[2].name, c.name.toStdString());
        EXPECT_EQ(state(2).mode.get(), kKit);
        EXPECT_TRUE(m.kitStore.load(c.name).has_value()) << c.name;
        EXPECT_TRUE(logged("kit: strip 3 producer kit \"" + c.name + "\" saved to PRODUCER KITS"
            + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 1 kick real.wav (1 of 5) \xc2\xb7 2 empty"))));
    }
    EXPECT_TRUE(m.landProducerKit(24, 0, sheet(), 1).empty());
}

TEST_F(CreateLandingTest, RolledPadsNeverRepeatTheirSampleAndKeepPadsWithoutCandidates)
{
    MainComponent& m = open();
    EXPECT_FALSE(m.rollKitPads(1)) << "nothing in the library";

    std::vector<library::SampleTags> rows;
    for (int k = 0; k < 25; ++k)
        rows.push_back(RowMaker(wav("snare " + std::to_string(k) + ".wav")).instrument(2).oneShot());
    library(rows);
    auto kit = m.book.kits[1];
    kit.paths[0] = "/elsewhere/kick.wav";
    kit.paths[1] = rows[7].path;
    m.book.kits[1] = kit;

    ASSERT_TRUE(m.rollKitPads(1));
    const auto& crate = m.book.padCrates[1][1];
    EXPECT_EQ(crate.size(), 10u);
    for (const auto& pick : crate)
        EXPECT_NE(pick.path.toStdString(), rows[7].path) << "the current sample is never rolled again";
    EXPECT_EQ(m.book.kits[1].paths[1], crate.front().path.toStdString());
    EXPECT_EQ(m.book.kits[1].paths[0], "/elsewhere/kick.wav");
    EXPECT_TRUE(logged("rnd strip 2: a kit, 1 pads rolled from their own instruments"));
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
    m.applySheet(s);

    m.applySection(section(2, {4, 5})); // their own writer: no notes for them
    EXPECT_TRUE(m.book.notes[4].empty()) << "the arpeggios wait for the melody";
    EXPECT_TRUE(m.buildProgress.arpPending[4]);

    auto melody = section(3, {3});
    melody.parts[3].notes = line(8, 0.5);
    m.applySection(melody);
    EXPECT_EQ(m.buildProgress.melodyNotes, melody.parts[3].notes);
    EXPECT_FALSE(m.buildProgress.arpPending[4]);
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
    EXPECT_GE(m.buildProgress.parked, 1);

    // No chords: nothing to write over, the strip keeps its notes.
    auto bare = sheet();
    bare.progression.clear();
    strip(bare, 4, 12, Role::arp, 2);
    m.applySheet(bare);
    m.buildProgress.writersPending = 0;
    const auto notes = m.book.notes[4];
    m.landArps(true);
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
    m.applySheet(g);
    auto centred = section(3, {3});
    centred.parts[3].notes = {{0.0, 1.0, 62, 0.8f}, {1.0, 1.0, 64, 0.8f}, {2.0, 1.0, 66, 0.8f}};
    m.applySection(centred);
    m.applySection(section(2, {4}));
    EXPECT_TRUE(logged(" bars, hand at 69, POLY"));

    auto alone = sheet();
    strip(alone, 6, 12, Role::arp, 4);
    alone.notesOnly[6] = true;
    state(6).mode.set(kOneShot);
    m.applySheet(alone);
    m.applySection(section(4, {6}));
    EXPECT_FALSE(m.book.notes[6].empty());
    EXPECT_TRUE(logged("build: strip 7 ARP written by the engine: "));
    EXPECT_TRUE(logged(", no main melody to sit an octave from"));
}

} // namespace
} // namespace jorv::test
