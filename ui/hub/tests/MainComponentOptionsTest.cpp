// The song options on the main window, its engine clocked by hand and the producer's writer
// replaced by one the tests answer: a CREATE's sheet sets up option 1 and one option per plan
// (ten at most) and builds 2, 3 and 4 one after the other; a written leader lands with its
// part, its progression (WRITTEN OVER first) and its cell parts, takes its strip from the
// leader itself whatever bank shows when the answer comes, goes back to waiting while the
// writer is busy, is planned again when the writer gives no part and is not after a service
// error; refused leaders say why (failed options planned again or dropped are the options'
// own decisions, tested in ui/create/tests); a heard library loop leads a chord-loop option
// (locked, with its walk) or a melodic one (fitted) once it is decoded; and a requested option lands on the hand-over bar with its
// strips, the followers re-rendered over its progression on the same bar, the rhythm half
// untouched, or at once while stopped, or waits for its samples and for an armed scene. Who
// changes: the option asked for again keeps the user's edits, an option the live players match
// posts nothing, the groove player never moves while a drum player that leads does. A landing
// the scene ring refuses leaves the song's cells to the option that plays; an option that
// empties a player's sample silences it in the engine; a request's files are decoded once each
// on the options pool, and files that will not decode end the request with one line.
#include "tests/support/MasterRig.h"

#include "app/Theme.h"
#include "jorv/engine/SessionApply.h"
#include "services/ai/BandRules.h"
#include "services/master/MasterRules.h"
#include "services/master/OptionRules.h"
#include "tests/support/AudioFixtures.h"
#include "services/ai/BandRules.h"
#include "ui/create/tests/BuildFixtures.h"
#include "ui/master/ChordScreen.h"
#include "ui/scenes/SceneActions.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using jorv::test::MasterRigTest;
using Plan = jorv::ui::AiProducer::LeaderPlan;
using Result = jorv::ui::AiProducer::SectionResult;
using jorv::library::Anchor;
namespace opt = jorv::ui::options;

using jorv::ui::test::FakeWriter;

Plan plan(Anchor anchor, int slot, const std::string& why = "a test")
{
    return jorv::ui::test::leaderPlan(anchor, slot, why);
}

// A part for strip `slot`: a rising line over `beats`.
Result part(int slot, double beats, int first = 0)
{
    Result r;
    auto& p = r.parts[static_cast<std::size_t>(slot)];
    for (double b = 0.0; b < beats; b += 2.0)
        p.notes.push_back({b, 1.0, first + static_cast<int>(b) % 12, 0.8f});
    p.lengthBeats = beats;
    return r;
}

class MainComponentOptionsTest : public MasterRigTest {
protected:
    FakeWriter* writer = nullptr;

    // The window with the band a CREATE left on bank A: a kit on strip 1, a bass on a one-shot,
    // the master chords and a synth melody following, drum loops on the other strips; the
    // producer's sheet in C major writes every strip's part.
    MainComponent& band()
    {
        MainComponent& m = open();
        auto w = std::make_unique<FakeWriter>();
        writer = w.get();
        m.create->options.leaderWriter = std::move(w);
        player(0, kKit, 0);
        player(1, kOneShot, 4);
        player(2, kSynth, 5);
        player(3, kSynth, 6);
        for (int p = 4; p < 8; ++p)
            player(p, kLoop, p - 4);
        m.book.notes[1] = {{0.0, 1.0, 0, 0.8f}, {2.0, 1.0, 7, 0.8f}, {4.0, 1.0, 5, 0.8f}, {6.0, 1.0, 7, 0.8f}};
        m.book.notes[2] = triads({0, 7, 9, 5}, true);
        m.book.notes[3] = {{0.0, 1.0, 12, 0.8f}, {1.0, 1.0, 14, 0.8f}, {2.0, 2.0, 16, 0.8f}};
        auto& s = m.create->build.sheet;
        s.recipe.target.root = "C";
        s.recipe.target.scale = "major";
        s.progression = {{0, "", 4, -1}, {7, "", 4, -1}, {9, "", 4, -1}, {5, "", 4, -1}};
        s.sectionOf = {0, 1, 2, 3, 0, 4, 4, 4};
        using jorv::ui::band::Role;
        s.role = {Role::drumKit, Role::bass, Role::chords, Role::mainMelody, Role::drumLoop, Role::arp, Role::fx,
            Role::ambient};
        m.masterSection->masterState.slot = 2;
        m.masterSection->masterState.anchor = 5;
        return m;
    }
    jorv::SessionData::Option& option(int i) { return main->create->options.slots[static_cast<std::size_t>(i)]; }
    std::vector<int> states() const
    {
        std::vector<int> out;
        for (const auto& o : main->create->options.slots)
            out.push_back(o.state);
        return out;
    }
};

