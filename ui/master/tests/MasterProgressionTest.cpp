// The master chord progression on the real engine, clocked by hand, behind a stand-in for the
// window: installing clamps and logs; the arrows choose at once, stop at the ends and wait for
// their loops; a new choice re-renders the followers for the hand-over bar, where the engine
// swaps their parts in, with the rhythm of each part compared; an edit of a follower lands
// within the bar it is made in, also the bar its last follow landed on; stored scene cells
// and fills are rendered over the progression; and the loops re-picked for a choice by their
// fit land on the same bar as the followers in one scene payload, retried at the next
// hand-over bar (and shown as a warning) when the engine's scene ring is full.
#include "ui/master/tests/MasterRig.h"

#include "jorv/engine/ScenePayload.h"
#include "jorv/harmony/DegreeReadBack.h"
#include "services/master/MasterRules.h"

#include <gtest/gtest.h>

namespace jorv::ui::test {
namespace {

namespace harmony = jorv::harmony;

using jorv::test::majorChords;
using jorv::test::progressionOf;

class MasterProgressionTest : public MasterSectionTest {
protected:
    // A loop file the stand-in decodes when asked (MasterRig's answerDecodes).
    juce::String loopFile(const char* name)
    {
        const std::string path = std::string("/loops/") + name;
        rig->host.files.insert(path);
        return juce::String(path);
    }
    // A synth follower of the melodies with a two-bar line, started with the transport.
    void follower(int p)
    {
        player(p, kSynth, 6);
        rig->book.notes[static_cast<std::size_t>(p)]
            = {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}, {4.0, 1.0, 9, 0.8f}, {6.0, 2.0, 4, 0.8f}};
        rig->engine.players[static_cast<std::size_t>(p)]->launchCommand.store(1);
    }
    // The player's part length in beats, as its roll holds it.
    double beatsOf(int p) const
    {
        return rig->engine.players[static_cast<std::size_t>(p)]->seqLengthBarsX100.get() / 25.0;
    }
    // What player `p` should start between two frames when it plays `notes` over `beats`
    // from its own start.
    std::vector<std::pair<double, int>> due(
        int p, const std::vector<jorv::Note>& notes, double beats, std::int64_t from, std::int64_t to) const
    {
        const double origin = rig->engine.players[static_cast<std::size_t>(p)]->startBeat.get();
        const double a = std::fmod(rig->transport.beatAt(from) - origin, beats);
        const double span = rig->transport.beatAt(to) - rig->transport.beatAt(from);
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
    std::int64_t frameOfBar(std::int64_t b) const { return rig->transport.frameAtBar(b); }
};

TEST_F(MasterProgressionTest, InstallingChoosingAndSteppingWithTheArrows)
{
    MasterRig& m = open();
    auto p = progressionOf({{0, 7}, {2, 7}, {9, 5}});
    p.chosen = 7;
    const int generation = m.section.mcp.generation;
    m.section.mcp.setProgression(p, "a test");
    EXPECT_EQ(m.section.mcp.progression.chosen, 2);
    EXPECT_EQ(m.section.mcp.progression.track, p.options[2].track);
    EXPECT_EQ(m.section.mcp.generation, generation + 1);
    EXPECT_TRUE(logged("mcp: C (the library, the producer's pick first), 3 options -- a test -- [A | B | C] -- plays "
                       "A(4) F(4)"));
    p.chosen = -1;
    m.section.mcp.setProgression(p, "again");
    EXPECT_EQ(m.section.mcp.progression.chosen, 0);
    m.section.mcp.setProgression({}, "nothing");
    EXPECT_FALSE(logged("nothing")) << "a progression without choices is ignored";

    const juce::String before = log();
    m.section.mcp.stepProgression(-1);
    EXPECT_EQ(log(), before) << "the arrows stop at the ends";
    m.section.mcp.stepProgression(+1);
    EXPECT_EQ(m.section.mcp.progression.chosen, 1);
    EXPECT_TRUE(logged("mcp: option 2 of 3 (the > arrow) -- B -- D(4) G(4) -- at once"));

    // A choice waits for its loops; a later step counts from it; the decode releases it.
    const juce::String a = loopFile("a.wav"), b = loopFile("b.wav");
    auto q = progressionOf({{0}, {5}, {7}, {9}});
    q.loopPick.resize(4);
    q.loopPick[2] = {{b.toStdString(), 0.0f}};
    q.loopPick[3] = {{a.toStdString(), 0.0f}};
    m.section.mcp.setProgression(q, "with loops");
    EXPECT_TRUE(m.section.mcp.loopsDecoding(2));
    m.section.mcp.stepProgression(+1); // to 2, at once
    m.section.mcp.stepProgression(+1); // to 3: waits
    EXPECT_EQ(m.section.mcp.progression.chosen, 1);
    EXPECT_EQ(m.section.mcp.pendingChoice, 2);
    EXPECT_TRUE(logged("mcp: option 3 waits for its loops"));
    m.section.mcp.stepProgression(+1);
    EXPECT_EQ(m.section.mcp.pendingChoice, 3) << "counted from the waiting choice";
    m.host.answerDecodes(tone());
    ASSERT_LT(m.section.mcp.pendingChoice, 0);
    EXPECT_EQ(m.section.mcp.progression.chosen, 3);
    EXPECT_TRUE(logged("mcp: option 4 of 4 (its loops are in) -- D -- A(4) -- at once"));
    ASSERT_NE(m.section.mcp.pickedLoops[a.toStdString()], nullptr);

    // A locked progression's choice names its chord loop in the prompt line.
    auto locked = progressionOf({{0}, {7}}, 1);
    locked.options[1].id = b.toStdString();
    m.section.mcp.setProgression(locked, "locked");
    m.section.mcp.stepProgression(+1);
    ASSERT_FALSE(m.host.briefs.empty());
    EXPECT_EQ(m.host.briefs.back(), "b");

    // Playing, with less than 0.2 s of the bar left: two bars ahead.
    play();
    runIntoBar(2, false);
    while (transport().frameAtBar(3) - transport().position.load() >= 9600)
        block();
    m.section.mcp.stepProgression(-1);
    EXPECT_TRUE(logged("mcp: option 1 of 2 (the < arrow) -- A -- C(4) -- on bar 4"));
}

// A new choice: every follower's part is rendered over it and swaps in on the hand-over bar.
TEST_F(MasterProgressionTest, ChangingTheProgressionReRendersFollowersOnTheNextBar)
{
    MasterRig& m = open();
    follower(5);
    m.section.mcp.setProgression(progressionOf({{0, 5, 7, 0}, {9, 5, 0, 7}}), "a test");
    EXPECT_TRUE(logged("roles: player 6 read into 5 roles"));
    EXPECT_TRUE(logged("follow: player 6 rendered over the MCP's 4 chords, "));
    EXPECT_TRUE(log().trimEnd().endsWith(" notes at once")) << "stopped: the roll changes at once";
    const std::vector<jorv::Note> first = m.book.notes[5];
    const double beats = beatsOf(5);
    ASSERT_NE(first, (std::vector<jorv::Note> {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}}));

