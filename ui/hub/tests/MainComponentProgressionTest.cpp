// The master chord progression on the main window, its engine clocked by hand: the
// producer's sheet becomes a progression (its own chords first, library alternatives that
// differ after them); installing clamps and logs; the arrows choose at once, stop at the ends
// and wait for their loops; a new choice re-renders the followers for the hand-over bar, where
// the engine swaps their parts in, with the rhythm of each part compared; an edit of a
// follower lands within the bar it is made in, also the bar its last follow landed on; stored
// scene cells and fills are rendered over the progression; and the loops re-picked for a
// choice land on the same bar as the followers in one scene payload, retried at the next
// hand-over bar (and shown in amber) when the engine's scene ring is full.
#include "tests/support/MasterRig.h"

#include "app/Theme.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/harmony/DegreeReadBack.h"
#include "jorv/harmony/MapDocument.h"
#include "tests/support/AudioFixtures.h"
#include "ui/ai/MasterListen.h"
#include "ui/ai/SampleMaps.h"
#include "ui/master/MasterRules.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::MasterRigTest;
namespace harmony = jorv::harmony;

harmony::ChordTrack mpTrack(std::vector<int> roots, int tonic = 0)
{
    harmony::ChordTrack t;
    for (int r : roots) {
        harmony::ChordSpan s;
        s.start = t.length;
        s.length = 4.0;
        s.root = r;
        s.quality = "M";
        t.spans.push_back(s);
        t.length += 4.0;
    }
    t.key.tonic = tonic;
    t.key.minor = 0;
    return t;
}

jorv::SessionData::Progression mpProgression(std::vector<std::vector<int>> choices, int source = 3)
{
    jorv::SessionData::Progression p;
    p.source = source;
    char name = 'A';
    for (auto& roots : choices)
        p.options.push_back({std::string(1, name), std::string(1, name++), mpTrack(roots), 1.0f, ""});
    return p;
}