TEST_F(MainComponentOptionsTest, ASheetsPlansBecomeOptionsBuiltOneAfterTheOther)
{
    struct Case {
        int plans;
        int anchor; // the master's
        int options;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {3, 0, 4, "options: option 1 (AS CREATED) is the CREATE itself, 2 model calls",
            "options: 4 -- option 1 plays; 2-4 build now, the rest on reaching them"},
        {1, 1, 2, "options: option 1 (CHORD LOOP) is the CREATE itself, 2 model calls",
            "options: 2 -- option 1 plays; 2-2 build now, the rest on reaching them"},
        {12, 5, 10, "options: option 1 (MIDI CHORD PART) is the CREATE itself, 2 model calls",
            "options: 10 -- option 1 plays; 2-4 build now, the rest on reaching them"},
    };
    for (const auto& c : cases) {
        MainComponent& m = band();
        m.masterSection->masterState.anchor = c.anchor;
        for (int k = 0; k < c.plans; ++k)
            m.create->build.sheet.options.push_back(plan(Anchor::mainMelody, 3, "plan " + std::to_string(k)));
        m.create->options.startOptions();
        ASSERT_EQ(static_cast<int>(m.create->options.slots.size()), c.options);
        EXPECT_TRUE(logged(c.first)) << c.first;
        EXPECT_TRUE(logged(c.second)) << c.second;
        EXPECT_EQ(option(0).state, 2);
        EXPECT_NE(option(0).session, nullptr);
        EXPECT_TRUE(option(0).session->options.slots.empty()) << "options never nest";
        EXPECT_EQ(option(0).why, "as CREATE landed it");
        EXPECT_EQ(option(0).calls, 2);
        EXPECT_EQ(option(1).state, 1) << "option 2 builds";
        for (int i = 2; i < c.options; ++i)
            EXPECT_EQ(option(i).state, 0) << "one build at a time";
        EXPECT_EQ(m.create->options.building, 1);
        ASSERT_EQ(writer->plans.size(), 1u);
        EXPECT_EQ(writer->plans[0].slot, 3);
        EXPECT_EQ(option(1).leader, 3);
        EXPECT_EQ(option(1).why, "plan 0");
        auto& screen = *m.masterBar->chordScreen;
        EXPECT_EQ(screen.optionCount, c.options);
        EXPECT_EQ(screen.option, 0);
        EXPECT_EQ(screen.optionName, juce::String(m.create->options.slots[0].name));
        ASSERT_EQ(static_cast<int>(screen.optionReady.size()), c.options);
        EXPECT_TRUE(screen.optionReady[0]);
        EXPECT_FALSE(screen.optionReady[1]);
        main.reset();
        jorv::ui::diag::file().deleteFile();
    }

    // A sheet without plans leaves no options, and the chord screen no option row.
    MainComponent& m = band();
    m.create->options.startOptions();
    EXPECT_TRUE(m.create->options.slots.empty());
    EXPECT_EQ(m.masterBar->chordScreen->optionCount, 0);
    EXPECT_EQ(m.masterBar->chordScreen->optionName, "");
}

TEST_F(MainComponentOptionsTest, AWrittenLeaderLandsItsPartAndTheNextStarts)
{
    MainComponent& m = band();
    m.create->build.sheet.options = {plan(Anchor::mainMelody, 3), plan(Anchor::bassMelody, 1), plan(Anchor::mainMelody, 5)};
    player(5, kSynth, 4); // a second bass
    m.create->build.sheet.role[5] = jorv::ui::band::Role::bass;
    m.create->build.rows = {0, -1, -1};
    m.sceneGrid = jorv::SceneGrid({"song"}, {"a", "b"});
    for (int col = 0; col < 2; ++col) {
        auto& cell = *m.sceneGrid.cellAt(0, col);
        cell.occupied = true;
        cell.session = m.project->captureProject();
    }
    m.create->options.startOptions();
    EXPECT_EQ(option(0).cells.size(), 2u * 4u) << "the melodic strips 2, 3, 4 and 6 of both cells";

    // The writer's part for strip 4 is 22 beats long: six bars.
    writer->answer(part(3, 22.0, 12));
    const auto& two = option(1);
    ASSERT_EQ(two.state, 2);
    ASSERT_NE(two.session, nullptr);
    const auto& leader = two.session->players[3];
    EXPECT_EQ(leader.notes.size(), 11u);
    EXPECT_EQ(leader.seqLengthBarsX100, 600);
    EXPECT_EQ(leader.writtenOver, m.sheetTrack());
    EXPECT_EQ(two.session->master.slot, 3);
    EXPECT_EQ(two.session->master.anchor, 4);
    EXPECT_EQ(two.session->master.written, m.sheetTrack());
    const auto& mcp = two.session->mcp;
    EXPECT_EQ(mcp.source, 2);
    ASSERT_FALSE(mcp.options.empty());
    EXPECT_LE(mcp.options.size(), 5u);
    EXPECT_EQ(mcp.options[0].name, "WRITTEN OVER");
    EXPECT_EQ(mcp.options[0].id, "sheet");
    EXPECT_EQ(mcp.options[0].fit, 1.0f);
    for (std::size_t k = 1; k < mcp.options.size(); ++k) {
        EXPECT_FALSE(jorv::ui::master::sameTrack(mcp.options[k].track, m.sheetTrack())) << k;
        EXPECT_EQ(mcp.options[k].track.key, m.sheetTrack().key);
    }
    EXPECT_EQ(two.calls, 1);
    int leaderParts = 0;
    for (const auto& c : two.cells)
        if (c.player == 3) {
            ++leaderParts;
            EXPECT_EQ(c.p.notes, leader.notes);
        }
    EXPECT_EQ(leaderParts, 2);
    EXPECT_TRUE(logged("options: option 2 built -- MELODY on strip 4: a written part of 11 notes, MCP "));
    EXPECT_TRUE(logged(" options, 1 model call"));
    EXPECT_EQ(m.create->options.building, 2) << "option 3 starts";
    ASSERT_EQ(writer->plans.size(), 2u);
    EXPECT_EQ(writer->plans[1].slot, 1);
    EXPECT_TRUE(m.masterBar->chordScreen->optionReady[1]);

    // The writer answered for another strip only: no part, planned again.
    writer->answer(part(5, 8.0));
    EXPECT_TRUE(logged("options: option 3 -- its writer gave no part, 1 model call"));
    EXPECT_TRUE(logged("options: option 3 re-planned -- SYNTH BASS on strip 6 instead of SYNTH BASS on strip 2"));
    EXPECT_EQ(option(2).state, 1) << "planned again, it is built again first";
    EXPECT_EQ(m.create->options.replanCounts[2], 1);

    // A service error fails the option and does not plan it again: every plan would cost
    // another call only to meet the same error.
    ASSERT_EQ(m.create->options.building, 2);
    Result refused;
    refused.error = "the service refused the key";
    writer->answer(refused);
    EXPECT_TRUE(logged("options: option 3 -- its writer gave no part: the service refused the key, 1 model call"));
    EXPECT_EQ(option(2).state, 3);
    EXPECT_EQ(m.create->options.replanCounts[2], 1) << "not planned again";
    EXPECT_EQ(count("options: option 3 re-planned -- "), 1);
    EXPECT_EQ(m.create->options.building, 3) << "option 4 goes on";

    // A busy writer puts the option back to waiting without a word.
    const int lines = count("options:");
    Result none;
    writer->isBusy = true;
    writer->answer(part(5, 8.0, 5)); // option 4's answer, strip 6: its part
    EXPECT_EQ(option(3).state, 2);
    EXPECT_EQ(m.create->options.building, -1);
    option(3).state = 0;
    m.create->options.buildOption(3);
    EXPECT_EQ(option(3).state, 0);
    EXPECT_EQ(m.create->options.building, -1);
    EXPECT_EQ(count("options:"), lines + 1) << "only option 4's built line";
}