    play();
    runIntoBar(3);
    m.section.mcp.chooseProgression(1, "the > arrow");
    const std::int64_t handover = m.section.lastFollowBar;
    EXPECT_GE(handover, 4);
    EXPECT_TRUE(logged("follow: player 6 kept its rhythm, ") || logged("follow: player 6 CHANGED its rhythm, "));
    EXPECT_TRUE(logged("notes on bar " + juce::String(handover)));
    EXPECT_TRUE(logged("-- on bar " + juce::String(handover)));
    runTo(frameOfBar(handover) - 24000);
    m.section.poll();
    EXPECT_EQ(m.book.notes[5], first) << "the roll keeps the old part up to the bar";
    runIntoBar(handover + 1);
    m.section.poll();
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
TEST_F(MasterProgressionTest, AnEditOfAFollowerLandsInTheBarItIsMadeIn)
{
    MasterRig& m = open();
    follower(5);
    m.book.mirrors[5].grooveLocked = true;
    m.book.mirrors[5].strum = true;
    play();
    runIntoBar(1);
    m.section.mcp.setProgression(progressionOf({{0, 5, 7, 0}}), "a test");
    ASSERT_EQ(m.section.lastFollowBar, 2);
    runTo(frameOfBar(2) + 24000); // a beat into bar 2, where the follow landed
    m.section.poll();
    const int lines = count("follow: player 6");
    const double beats = beatsOf(5);

    std::vector<jorv::Note> edited = m.book.notes[5];
    for (jorv::Note& n : edited)
        n.semi += 12; // everything an octave up: no note of the old render stays
    m.book.notes[5] = edited;
    m.section.rolesFromEdit(5);
    EXPECT_FALSE(m.book.mirrors[5].grooveLocked);
    EXPECT_FALSE(m.book.mirrors[5].strum);
    EXPECT_TRUE(m.section.followAtOnce[5]);
    m.section.applyFollow();
    EXPECT_EQ(count("follow: player 6"), lines) << "no line for an edit";
    EXPECT_EQ(m.section.lastFollowBar, 2);
    const std::vector<jorv::Note> now = m.book.notes[5];
    EXPECT_EQ(now, edited) << "the roll changed at once";
    const std::int64_t from = transport().position.load();
    runIntoBar(3);
    const auto after = heardSorted(5, from + 256, frameOfBar(3), beats);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, due(5, now, beats, from + 256, frameOfBar(3))) << "heard within the bar it was made in";
}

TEST_F(MasterProgressionTest, StoredCellsAndFillsFollowTheProgression)
{
    MasterRig& m = open();
    player(0, kSynth, 6); // the master: never re-voiced
    m.section.setMaster(0);
    jorv::SceneCell& cell = *m.sceneGrid.cellAt(0, 0);
    cell.occupied = true;
    cell.session = m.host.captureProject();
    const std::vector<jorv::Note> line {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}};
    const harmony::ChordTrack c = majorChords({0});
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
    m.section.mcp.setProgression(progressionOf({{9, 5, 0, 7}}), "a test");
    EXPECT_TRUE(logged("cells: 5 parts rendered over the track (S7)"));
    EXPECT_EQ(m.section.cellsGeneration, m.section.mcp.generation);
    EXPECT_NE(cell.session.players[1].notes, line);
    EXPECT_EQ(cell.session.players[1].seqLengthBarsX100, 400);
    EXPECT_FALSE(cell.variant.notes[2].empty());