class MainComponentProgressionTest : public MasterRigTest {
protected:
    // A decodable loop file in the test's home.
    juce::String loopFile(const char* name, double hz)
    {
        const juce::File file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(hz, 2.0)));
        return file.getFullPathName();
    }
    // A synth follower of the melodies with a two-bar line, started with the transport.
    void follower(int p)
    {
        player(p, kSynth, 6);
        main->book.notes[static_cast<std::size_t>(p)]
            = {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}, {4.0, 1.0, 9, 0.8f}, {6.0, 2.0, 4, 0.8f}};
        main->engine.players[static_cast<std::size_t>(p)]->launchCommand.store(1);
    }
    // The player's part length in beats, as its roll holds it.
    double beatsOf(int p) const
    {
        return main->engine.players[static_cast<std::size_t>(p)]->seqLengthBarsX100.get() / 25.0;
    }
    // What player `p` should start between two frames when it plays `notes` over `beats`
    // from its own start.
    std::vector<std::pair<double, int>> due(
        int p, const std::vector<jorv::Note>& notes, double beats, std::int64_t from, std::int64_t to) const
    {
        const double origin = main->engine.players[static_cast<std::size_t>(p)]->startBeat.get();
        const double a = std::fmod(rig.transport.beatAt(from) - origin, beats);
        const double span = rig.transport.beatAt(to) - rig.transport.beatAt(from);
        std::vector<std::pair<double, int>> out;
        for (const jorv::Note& n : notes) {
            double d = n.start - (a < 0.0 ? a + beats : a);
            if (d < -1e-9)
                d += beats;
            if (d < span - 1e-9)
                out.emplace_back(std::round(n.start * 1000.0) / 1000.0, n.semi);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::pair<double, int>> heardSorted(int p, std::int64_t from, std::int64_t to, double beats) const
    {
        auto out = heard(p, from, to, beats);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int64_t frameOfBar(std::int64_t b) const { return rig.transport.frameAtBar(b); }
};

TEST_F(MainComponentProgressionTest, TheProducersSheetBecomesAProgression)
{
    MainComponent& m = open();
    jorv::ui::AiProducer::Sheet sheet;
    EXPECT_TRUE(m.progressionFromSheet(sheet).options.empty()) << "no chords";
    sheet.recipe.target.root = "C";
    sheet.recipe.target.scale = "major";
    sheet.progression = {{0, "", 4, -1}, {7, "", 4, -1}, {9, "", 4, -1}, {5, "", 4, -1}};
    sheet.progression_id = "pop-axis";
    sheet.progressionSource = "library pop-axis, the genre's first";

    jorv::SessionData::Progression p = m.progressionFromSheet(sheet);
    ASSERT_GE(p.options.size(), 2u);
    EXPECT_LE(p.options.size(), 5u);
    EXPECT_EQ(p.source, 3);
    EXPECT_EQ(p.options[0].id, "pop-axis");
    EXPECT_NE(p.options[0].name, "pop-axis") << "the library's own name";
    EXPECT_EQ(p.options[0].why, "library pop-axis, the genre's first");
    EXPECT_EQ(p.track, p.options[0].track);
    for (std::size_t k = 1; k < p.options.size(); ++k) {
        EXPECT_NE(p.options[k].id, "pop-axis") << "listed once";
        EXPECT_FALSE(jorv::ui::master::sameTrack(p.options[k].track, p.track)) << "no copy of the producer's chords";
        EXPECT_EQ(p.options[k].track.key, p.track.key);
    }
    EXPECT_TRUE(p.loopPick.empty());

    sheet.progressionSource = "the brief's own chords";
    p = m.progressionFromSheet(sheet);
    EXPECT_EQ(p.options[0].id, "sheet");
    EXPECT_EQ(p.options[0].name, "THE BRIEF'S");
    EXPECT_EQ(p.options[0].fit, 1.0f);

    sheet.recipe.target.root.reset();
    EXPECT_EQ(m.progressionFromSheet(sheet).options.size(), 1u) << "no key: the producer's choice alone";
    sheet.progression = {{0, "", 0, -1}};
    EXPECT_TRUE(m.progressionFromSheet(sheet).options.empty()) << "steps without length spell nothing";
}

TEST_F(MainComponentProgressionTest, InstallingChoosingAndSteppingWithTheArrows)
{
    MainComponent& m = open();
    auto p = mpProgression({{0, 7}, {2, 7}, {9, 5}});
    p.chosen = 7;
    const int generation = m.mcpGeneration;
    m.setProgression(p, "a test");
    EXPECT_EQ(m.progression.chosen, 2);
    EXPECT_EQ(m.progression.track, p.options[2].track);
    EXPECT_EQ(m.mcpGeneration, generation + 1);
    EXPECT_TRUE(logged("mcp: C (the library, the producer's pick first), 3 options -- a test -- [A | B | C] -- plays "
                       "A(4) F(4)"));
    p.chosen = -1;
    m.setProgression(p, "again");
    EXPECT_EQ(m.progression.chosen, 0);
    m.setProgression({}, "nothing");
    EXPECT_FALSE(logged("nothing")) << "a progression without choices is ignored";

    const juce::String before = log();
    m.stepProgression(-1);
    EXPECT_EQ(log(), before) << "the arrows stop at the ends";
    m.stepProgression(+1);
    EXPECT_EQ(m.progression.chosen, 1);
    EXPECT_TRUE(logged("mcp: option 2 of 3 (the > arrow) -- B -- D(4) G(4) -- at once"));

    // A choice waits for its loops; a later step counts from it; the decode releases it.
    const juce::String a = loopFile("a.wav", 220.0), b = loopFile("b.wav", 330.0);
    auto q = mpProgression({{0}, {5}, {7}, {9}});
    q.loopPick.resize(4);
    q.loopPick[2] = {{b.toStdString(), 0.0f}};
    q.loopPick[3] = {{a.toStdString(), 0.0f}};
    m.setProgression(q, "with loops");
    EXPECT_TRUE(m.loopsDecoding(2));
    m.stepProgression(+1); // to 2, at once
    m.stepProgression(+1); // to 3: waits
    EXPECT_EQ(m.progression.chosen, 1);
    EXPECT_EQ(m.pendingChoice, 2);
    EXPECT_TRUE(logged("mcp: option 3 waits for its loops"));
    m.stepProgression(+1);
    EXPECT_EQ(m.pendingChoice, 3) << "counted from the waiting choice";
    ASSERT_TRUE(pumpUntil([&] { return m.pendingChoice < 0; }));
    EXPECT_EQ(m.progression.chosen, 3);
    EXPECT_TRUE(logged("mcp: option 4 of 4 (its loops are in) -- D -- A(4) -- at once"));
    ASSERT_NE(m.pickedLoops[a.toStdString()], nullptr);

    // A locked progression's choice names its chord loop in the prompt line.
    auto locked = mpProgression({{0}, {7}}, 1);
    locked.options[1].id = b.toStdString();
    m.setProgression(locked, "locked");
    m.stepProgression(+1);
    EXPECT_EQ(m.masterBar->statusText, "b");

    // Playing, with less than 0.2 s of the bar left: two bars ahead.
    play();
    runIntoBar(2, false);
    while (rig.transport.frameAtBar(3) - rig.transport.position.load() >= 9600)
        block();
    m.stepProgression(-1);
    EXPECT_TRUE(logged("mcp: option 1 of 2 (the < arrow) -- A -- C(4) -- on bar 4"));
}

// A new choice: every follower's part is rendered over it and swaps in on the hand-over bar.
TEST_F(MainComponentProgressionTest, ChangingTheProgressionReRendersFollowersOnTheNextBar)
{
    MainComponent& m = open();
    follower(5);
    m.setProgression(mpProgression({{0, 5, 7, 0}, {9, 5, 0, 7}}), "a test");
    EXPECT_TRUE(logged("roles: player 6 read into 5 roles"));
    EXPECT_TRUE(logged("follow: player 6 rendered over the MCP's 4 chords, "));
    EXPECT_TRUE(log().trimEnd().endsWith(" notes at once")) << "stopped: the roll changes at once";
    const std::vector<jorv::Note> first = m.book.notes[5];
    const double beats = beatsOf(5);
    ASSERT_NE(first, (std::vector<jorv::Note> {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}}));

    play();
    runIntoBar(3);
    m.chooseProgression(1, "the > arrow");
    const std::int64_t handover = m.lastFollowBar;
    EXPECT_GE(handover, 4);
    EXPECT_TRUE(logged("follow: player 6 kept its rhythm, ") || logged("follow: player 6 CHANGED its rhythm, "));
    EXPECT_TRUE(logged("notes on bar " + juce::String(handover)));
    EXPECT_TRUE(logged("-- on bar " + juce::String(handover)));
    runTo(frameOfBar(handover) - 24000);
    m.pollMaster();
    EXPECT_EQ(m.book.notes[5], first) << "the roll keeps the old part up to the bar";
    runIntoBar(handover + 1);
    m.pollMaster();
    const std::vector<jorv::Note> second = m.book.notes[5];
    ASSERT_NE(second, first);
    ASSERT_EQ(beatsOf(5), beats);

    // By ear: the bar before the hand-over plays the first render, the bar from it the second.
    const auto before = heardSorted(5, frameOfBar(handover - 1), frameOfBar(handover), beats);
    const auto after = heardSorted(5, frameOfBar(handover), frameOfBar(handover + 1), beats);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before, due(5, first, beats, frameOfBar(handover - 1), frameOfBar(handover)));
    EXPECT_EQ(after, due(5, second, beats, frameOfBar(handover), frameOfBar(handover + 1)));
    EXPECT_NE(after, due(5, first, beats, frameOfBar(handover), frameOfBar(handover + 1)));
}