// The leader's strip is the leader's own, whatever bank is on screen when the part comes back.
TEST_F(MainComponentOptionsTest, AWrittenLeadersStripIsTakenOnceFromTheLeader)
{
    MainComponent& m = band();
    m.bindBank(1);
    player(11, kSynth, 6);
    m.create->build.sheet.options = {plan(Anchor::mainMelody, 3)};
    m.create->options.startOptions();
    ASSERT_EQ(option(1).leader, 11) << "bank B's strip 4";
    ASSERT_EQ(writer->plans.size(), 1u);
    EXPECT_EQ(writer->plans[0].slot, 3);
    m.bindBank(0);
    writer->answer(part(3, 8.0, 2));
    EXPECT_EQ(option(1).state, 2) << "bank A shows now; the part of strip 4 still leads player 12";
    EXPECT_EQ(option(1).session->players[11].notes.size(), 4u);
    EXPECT_TRUE(logged("options: option 2 built -- MELODY on strip 12: "));
}

TEST_F(MainComponentOptionsTest, RefusedLeadersSayWhyAndArePlannedAgain)
{
    struct Case {
        const char* what;
        std::function<void(MainComponent&)> setUp;
        const char* line;
    };
    const Case cases[] = {
        {"no strip", [](MainComponent& m) { m.create->build.sheet.options = {plan(Anchor::mainMelody, -1)}; },
            "options: option 2 (MELODY on strip 0) could not be built -- no strip to lead on"},
        {"reopened",
            [](MainComponent& m) {
                m.create->build.sheet.options = {plan(Anchor::mainMelody, 3)};
                m.create->build.sheet.sectionOf.fill(-1);
            },
            "options: option 2 (MELODY on strip 4) could not be built -- a written leader is built by the producer of a "
            "CREATE; reopened, it waits for the next one"},
        {"loop plays itself",
            [this](MainComponent& m) {
                player(2, kLoop, 5, 13, "C", "major", "/lib/chords loop.wav", 120);
                m.create->build.sheet.options = {plan(Anchor::chordProgression, 2)};
            },
            "options: option 2 (MIDI CHORD PART on strip 3) could not be built -- strip 3 holds a loop that plays "
            "itself"},
    };
    for (const auto& c : cases) {
        MainComponent& m = band();
        c.setUp(m);
        m.create->options.startOptions();
        EXPECT_TRUE(logged(c.line)) << c.what;
        EXPECT_TRUE(logged("options: option 2 re-planned -- ") || logged("options: option 2 dropped -- ")) << c.what;
        main.reset();
        jorv::ui::diag::file().deleteFile();
    }

    // A loop strip that follows its roll, or holds no sample, takes a written part.
    MainComponent& m = band();
    player(2, kLoop, 5);
    m.create->build.sheet.options = {plan(Anchor::chordProgression, 2)};
    m.create->options.startOptions();
    EXPECT_EQ(option(1).state, 1);
    EXPECT_EQ(writer->plans.size(), 1u);
}