    const auto follows = m.section.followsForCell(cell, 3);
    EXPECT_FALSE(follows[0].set) << "the master's slot";
    for (int s : {1, 2, 3}) {
        ASSERT_TRUE(follows[static_cast<std::size_t>(s)].set) << s;
        ASSERT_NE(follows[static_cast<std::size_t>(s)].pattern, nullptr);
        EXPECT_EQ(follows[static_cast<std::size_t>(s)].tag, 0) << "phased to the master";
    }
    EXPECT_FALSE(follows[4].set) << "not lit";

    jorv::SceneCell voiced;
    std::array<bool, MasterSection::kPlayers> marks {};
    ASSERT_TRUE(m.section.voiceCellFills(cell, 5, voiced, marks));
    EXPECT_FALSE(marks[0]);
    EXPECT_TRUE(marks[1]);
    for (const jorv::Note& n : voiced.session.players[1].fill)
        EXPECT_LE(n.start + n.len, 4.0 + 1e-9);
    const auto fill = m.section.followFillFor(5, line, 5);
    EXPECT_EQ(fill, nullptr) << "player 6 is no follower without a sound of its own";

    // Without chords: nothing to voice, and a follower that played stops.
    m.section.mcp.progression = {};
    m.section.appliedFollow[1].follows = true;
    EXPECT_FALSE(m.section.voiceCellFills(cell, 5, voiced, marks));
    const auto stop = m.section.followsForCell(cell, 3);
    EXPECT_TRUE(stop[1].set);
    EXPECT_EQ(stop[1].pattern, nullptr);
    EXPECT_FALSE(m.section.appliedFollow[1].follows);
}

// For every choice, each melodic loop strip picked from its crate: the loop that fits the
// choice's chords best (its FIT), moved into the project key (its PITCH); the chosen choice
// keeps what plays; strips that cannot be re-picked are left as they are.
TEST_F(MasterProgressionTest, LoopsArePickedForEveryChoiceByTheirFitOverItsChords)
{
    MasterRig& m = open(0, 1);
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
        const juce::String path = loopFile(name);
        m.host.maps[path.toStdString()] = std::make_shared<const jorv::harmony::SampleMap>(mapOf(name, pitch));
        jorv::library::SampleTags row;
        row.path = path.toStdString();
        row.instrument.set(12, 1.0f, jorv::library::Source::User);
        row.root.set(root, 1.0f, jorv::library::Source::User);
        row.scale.set("major", 1.0f, jorv::library::Source::User);
        m.host.merge(std::vector<jorv::library::SampleTags> {row});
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

    auto p = progressionOf({{0}, {9}});
    p.options[1].track.spans[0].quality = "m";
    m.section.mcp.setProgression(p, "a test");
    ASSERT_EQ(m.section.mcp.progression.loopPick.size(), 2u);
    const auto& chosen = m.section.mcp.progression.loopPick[0];
    const auto& other = m.section.mcp.progression.loopPick[1];
    ASSERT_GT(other.size(), 7u);
    EXPECT_EQ(chosen[7].path, playing.toStdString()) << "the chosen choice keeps what plays";
    EXPECT_EQ(other[7].path, fits.toStdString());
    EXPECT_TRUE(logged("mcp: option 2 re-picks strip 8: keys e FIT "));
    EXPECT_TRUE(other[6].path.empty() && other[5].path.empty()) << "by hand, or a crate of one";
    EXPECT_TRUE(logged("mcp: strip 5 states no key -- it stays as it is"));
    EXPECT_TRUE(logged("mcp: strip 4 has no heard loop in its crate -- it stays"));
    EXPECT_FALSE(logged("mcp: strip 7 ") || logged("mcp: strip 6 ")) << "never logged";
    m.host.answerDecodes(tone());
    ASSERT_FALSE(m.section.mcp.loopsDecoding(1));
    EXPECT_NE(m.section.mcp.pickedLoops[fits.toStdString()], nullptr);
}