// An edit of a following player lands in the bar it is made in: also in the bar the previous
// follow landed on, which the engine once took for a follow it had already played.
TEST_F(MainComponentProgressionTest, AnEditOfAFollowerLandsInTheBarItIsMadeIn)
{
    MainComponent& m = open();
    follower(5);
    m.book.mirrors[5].grooveLocked = true;
    m.book.mirrors[5].strum = true;
    play();
    runIntoBar(1);
    m.setProgression(mpProgression({{0, 5, 7, 0}}), "a test");
    ASSERT_EQ(m.lastFollowBar, 2);
    runTo(frameOfBar(2) + 24000); // a beat into bar 2, where the follow landed
    m.pollMaster();
    const int lines = count("follow: player 6");
    const double beats = beatsOf(5);

    std::vector<jorv::Note> edited = m.book.notes[5];
    for (jorv::Note& n : edited)
        n.semi += 12; // everything an octave up: no note of the old render stays
    m.book.notes[5] = edited;
    m.rolesFromEdit(5);
    EXPECT_FALSE(m.book.mirrors[5].grooveLocked);
    EXPECT_FALSE(m.book.mirrors[5].strum);
    EXPECT_TRUE(m.followAtOnce[5]);
    m.applyFollow();
    EXPECT_EQ(count("follow: player 6"), lines) << "no line for an edit";
    EXPECT_EQ(m.lastFollowBar, 2);
    const std::vector<jorv::Note> now = m.book.notes[5];
    EXPECT_EQ(now, edited) << "the roll changed at once";
    const std::int64_t from = rig.transport.position.load();
    runIntoBar(3);
    const auto after = heardSorted(5, from + 256, frameOfBar(3), beats);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, due(5, now, beats, from + 256, frameOfBar(3))) << "heard within the bar it was made in";
}