TEST_F(MainComponentOptionsTest, AHeardLibraryLoopLeadsALoopOption)
{
    MainComponent& m = band();
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    std::map<std::string, jorv::harmony::Hearing> heard;
    const auto loop = [&](const char* name, std::vector<int> roots, bool chords) {
        const juce::File file = home.getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(220.0, 2.0)));
        const std::string path = file.getFullPathName().toStdString();
        jorv::library::SampleTags row;
        row.path = path;
        row.kind.set(jorv::library::Kind::Loop, 1.0f, jorv::library::Source::User);
        row.instrument.set(chords ? 13 : 14, 1.0f, jorv::library::Source::User);
        row.root.set("C", 1.0f, jorv::library::Source::User);
        row.scale.set("major", 1.0f, jorv::library::Source::User);
        row.bpm.set(120, 1.0f, jorv::library::Source::User);
        m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
        std::vector<jorv::Note> notes = chords ? triads(roots) : std::vector<jorv::Note> {};
        if (!chords)
            for (std::size_t k = 0; k < roots.size(); ++k)
                notes.push_back({static_cast<double>(k), 1.0, roots[k], 0.8f});
        jorv::harmony::Hearing h = hearingOf(notes);
        h.voicing = chords ? 2 : 1;
        heard[path] = h;
        return path;
    };
    const std::string a = loop("chords a.wav", {0, 7, 9, 5}, true);
    const std::string b = loop("chords b.wav", {9, 5, 0, 7}, true);
    const std::string line = loop("line.wav", {0, 2, 4, 5, 7, 9, 11, 12}, false);
    m.create->options.hearingLookup = [&heard](const std::string& path) -> std::optional<jorv::harmony::Hearing> {
        const auto it = heard.find(path);
        return it != heard.end() ? std::optional<jorv::harmony::Hearing>(it->second) : std::nullopt;
    };
    player(2, kSynth, 5, 13);
    m.book.instrument[2] = 13;
    player(3, kSynth, 6, 14);
    m.book.instrument[3] = 14;
    m.create->build.sheet.options = {plan(Anchor::polyLoop, 2), plan(Anchor::monoLoop, 3)};
    m.create->options.startOptions();

    // The chord loop: built once its loop is decoded on the options pool.
    EXPECT_EQ(option(1).state, 1);
    EXPECT_TRUE(writer->plans.empty()) << "no model call";
    ASSERT_TRUE(pumpUntil([&] { return option(1).state != 1; }));
    ASSERT_EQ(option(1).state, 2) << log();
    const auto& s = *option(1).session;
    const std::string pick = option(1).pickPath;
    EXPECT_TRUE(pick == a || pick == b);
    EXPECT_EQ(s.players[2].samplePath, pick);
    EXPECT_EQ(s.players[2].playMode, 0);
    EXPECT_EQ(s.players[2].loopLengthBarsX100, 400) << "four bars of chords";
    EXPECT_EQ(s.master.slot, 2);
    EXPECT_EQ(s.master.anchor, 1);
    EXPECT_EQ(s.mcp.source, 1);
    ASSERT_EQ(s.mcp.options.size(), 2u) << "its own chords, then the walk's other loop";
    EXPECT_EQ(s.mcp.options[0].id, pick);
    EXPECT_EQ(s.mcp.options[0].why, "its own chords");
    ASSERT_EQ(s.mcp.loopPick.size(), 2u);
    EXPECT_EQ(s.mcp.loopPick[0].size(), 3u);
    EXPECT_EQ(s.mcp.loopPick[0][2].path, pick);
    EXPECT_EQ(s.mcp.loopPick[1][2].path, pick == a ? b : a);
    EXPECT_NE(m.create->options.loops.count(pick), 0u);
    EXPECT_TRUE(logged("options: option 2 built -- CHORD LOOP on strip 3: chords "));
    EXPECT_TRUE(logged(", MCP locked (2), 0 model calls"));

    // The melodic loop: its line gets progressions fitted under it.
    ASSERT_TRUE(pumpUntil([&] { return option(2).state != 1 && option(2).state != 0; }));
    ASSERT_EQ(option(2).state, 2) << log();
    EXPECT_EQ(option(2).pickPath, line);
    EXPECT_EQ(option(2).session->mcp.source, 2);
    EXPECT_TRUE(option(2).session->mcp.loopPick.empty());
    EXPECT_TRUE(logged("options: option 3 built -- MELODIC LOOP on strip 4: line, MCP fitted ("));

    // A loop that does not decode fails the option.
    const juce::File broken = home.getChildFile("broken.wav");
    broken.replaceWithText("not audio");
    heard[broken.getFullPathName().toStdString()] = heard[a];
    jorv::library::SampleTags row = *m.tagLibrary.store.find(a);
    row.path = broken.getFullPathName().toStdString();
    m.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    m.create->build.sheet.options = {plan(Anchor::polyLoop, 2)};
    m.create->build.sheet.options[0].pick = row.path;
    m.create->options.startOptions();
    ASSERT_TRUE(pumpUntil([&] { return option(1).state != 1; }));
    EXPECT_EQ(option(1).state, 3);
    EXPECT_TRUE(logged("options: option 2 -- its loop would not decode"));
}