// The loops picked for a choice land with the followers' new parts: one payload, one bar.
TEST_F(MasterProgressionTest, RepickedLoopsLandWithTheFollowersPartsAsOnePayload)
{
    MasterRig& m = open();
    follower(5);
    const juce::String a = loopFile("keys a.wav"), b = loopFile("keys b 120bpm.wav");
    player(7, kLoop, 5, 12, "C", "major", a.toStdString());
    auto p = progressionOf({{0, 5, 7, 0}, {9, 5, 0, 7}});
    p.loopPick = {{}, {}};
    p.loopPick[0].resize(8);
    p.loopPick[0][7] = {a.toStdString(), 0.0f};
    p.loopPick[1].resize(8);
    p.loopPick[1][7] = {b.toStdString(), 2.0f};
    play();
    runIntoBar(1, false);
    m.section.mcp.setProgression(p, "a test");
    EXPECT_FALSE(m.section.mcp.repickWanted(0));
    EXPECT_TRUE(m.section.mcp.repickWanted(1));
    m.host.answerDecodes(tone());
    ASSERT_FALSE(m.section.mcp.loopsDecoding(1));
    EXPECT_EQ(m.section.mcp.pickedLoops[a.toStdString()], m.book.samples[7])
        << "a loop a player holds is not decoded again";

    runIntoBar(2);
    m.section.poll();
    const int landed = m.engine.scenesLanded.load();
    m.section.mcp.chooseProgression(1, "a test");
    const std::int64_t handover = m.section.mcp.postedRepickBar;
    EXPECT_EQ(m.section.lastFollowBar, handover) << "the followers swap on the same bar";
    EXPECT_TRUE(logged("mcp: strip 8 re-picked to keys b 120bpm at PITCH 2, armed for bar " + juce::String(handover)));
    EXPECT_EQ(m.book.samplePaths[7], b) << "the strip shows the new loop at once";
    EXPECT_EQ(m.engine.players[7]->loopLengthBarsX100.get(), 0);
    const std::vector<jorv::Note> old = m.book.notes[5];
    const double beats = beatsOf(5);

    runTo(frameOfBar(handover) - 24000);
    m.section.poll();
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
    EXPECT_FALSE(m.section.mcp.repickWanted(1)) << "within 0.0001 semitone";
    m.section.mcp.chooseProgression(1, "again");
    EXPECT_EQ(count("re-picked to"), lines);
    m.engine.players[7]->pitchSemitones.set(2.001f);
    EXPECT_TRUE(m.section.mcp.repickWanted(1));
}

TEST_F(MasterProgressionTest, ARefusedRepickIsShownAndTriedAgainAtTheNextHandoverBar)
{
    MasterRig& m = open();
    const juce::String a = loopFile("keys a.wav"), b = loopFile("keys b.wav");
    player(7, kLoop, 5, 12, "C", "major", a.toStdString());
    auto p = progressionOf({{0}, {7}});
    p.loopPick = {std::vector<jorv::SessionData::Progression::LoopPick>(8), {}};
    p.loopPick[1].resize(8);
    p.loopPick[1][7] = {b.toStdString(), -3.0f};
    play();
    runIntoBar(1, false);
    m.section.mcp.setProgression(p, "a test");
    m.host.answerDecodes(tone());
    ASSERT_FALSE(m.section.mcp.loopsDecoding(1));

    // Three scene payloads wait: the ring is full.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(m.engine.postScene(jorv::repickPayload(m.host.captureProject(), {}, bar() + 1)));
    m.section.mcp.chooseProgression(1, "a test");
    EXPECT_TRUE(logged("mcp: the re-pick could not be posted (the scene ring was full)"));
    ASSERT_FALSE(m.host.warnings.empty());
    EXPECT_EQ(m.host.warnings.back(), juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again")));
    EXPECT_EQ(m.book.samplePaths[7], a) << "nothing changed";
    EXPECT_EQ(m.section.mcp.repickRetry, 1);

    runIntoBar(3);
    EXPECT_EQ(m.section.mcp.repickRetry, -1);
    EXPECT_TRUE(logged("mcp: strip 8 re-picked to keys b at PITCH -3, armed for bar "));
    runIntoBar(5);
    EXPECT_EQ(pitchOf(7), -3.0f);
    EXPECT_TRUE(logged("mcp: strip 8 landed by bar "));
}

} // namespace
} // namespace jorv::ui::test