// Opening a project: what the master section heard, waited for or sent is let go; the project's
// progression and its stored picks stand, and the followers go back to the project's parts.
TEST_F(MainComponentProgressionTest, OpeningAProjectStartsTheMasterSectionAfresh)
{
    MainComponent& m = open();
    follower(5);
    play();
    runIntoBar(1);
    m.setProgression(mpProgression({{0, 5, 7, 0}, {9, 5, 0, 7}}), "a test");
    runIntoBar(3);
    ASSERT_TRUE(m.appliedFollow[5].follows);
    ASSERT_NE(m.engine.channels[5]->sequencer.playing, nullptr);
    m.pendingChoice = 1;
    m.postedRepicks = {7};

    jorv::SessionData project = m.project->captureProject();
    project.mcp = mpProgression({{2, 7}, {4, 9}});
    project.mcp.chosen = 1;
    project.mcp.loopPick = {{}, {{"/lib/stored.wav", 1.0f}}};
    project.players[5].notes.clear();
    project.players[5].roles = {};
    const int generation = m.mcpGeneration;
    m.project->applyProject(project, {});
    EXPECT_EQ(m.pendingChoice, -1);
    EXPECT_TRUE(m.postedRepicks.empty());
    EXPECT_GT(m.mcpGeneration, generation);
    EXPECT_FALSE(m.appliedFollow[5].follows);
    EXPECT_EQ(m.progression.chosen, 1);
    ASSERT_EQ(m.progression.loopPick.size(), 2u);
    EXPECT_EQ(m.progression.loopPick[1][0].path, "/lib/stored.wav") << "a stored pick stands";
    block();
    const jorv::Sequencer& seq = m.engine.channels[5]->sequencer;
    EXPECT_TRUE(seq.playing == nullptr || (seq.followStaged && seq.follow == nullptr))
        << "back to the project's own part, at once or at its next start";
}