class MainComponentOptionLandingTest : public MainComponentOptionsTest {
protected:
    // Option 2 built: a written melody of its own on player 4 (strip 4) over the sheet's
    // chords, the bass following the progression it brings.
    MainComponent& twoOptions()
    {
        MainComponent& m = band();
        m.masterSection->mcp.setProgression(m.progressionFromSheet(m.create->build.sheet), "the sheet");
        m.create->build.sheet.options = {plan(Anchor::mainMelody, 3)};
        m.create->options.startOptions();
        Result r = part(3, 8.0, 19);
        writer->answer(r);
        EXPECT_EQ(option(1).state, 2);
        return m;
    }
    std::int64_t frameOfBar(std::int64_t b) const { return rig.transport.frameAtBar(b); }
};

TEST_F(MainComponentOptionLandingTest, AnOptionLandsOnTheHandoverBarWithItsParts)
{
    MainComponent& m = twoOptions();
    const std::vector<jorv::Note> melody = option(1).session->players[3].notes;
    const std::vector<jorv::Note> before = m.book.notes[3];
    for (int p : {1, 2, 3})
        m.engine.players[static_cast<std::size_t>(p)]->launchCommand.store(1);
    play();
    runIntoBar(2);
    const int landed = m.engine.scenesLanded.load();
    const std::int64_t handover = jorv::handoverBar(rig.transport, rig.transport.position.load());
    ASSERT_GE(handover, 3);
    m.create->options.requestOption(1);
    EXPECT_EQ(m.create->options.current, 1);
    EXPECT_EQ(m.masterSection->masterState.slot, 3) << "the option's master leads";
    EXPECT_EQ(m.masterSection->mcp.progression, option(1).session->mcp);
    EXPECT_TRUE(logged("options: option 2 of 2 (MELODY) lands on bar " + juce::String(handover)
        + " -- 1 melodic strips change, the rhythm half keeps running (strips 1), MCP 1/"));
    EXPECT_EQ(m.masterBar->statusText, juce::String(juce::CharPointer_UTF8("OPTION 2 \xc2\xb7 MELODY")));
    EXPECT_EQ(option(0).state, 2);
    EXPECT_EQ(option(0).session->players[3].notes, before) << "option 1 keeps the part it was left with";
    EXPECT_EQ(m.masterBar->chordScreen->option, 1);

    // Up to the bar the old melody plays, from it the option's; the bass swaps on the same bar.
    runTo(frameOfBar(handover) - 24000);
    m.masterSection->poll();
    EXPECT_EQ(m.book.notes[3], before) << "the roll swaps on the bar";
    EXPECT_EQ(m.engine.scenesLanded.load(), landed);
    runIntoBar(handover + 1);
    m.masterSection->poll();
    EXPECT_EQ(m.engine.scenesLanded.load(), landed + 1);
    EXPECT_EQ(m.book.notes[3], melody);
    const auto heardBefore = heard(3, frameOfBar(handover - 1), frameOfBar(handover), 8.0);
    const auto heardAfter = heard(3, frameOfBar(handover), frameOfBar(handover + 1), 8.0);
    ASSERT_FALSE(heardAfter.empty());
    const auto among = [](const std::vector<jorv::Note>& notes, int semi) {
        return std::any_of(notes.begin(), notes.end(), [semi](const jorv::Note& n) { return n.semi == semi; });
    };
    for (const auto& h : heardAfter)
        EXPECT_TRUE(among(melody, h.second)) << "beat " << h.first << " note " << h.second;
    for (const auto& h : heardBefore)
        EXPECT_TRUE(among(before, h.second)) << "beat " << h.first << " note " << h.second;

    // The old master's chords follow the option's progression from the same bar.
    EXPECT_TRUE(logged("follow: player 3 rendered over the MCP's 4 chords, 16.0 beats, 12 notes on bar "
        + juce::String(handover)));
    const auto chordsAfter = heard(2, frameOfBar(handover), frameOfBar(handover + 1), 16.0);
    ASSERT_FALSE(chordsAfter.empty());
    for (const auto& h : chordsAfter)
        EXPECT_TRUE(among(m.book.notes[2], h.second)) << "beat " << h.first << " note " << h.second;
}

