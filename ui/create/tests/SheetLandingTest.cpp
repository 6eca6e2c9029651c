// The producer's sheet and sections land through the flow's own decisions, with the rest of
// the interface faked: a sheet without chords keeps the last progression and resets the
// build; the song row goes to the first free row, named after the brief cut at a word, never
// over the user's rows, and not at all when the grid is full; a written part's length,
// polyphony and count follow the player's mode; and RND pad rolls never roll a pad's current
// sample again.
#include "jorv/library/tests/RowMaker.h"
#include "ui/create/tests/BuildFixtures.h"
#include "ui/create/tests/CreateRig.h"

namespace jorv::ui::test {
namespace {

using library::test::RowMaker;

AiProducer::Sheet sheet()
{
    return minorSheet();
}
void song(AiProducer::Sheet& s)
{
    threeSectionSong(s);
}
AiProducer::SectionResult section(int writer, std::vector<int> strips)
{
    return sectionFor(writer, strips);
}
std::vector<Note> line(int count, double step = 1.0)
{
    return risingLine(count, step);
}

TEST(SheetLandingTest, AnEmptySheetKeepsTheChordsAndTheSongRowNeverTakesTheUsersRows)
{
    CreateRig rig;
    auto& flow = rig.flow;
    flow.landing.applySheet(sheet());
    const auto mcp = rig.fake.mcp.options;
    ASSERT_FALSE(mcp.empty());

    AiProducer::Sheet bare; // no tempo, key, chords or song
    flow.build.progress.landed = 3;
    flow.landing.applySheet(bare);
    EXPECT_EQ(rig.fake.mcp.options, mcp);
    EXPECT_TRUE(rig.logged("mcp: this sheet has no chords -- the last MCP stands"));
    EXPECT_EQ(flow.build.progress.landed, 0);
    EXPECT_EQ(flow.build.song.row, -1);

    // Row 0 is named, row 1 holds a scene: the song takes row 2.
    rig.grid.rows[0] = "mine";
    rig.grid.cellAt(1, 3)->occupied = true;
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
        flow.build.brief = c.brief;
        auto s = sheet();
        song(s);
        flow.landing.applySheet(s);
        EXPECT_EQ(flow.build.song.row, row) << c.brief;
        EXPECT_EQ(rig.grid.rows[static_cast<std::size_t>(row)], c.name) << c.brief;
        ++row; // a named row is not taken again
    }
    EXPECT_EQ(rig.grid.rows[0], "mine");
    EXPECT_TRUE(rig.grid.cellAt(1, 3)->occupied);
}

TEST(SheetLandingTest, AFullGridGetsNoSongRowAndKeepsEveryScene)
{
    CreateRig rig;
    while (rig.grid.addRow()) { }
    for (auto& name : rig.grid.rows)
        name = "taken";
    rig.flow.build.brief = "full";
    auto s = sheet();
    song(s);
    rig.flow.landing.applySheet(s);
    EXPECT_EQ(rig.flow.build.song.row, -1);
    EXPECT_EQ(rig.flow.build.rows[0], -1);
    EXPECT_TRUE(
        std::all_of(rig.grid.rows.begin(), rig.grid.rows.end(), [](const std::string& n) { return n == "taken"; }));
    EXPECT_TRUE(rig.logged("song: the scene grid is full"));
}

TEST(SheetLandingTest, APartsLengthPolyphonyAndCountFollowThePlayersMode)
{
    CreateRig rig;
    auto& flow = rig.flow;
    flow.build.sheet = sheet();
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
        rig.state(p).mode.set(c.mode);
        rig.state(p).loopLengthBarsX100.set(350);
        rig.state(p).poly.set(c.polyBefore);
        const int voices = rig.state(p).voiceGeneration.load();
        const auto before = flow.build.progress;
        auto r = section(4, {4});
        r.parts[4].notes = c.chords ? std::vector<Note> {{0.0, 1.0, 60, 0.8f}, {0.0, 1.0, 64, 0.8f}} : line(3, 0.25);
        r.parts[4].lengthBeats = c.beats;
        flow.landing.applyPartTo(p, 4, r);
        EXPECT_EQ(rig.state(p).seqLengthBarsX100.get(), c.seq) << c.mode << " " << c.beats;
        EXPECT_EQ(rig.state(p).loopLengthBarsX100.get(), c.loop) << c.mode << " " << c.beats;
        EXPECT_EQ(rig.state(p).poly.get(), c.polyAfter) << c.mode << " " << c.beats;
        EXPECT_EQ(rig.state(p).voiceGeneration.load() != voices, c.voicesReleased) << c.mode << " " << c.beats;
        EXPECT_EQ(flow.build.progress.sequenced - before.sequenced, c.plays ? 1 : 0) << c.mode;
        EXPECT_EQ(flow.build.progress.parked - before.parked, c.plays ? 0 : 1) << c.mode;
        EXPECT_EQ(rig.book.notes[4], r.parts[4].notes) << "no groove: the notes land as written";
    }

    // No notes: a writer that answered leaves the strip to its groove, a failed one counts nothing.
    const auto notes = rig.book.notes[4];
    auto empty = section(4, {4});
    flow.landing.applyPartTo(4, 4, empty);
    empty.error = "bad reply";
    flow.landing.applyPartTo(4, 4, empty);
    EXPECT_EQ(flow.build.progress.grooved, 1);
    EXPECT_EQ(rig.book.notes[4], notes);
}

TEST(StripPicksTest, RolledPadsNeverRepeatTheirSampleAndKeepPadsWithoutCandidates)
{
    CreateRig rig;
    auto& picks = rig.flow.picks;
    EXPECT_FALSE(picks.rollKitPads(1)) << "nothing in the library";

    std::vector<library::SampleTags> rows;
    for (int k = 0; k < 25; ++k)
        rows.push_back(RowMaker(rig.wav("snare " + std::to_string(k) + ".wav")).instrument(2).oneShot());
    rig.addRows(rows);
    auto kit = rig.book.kits[1];
    kit.paths[0] = "/elsewhere/kick.wav";
    kit.paths[1] = rows[7].path;
    rig.book.kits[1] = kit;

    ASSERT_TRUE(picks.rollKitPads(1));
    const auto& crate = rig.book.padCrates[1][1];
    EXPECT_EQ(crate.size(), 10u);
    for (const auto& pick : crate)
        EXPECT_NE(pick.path.toStdString(), rows[7].path) << "the current sample is never rolled again";
    EXPECT_EQ(rig.book.kits[1].paths[1], crate.front().path.toStdString());
    EXPECT_EQ(rig.book.kits[1].paths[0], "/elsewhere/kick.wav");
    EXPECT_TRUE(rig.logged("rnd strip 2: a kit, 1 pads rolled from their own instruments"));
}

} // namespace
} // namespace jorv::ui::test