TEST_F(MainComponentProgressionTest, StoredCellsAndFillsFollowTheProgression)
{
    MainComponent& m = open();
    player(0, kSynth, 6); // the master: never re-voiced
    m.setMaster(0);
    jorv::SceneCell& cell = *m.sceneGrid.cellAt(0, 0);
    cell.occupied = true;
    cell.session = m.project->captureProject();
    const std::vector<jorv::Note> line {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}};
    const harmony::ChordTrack c = mpTrack({0});
    for (int s : {0, 1, 2, 3}) {
        auto& p = cell.session.players[static_cast<std::size_t>(s)];
        p.playMode = kSynth;
        p.family = 6;
        p.notes = line;
        p.fill = line;
        p.writtenOver = c;
        p.roles = harmony::toRoles(jorv::Pattern {line, 4.0}, c, harmony::Role::melody);
        cell.running[static_cast<std::size_t>(s)] = true;
    }
    cell.variant.roles[2] = cell.session.players[2].roles;
    m.setProgression(mpProgression({{9, 5, 0, 7}}), "a test");
    EXPECT_TRUE(logged("cells: 5 parts rendered over the track (S7)"));
    EXPECT_EQ(m.cellsGeneration, m.mcpGeneration);
    EXPECT_NE(cell.session.players[1].notes, line);
    EXPECT_EQ(cell.session.players[1].seqLengthBarsX100, 400);
    EXPECT_FALSE(cell.variant.notes[2].empty());

    const auto follows = m.followsForCell(cell, 3);
    EXPECT_FALSE(follows[0].set) << "the master's slot";
    for (int s : {1, 2, 3}) {
        ASSERT_TRUE(follows[static_cast<std::size_t>(s)].set) << s;
        ASSERT_NE(follows[static_cast<std::size_t>(s)].pattern, nullptr);
        EXPECT_EQ(follows[static_cast<std::size_t>(s)].tag, 0) << "phased to the master";
    }
    EXPECT_FALSE(follows[4].set) << "not lit";

    jorv::SceneCell voiced;
    std::array<bool, MainComponent::kPlayers> marks {};
    ASSERT_TRUE(m.voiceCellFills(cell, 5, voiced, marks));
    EXPECT_FALSE(marks[0]);
    EXPECT_TRUE(marks[1]);
    for (const jorv::Note& n : voiced.session.players[1].fill)
        EXPECT_LE(n.start + n.len, 4.0 + 1e-9);
    const auto fill = m.followFillFor(5, line, 5);
    EXPECT_EQ(fill, nullptr) << "player 6 is no follower without a sound of its own";

    // Without chords: nothing to voice, and a follower that played stops.
    m.progression = {};
    m.appliedFollow[1].follows = true;
    EXPECT_FALSE(m.voiceCellFills(cell, 5, voiced, marks));
    const auto stop = m.followsForCell(cell, 3);
    EXPECT_TRUE(stop[1].set);
    EXPECT_EQ(stop[1].pattern, nullptr);
    EXPECT_FALSE(m.appliedFollow[1].follows);
}