TEST_F(MainComponentOptionLandingTest, StoppedItLandsAtOnceAndRequestsWaitWhenTheyMust)
{
    MainComponent& m = twoOptions();
    m.create->options.requestOption(5);
    m.create->options.requestOption(-1);
    EXPECT_FALSE(logged("options: option 6")) << "an index outside the options is ignored";

    // Not built yet: refused.
    option(1).state = 0;
    option(1).session = nullptr;
    m.create->options.building = 0;
    m.create->options.requestOption(1);
    EXPECT_TRUE(logged("options: option 2 is not built yet"));
    EXPECT_EQ(m.create->options.requested, -1);

    // Built again; a scene armed outside song mode holds the request until it lands.
    m.create->options.building = -1;
    m.create->options.buildOption(1);
    writer->answer(part(3, 8.0, 19));
    ASSERT_EQ(option(1).state, 2);
    auto payload = jorv::optionPayload(m.project->captureProject(), {}, 4);
    ASSERT_TRUE(m.engine.postScene(std::move(payload)));
    m.create->options.requestOption(1);
    EXPECT_TRUE(logged("options: option 2 waits for the armed scene"));
    EXPECT_EQ(m.create->options.requested, 1);
    EXPECT_EQ(m.create->options.current, 0);
    block(); // stopped: the scene lands at once
    EXPECT_FALSE(m.engine.scenePending());
    m.ticks.slowPolls = 6;
    m.tickChordScreen(); // every sixth poll asks again
    EXPECT_EQ(m.create->options.current, 1);
    EXPECT_EQ(m.create->options.requested, -1);
    const std::int64_t bar = m.transport.barAt(m.transport.position.load());
    EXPECT_TRUE(logged("lands on bar " + juce::String(bar) + " -- "));
    EXPECT_EQ(m.book.notes[3], option(1).session->players[3].notes) << "stopped: the roll swaps at once";

    // Back to option 1: its samples must be decoded first.
    const juce::File file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("lead.wav");
    ASSERT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(330.0, 1.0)));
    auto older = std::make_shared<jorv::SessionData>(*option(0).session);
    older->players[4].samplePath = file.getFullPathName().toStdString();
    option(0).session = older;
    m.create->options.requestOption(0);
    EXPECT_TRUE(logged("options: option 1 waits for 1 sample(s) to decode"));
    EXPECT_EQ(m.create->options.requested, 0);
    ASSERT_TRUE(pumpUntil([&] { return m.create->options.loops.count(file.getFullPathName().toStdString()) > 0; }));
    block(); // the landing's payload is taken up
    m.create->options.requestOption(m.create->options.requested);
    EXPECT_EQ(m.create->options.current, 0);
    block();

    // With the song running and its next step armed, an option rides that section instead.
    m.create->build.rows = {0, -1, -1};
    m.scenes->songRow = 0;
    m.scenes->songNextStep = 0;
    m.scenes->armedBar = 9;
    ASSERT_TRUE(m.engine.postScene(jorv::optionPayload(m.project->captureProject(), {}, 9)));
    const int landings = count(" lands on bar ");
    m.create->options.requestOption(1);
    EXPECT_EQ(m.create->options.current, 1);
    EXPECT_EQ(m.masterSection->masterState.slot, 3);
    EXPECT_TRUE(logged("options: option 2 rides the song's next section, armed for bar 9 -- "));
    EXPECT_EQ(count(" lands on bar "), landings) << "no strips are posted";
}

// Playing, an option asked for less than 0.2 s before a bar line lands one bar later, its roll
// swapping on that bar; the landing keeps only its neighbours' samples decoded.
TEST_F(MainComponentOptionLandingTest, LateInABarItLandsABarLater)
{
    struct Case {
        std::int64_t before; // frames left before the next bar line when it is asked for
        int later; // bars after that line it lands on
    };
    for (const Case c : {Case {19200, 0}, Case {4608, 1}}) {
        SCOPED_TRACE(c.before);
        MainComponent& m = twoOptions();
        const std::vector<jorv::Note> before = m.book.notes[3];
        const std::vector<jorv::Note> melody = option(1).session->players[3].notes;
        m.create->options.loops["/lib/old.wav"] = tone();
        play();
        const std::int64_t next = bar() + 2;
        runTo(frameOfBar(next) - c.before);
        ASSERT_EQ(bar(), next - 1);
        m.create->options.requestOption(1);
        const std::int64_t lands = next + c.later;
        EXPECT_TRUE(logged("options: option 2 of 2 (MELODY) lands on bar " + juce::String(lands) + " -- ")) << log();
        EXPECT_EQ(m.create->options.loops.count("/lib/old.wav"), 0u) << "not a sample of options 1 or 2";
        runTo(frameOfBar(lands) - 512);
        m.masterSection->poll();
        EXPECT_EQ(m.book.notes[3], before);
        runIntoBar(lands + 1);
        EXPECT_EQ(m.book.notes[3], melody);
        main.reset();
        jorv::ui::diag::file().deleteFile();
    }
}

// A landing the scene ring refuses writes nothing of the option into the song: the song's cells
// keep the playing option's parts, so the option left by a later landing keeps them as its own.
TEST_F(MainComponentOptionLandingTest, ARefusedPostLeavesTheSongToThePlayingOption)
{
    MainComponent& m = band();
    m.masterSection->mcp.setProgression(m.progressionFromSheet(m.create->build.sheet), "the sheet");
    m.create->build.rows = {0, -1, -1};
    m.sceneGrid = jorv::SceneGrid({"song"}, {"a", "b"});
    for (int col = 0; col < 2; ++col) {
        auto& cell = *m.sceneGrid.cellAt(0, col);
        cell.occupied = true;
        cell.session = m.project->captureProject();
    }
    m.create->build.sheet.options = {plan(Anchor::mainMelody, 3)};
    m.create->options.startOptions();
    writer->answer(part(3, 8.0, 19));
    ASSERT_EQ(option(1).state, 2);
    const auto song = [&m] {
        std::vector<std::vector<jorv::Note>> out;
        for (int col = 0; col < 2; ++col)
            out.push_back(m.sceneGrid.cellAt(0, col)->session.players[3].notes);
        return out;
    };
    const auto asCreated = song();

    int waiting = 0;
    while (m.engine.postScene(jorv::optionPayload(m.project->captureProject(), {}, 40)))
        ++waiting;
    ASSERT_EQ(waiting, 3) << "the ring is full";
    m.create->options.landOption(1);
    EXPECT_TRUE(logged("options: option 2 could not be posted (the scene ring was full)"));
    EXPECT_EQ(m.create->options.current, 0);
    EXPECT_EQ(song(), asCreated) << "the song keeps the parts of the option that plays";

    // Stopped, the waiting payloads land at the next block; then option 2 lands with its parts.
    block();
    m.drainSceneRetirement();
    ASSERT_FALSE(m.engine.scenePending());
    m.create->options.requestOption(1);
    ASSERT_EQ(m.create->options.current, 1);
    EXPECT_EQ(song()[0], option(1).session->players[3].notes);
    block();
    m.drainSceneRetirement();

    // Back to option 1: it was left with the song as created, and brings it back.
    m.create->options.requestOption(0);
    ASSERT_EQ(m.create->options.current, 0);
    EXPECT_EQ(song(), asCreated);
}

// An option whose player holds no sample where the live player holds one hands the engine the
// silent sample: an empty sample in the payload would leave the old sound in the voice.
TEST_F(MainComponentOptionLandingTest, AnOptionThatEmptiesAPlayersSampleSilencesItInTheEngine)
{
    MainComponent& m = twoOptions();
    ASSERT_TRUE(option(1).session->players[5].samplePath.empty());
    player(5, kLoop, 6, -1, {}, {}, "/lib/arp.wav"); // a melodic loop the option does not have
    const auto arp = m.book.samples[5];
    ASSERT_TRUE(m.engine.players[5]->samples.push(arp));
    block();
    const auto& voice = m.engine.channels[5]->voice;
    ASSERT_EQ(voice.sample, arp);

    m.create->options.requestOption(1);
    ASSERT_EQ(m.create->options.current, 1);
    EXPECT_TRUE(logged("options: option 2 of 2 (MELODY) lands on bar 0 -- 2 melodic strips change"));
    EXPECT_TRUE(m.book.samplePaths[5].isEmpty());
    EXPECT_EQ(m.book.samples[5], nullptr);
    for (int k = 0; k < 4; ++k)
        block();
    EXPECT_EQ(voice.sample, jorv::ui::ProjectLife::silentSample()) << "the arp must not be left in the engine";
    EXPECT_EQ(voice.pendingSample, nullptr);
}

// A request's samples are decoded on the options pool one job per file, however often the
// request is repeated and however many players share the file. Once every file still missing
// has failed, the request ends with one log line and an amber prompt; asked for afresh, the
// files are tried again.
TEST_F(MainComponentOptionLandingTest, UndecodableSamplesAreTriedOncePerFileOnThePoolAndEndTheRequest)
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File good = home.getChildFile("good.wav");
    const juce::File broken = home.getChildFile("broken.wav");
    ASSERT_TRUE(jorv::test::writeWav(good.getFullPathName().toStdString(), jorv::test::sine(330.0, 1.0)));
    ASSERT_TRUE(broken.replaceWithText("not audio"));
    struct Case {
        const char* what;
        std::vector<juce::File> files; // on players 5, 6, ...
        int jobs; // decode jobs posted
        const char* line;
    };
    const Case cases[] = {
        {"two players share a broken file", {broken, broken}, 1,
            "options: option 2 is not landed -- 2 sample(s) would not decode: broken"},
        {"one file decodes, one does not", {good, broken}, 2,
            "options: option 2 is not landed -- 1 sample(s) would not decode: broken"},
        {"a file that is gone", {home.getChildFile("gone.wav")}, 1,
            "options: option 2 is not landed -- 1 sample(s) would not decode: gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainComponent& m = twoOptions();
        auto changed = std::make_shared<jorv::SessionData>(*option(1).session);
        for (std::size_t k = 0; k < c.files.size(); ++k) {
            player(5 + static_cast<int>(k), kLoop, 6); // melodic, holding nothing yet
            changed->players[5 + k].samplePath = c.files[k].getFullPathName().toStdString();
        }
        option(1).session = changed;

        // The pool's one thread is held, so every job posted is still there to count.
        juce::WaitableEvent gate;
        m.optionsPool.addJob([&gate] { gate.wait(20000); });
        for (int retry = 0; retry < 3; ++retry)
            m.create->options.requestOption(1);
        EXPECT_EQ(m.optionsPool.jobCount(), 1 + c.jobs);
        EXPECT_EQ(count("options: option 2 waits for " + juce::String(static_cast<int>(c.files.size()))
                      + " sample(s) to decode"),
            3);
        EXPECT_EQ(m.create->options.requested, 1);
        gate.signal();
        ASSERT_TRUE(pumpUntil([&] { return m.create->options.decoding.empty(); }));

        m.ticks.slowPolls = 6;
        m.tickChordScreen(); // the retry finds nothing left to wait for
        EXPECT_EQ(m.create->options.requested, -1);
        EXPECT_EQ(m.create->options.current, 0);
        EXPECT_EQ(count(c.line), 1) << log();
        EXPECT_EQ(m.masterBar->statusColour, theme::amber);
        EXPECT_TRUE(m.masterBar->statusText.startsWith("OPTION 2 "));
        m.ticks.slowPolls = 12;
        m.tickChordScreen();
        m.create->options.requestOption(-1);
        EXPECT_EQ(count(c.line), 1) << "said once";
        EXPECT_EQ(m.optionsPool.jobCount(), 0);

        if (&c != &cases[1]) {
            main.reset();
            jorv::ui::diag::file().deleteFile();
            continue;
        }
        // The file is mended and asked for again: it decodes and the option lands.
        ASSERT_TRUE(jorv::test::writeWav(broken.getFullPathName().toStdString(), jorv::test::sine(440.0, 1.0)));
        m.create->options.requestOption(1);
        EXPECT_EQ(count("options: option 2 waits for 1 sample(s) to decode"), 1);
        ASSERT_TRUE(pumpUntil([&] { return m.create->options.decoding.empty(); }));
        m.create->options.requestOption(m.create->options.requested);
        EXPECT_EQ(m.create->options.current, 1);
        EXPECT_EQ(m.book.samplePaths[6], broken.getFullPathName());
        main.reset();
        jorv::ui::diag::file().deleteFile();
        ASSERT_TRUE(broken.replaceWithText("not audio"));
    }
}