// For every choice, each melodic loop strip picked from its crate: the loop that fits the
// choice's chords best (its FIT), moved into the project key (its PITCH); the chosen choice
// keeps what plays; strips that cannot be re-picked are left as they are.
TEST_F(MainComponentProgressionTest, LoopsArePickedForEveryChoiceByTheirFitOverItsChords)
{
    MainComponent& m = open(0, 1);
    // A one-bar loop at 120 BPM holding one pitch, as a heard loop's sample map.
    const auto mapOf = [](const char* name, int pitch) {
        jorv::harmony::SampleMap map;
        map.name = name;
        map.tempo.bpm = 120;
        map.seconds = 2;
        map.bars.resize(1);
        map.bars[0].beats.resize(4);
        map.notes = {{0, 2, pitch, 0.5, 0}};
        return map;
    };
    const auto heardLoop = [&](const char* name, int pitch, const char* root) {
        const juce::String path = loopFile(name, 220.0);
        std::string error;
        EXPECT_TRUE(jorv::harmony::writeMapFile(
            jorv::ui::SampleMaps::fileFor(jorv::ui::MasterListen::cacheKey(juce::File(path)))
                .getFullPathName()
                .toStdString(),
            mapOf(name, pitch), error))
            << error;
        jorv::library::SampleTags row;
        row.path = path.toStdString();
        row.instrument.set(12, 1.0f, jorv::library::Source::User);
        row.root.set(root, 1.0f, jorv::library::Source::User);
        row.scale.set("major", 1.0f, jorv::library::Source::User);
        m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
        return path;
    };
    const juce::String playing = heardLoop("keys a.wav", 61, "C"); // C# rubs against A minor
    const juce::String fits = heardLoop("keys e.wav", 64, "C"); // its fifth
    const juce::String rubs = heardLoop("keys d sharp.wav", 63, "C");
    const auto loopStrip = [&](int p, int family, std::vector<juce::String> crate) {
        player(p, kLoop, family, 12, "C", "major", playing.toStdString());
        m.book.samplePaths[static_cast<std::size_t>(p)] = playing;
        for (const auto& path : crate)
            m.book.crates[static_cast<std::size_t>(p)].push_back({path});
    };
    loopStrip(7, 5, {playing, rubs, fits});
    loopStrip(6, 5, {playing, fits});
    m.book.mirrors[6].pickedByHand = true; // dropped by the user: never re-picked
    loopStrip(5, 5, {playing});
    player(4, kLoop, 4, 11, {}, {}, "/lib/bass no key.wav"); // states no key
    m.book.samplePaths[4] = "/lib/bass no key.wav";
    m.book.crates[4] = {{"/lib/bass no key.wav"}, {fits}};
    loopStrip(3, 6, {"/lib/unheard a.wav", "/lib/unheard b.wav"}); // nothing heard in its crate

    auto p = mpProgression({{0}, {9}});
    p.options[1].track.spans[0].quality = "m";
    m.setProgression(p, "a test");
    ASSERT_EQ(m.progression.loopPick.size(), 2u);
    const auto& chosen = m.progression.loopPick[0];
    const auto& other = m.progression.loopPick[1];
    ASSERT_GT(other.size(), 7u);
    EXPECT_EQ(chosen[7].path, playing.toStdString()) << "the chosen choice keeps what plays";
    EXPECT_EQ(other[7].path, fits.toStdString());
    EXPECT_TRUE(logged("mcp: option 2 re-picks strip 8: keys e FIT "));
    EXPECT_TRUE(other[6].path.empty() && other[5].path.empty()) << "by hand, or a crate of one";
    EXPECT_TRUE(logged("mcp: strip 5 states no key -- it stays as it is"));
    EXPECT_TRUE(logged("mcp: strip 4 has no heard loop in its crate -- it stays"));
    EXPECT_FALSE(logged("mcp: strip 7 ") || logged("mcp: strip 6 ")) << "never logged";
    ASSERT_TRUE(pumpUntil([&] { return !m.loopsDecoding(1); }));
    EXPECT_NE(m.pickedLoops[fits.toStdString()], nullptr);
}