// Who changes when an option lands: the option that plays, asked for again, keeps the user's
// edits and changes no strip; an option the live players already match posts nothing and still
// brings its master; a drum loop on the groove player never changes, even as the option's
// master, while a drum player that leads the option does.
TEST_F(MainComponentOptionLandingTest, WhoChangesWhenAnOptionLands)
{
    {
        MainComponent& m = twoOptions();
        const std::vector<jorv::Note> edited {{0.0, 2.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}};
        m.book.notes[1] = edited;
        m.create->options.requestOption(0);
        EXPECT_EQ(m.create->options.current, 0);
        EXPECT_TRUE(logged("options: option 1 of 2 (MIDI CHORD PART) lands on bar 0 -- 0 melodic strips change"))
            << log();
        EXPECT_FALSE(m.engine.scenePending()) << "nothing to post";
        EXPECT_EQ(m.book.notes[1], edited);
        EXPECT_EQ(option(0).session->players[1].notes, edited) << "option 1 keeps what the user left it with";

        // Option 2 made of the live players, with a master of its own.
        auto same = std::make_shared<jorv::SessionData>(m.project->captureProject());
        same->options = {};
        same->master = option(1).session->master;
        same->mcp = option(1).session->mcp;
        option(1).session = same;
        m.create->options.requestOption(1);
        EXPECT_EQ(m.create->options.current, 1);
        EXPECT_TRUE(logged("options: option 2 of 2 (MELODY) lands on bar 0 -- 0 melodic strips change"));
        EXPECT_FALSE(m.engine.scenePending());
        EXPECT_EQ(m.masterSection->masterState.slot, 3);
        EXPECT_EQ(m.masterSection->mcp.progression, same->mcp);
        main.reset();
        jorv::ui::diag::file().deleteFile();
    }

    struct Case {
        int master;
        const char* drums; // player 5's path after the landing
        const char* perc; // player 6's
    };
    const Case cases[] = {
        {4, "/lib/drums a.wav", "/lib/perc a.wav"}, // the groove player leads: nothing moves
        {5, "/lib/drums a.wav", "/lib/perc b.wav"}, // a drum player leads: it moves
        {3, "/lib/drums a.wav", "/lib/perc a.wav"}, // a melodic leader: the drums stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master);
        MainComponent& m = twoOptions();
        player(4, kLoop, 3, 9, {}, {}, "/lib/drums a.wav");
        player(5, kLoop, 1, 4, {}, {}, "/lib/perc a.wav");
        m.create->build.groovePlayer = 4;
        auto changed = std::make_shared<jorv::SessionData>(*option(1).session);
        changed->players[4].samplePath = "/lib/drums b.wav";
        changed->players[5].samplePath = "/lib/perc b.wav";
        changed->master.slot = c.master;
        option(1).session = changed;
        m.create->options.loops["/lib/drums b.wav"] = tone();
        m.create->options.loops["/lib/perc b.wav"] = tone();
        m.create->options.requestOption(1);
        ASSERT_EQ(m.create->options.current, 1);
        EXPECT_EQ(m.book.samplePaths[4], c.drums);
        EXPECT_EQ(m.book.samplePaths[5], c.perc);
        main.reset();
        jorv::ui::diag::file().deleteFile();
    }
}

TEST_F(MainComponentOptionsTest, AnOpenedProjectsOptionsGetTheirPlansBack)
{
    MainComponent& m = band();
    jorv::SessionData::Options saved;
    saved.current = 1;
    saved.slots.resize(3);
    saved.slots[1].anchor = 4;
    saved.slots[1].leader = 11;
    saved.slots[1].why = "a brighter top";
    saved.slots[2].anchor = 2;
    saved.slots[2].leader = -1;
    saved.slots[2].pickPath = "/lib/line.wav";
    m.create->options.building = 2;
    m.create->options.requested = 1;
    m.create->options.restoreOptions(saved);
    ASSERT_EQ(m.create->options.plans.size(), 3u);
    EXPECT_EQ(m.create->options.plans[1].anchor, Anchor::mainMelody);
    EXPECT_EQ(m.create->options.plans[1].slot, 3) << "leader 11 is strip 4 of its bank";
    EXPECT_EQ(m.create->options.plans[1].why, "a brighter top");
    EXPECT_EQ(m.create->options.plans[2].slot, -1);
    EXPECT_EQ(m.create->options.plans[2].pick, "/lib/line.wav");
    EXPECT_EQ(m.create->options.current, 1);
    EXPECT_EQ(m.create->options.building, -1) << "nothing builds after an open";
    EXPECT_EQ(m.create->options.requested, -1);
}

} // namespace