// The loops picked for a choice land with the followers' new parts: one payload, one bar.
TEST_F(MainComponentProgressionTest, RepickedLoopsLandWithTheFollowersPartsAsOnePayload)
{
    MainComponent& m = open();
    follower(5);
    const juce::String a = loopFile("keys a.wav", 220.0), b = loopFile("keys b 120bpm.wav", 330.0);
    player(7, kLoop, 5, 12, "C", "major", a.toStdString());
    auto p = mpProgression({{0, 5, 7, 0}, {9, 5, 0, 7}});
    p.loopPick = {{}, {}};
    p.loopPick[0].resize(8);
    p.loopPick[0][7] = {a.toStdString(), 0.0f};
    p.loopPick[1].resize(8);
    p.loopPick[1][7] = {b.toStdString(), 2.0f};
    play();
    runIntoBar(1, false);
    m.setProgression(p, "a test");
    EXPECT_FALSE(m.repickWanted(0));
    EXPECT_TRUE(m.repickWanted(1));
    ASSERT_TRUE(pumpUntil([&] { return !m.loopsDecoding(1); }));
    EXPECT_EQ(m.pickedLoops[a.toStdString()], m.book.samples[7]) << "a loop a player holds is not decoded again";

    runIntoBar(2);
    m.pollMaster();
    const int landed = m.engine.scenesLanded.load();
    m.chooseProgression(1, "a test");
    const std::int64_t handover = m.postedRepickBar;
    EXPECT_EQ(m.lastFollowBar, handover) << "the followers swap on the same bar";
    EXPECT_TRUE(logged("mcp: strip 8 re-picked to keys b 120bpm at PITCH 2, armed for bar " + juce::String(handover)));
    EXPECT_EQ(m.book.samplePaths[7], b) << "the strip shows the new loop at once";
    EXPECT_EQ(m.engine.players[7]->loopLengthBarsX100.get(), 0);
    const std::vector<jorv::Note> old = m.book.notes[5];
    const double beats = beatsOf(5);

    runTo(frameOfBar(handover) - 24000);
    m.pollMaster();
    EXPECT_EQ(pitchOf(7), 0.0f);
    EXPECT_FALSE(logged("mcp: strip 8 landed"));
    runIntoBar(handover + 1);
    EXPECT_EQ(m.engine.scenesLanded.load(), landed + 1);
    EXPECT_EQ(pitchOf(7), 2.0f);
    EXPECT_EQ(m.engine.players[7]->loopLengthBarsX100.get(), 100) << "2 s at 120 BPM: one bar";
    EXPECT_TRUE(logged("mcp: strip 8 landed by bar " + juce::String(handover) + ", PITCH 2.00"));
    const auto after = heardSorted(5, frameOfBar(handover), frameOfBar(handover + 1), beats);
    EXPECT_EQ(after, due(5, m.book.notes[5], beats, frameOfBar(handover), frameOfBar(handover + 1)));
    EXPECT_NE(m.book.notes[5], old) << "the followers' parts came in on the same bar";

    // Choosing what already plays posts nothing.
    const int lines = count("re-picked to");
    m.engine.players[7]->pitchSemitones.set(2.00005f);
    EXPECT_FALSE(m.repickWanted(1)) << "within 0.0001 semitone";
    m.chooseProgression(1, "again");
    EXPECT_EQ(count("re-picked to"), lines);
    m.engine.players[7]->pitchSemitones.set(2.001f);
    EXPECT_TRUE(m.repickWanted(1));
}

TEST_F(MainComponentProgressionTest, ARefusedRepickIsShownAndTriedAgainAtTheNextHandoverBar)
{
    MainComponent& m = open();
    const juce::String a = loopFile("keys a.wav", 220.0), b = loopFile("keys b.wav", 330.0);
    player(7, kLoop, 5, 12, "C", "major", a.toStdString());
    auto p = mpProgression({{0}, {7}});
    p.loopPick = {std::vector<jorv::SessionData::Progression::LoopPick>(8), {}};
    p.loopPick[1].resize(8);
    p.loopPick[1][7] = {b.toStdString(), -3.0f};
    play();
    runIntoBar(1, false);
    m.setProgression(p, "a test");
    ASSERT_TRUE(pumpUntil([&] { return !m.loopsDecoding(1); }));

    // Three scene payloads wait: the ring is full.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(m.engine.postScene(jorv::repickPayload(m.project->captureProject(), {}, bar() + 1)));
    m.chooseProgression(1, "a test");
    EXPECT_TRUE(logged("mcp: the re-pick could not be posted (the scene ring was full)"));
    EXPECT_EQ(m.masterBar->statusText, juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again")));
    EXPECT_EQ(m.masterBar->statusColour, theme::amber);
    EXPECT_EQ(m.book.samplePaths[7], a) << "nothing changed";
    EXPECT_EQ(m.repickRetry, 1);

    runIntoBar(3);
    EXPECT_EQ(m.repickRetry, -1);
    EXPECT_TRUE(logged("mcp: strip 8 re-picked to keys b at PITCH -3, armed for bar "));
    runIntoBar(5);
    EXPECT_EQ(pitchOf(7), -3.0f);
    EXPECT_TRUE(logged("mcp: strip 8 landed by bar "));
}

} // namespace
