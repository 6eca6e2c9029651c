// The song options' plain rules: names by anchor; which waiting option is built next (2, 3
// and 4 at once, later ones once the nearest earlier live option plays, failed ones stepped
// over); an option's cell parts for a new leader (a written part or a loop, the old loop
// master silenced but never the leader); the anchors a failed option is tried with; what a
// strip may lead; part lengths in whole bars; an option moving a player by counts only; the
// renumbering after a drop (the option asked for moves with the playing one); and the samples
// a landing keeps.
#include "services/master/OptionRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::ui::options {
namespace {

using Part = SessionData::Option::CellPart;

TEST(OptionRules, NamesAndTheNextOptionToBuild)
{
    // The list is indexed by anchor. Its first and last entries, 0 and 6, lie just outside the
    // range 1-5 and check the fallback on both sides.
    const char* names[] = {"AS CREATED", "CHORD LOOP", "MELODIC LOOP", "SYNTH BASS", "MELODY", "MIDI CHORD PART",
        "AS CREATED"};
    for (int a = 0; a <= 6; ++a)
        EXPECT_STREQ(optionName(a), names[a]) << a;

    struct Case {
        std::vector<int> states;
        int current;
        int next;
    };
    // States and results count from zero while options count from one, so index 3 is option 4, and
    // indexes 1 to 3 may be built at once. In {2, 2, 2, 3, 0, 0} index 4 looks back past the
    // failed 3 to index 2: with current 1 nothing is built, with current 2 index 4 is next.
    const Case cases[] = {
        {{2}, 0, -1}, // one option: nothing to build
        {{2, 0, 0, 0}, 0, 1},
        {{2, 2, 0, 0}, 0, 2},
        {{2, 1, 0, 0}, 0, 2}, // the caller waits while one builds
        {{2, 2, 2, 2, 0}, 0, -1}, // option 5 waits for option 4 to play
        {{2, 2, 2, 2, 0}, 3, 4},
        {{2, 2, 2, 3, 0, 0}, 1, -1},
        {{2, 2, 2, 3, 0, 0}, 2, 4}, // option 4 failed: option 3 playing is enough
        {{2, 2, 2, 3, 2, 0}, 3, -1},
        {{2, 2, 2, 3, 2, 0}, 4, 5},
        {{2, 3, 3, 3, 0}, 0, 4}, // every earlier option failed
        {{2, 3, 0}, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextToBuild(c.states, c.current), c.next) << ::testing::PrintToString(c.states) << " @" << c.current;
}

TEST(OptionRules, SongForALeader)
{
    // The loop's values differ from those in the cells below, so a field that was not copied would
    // show.
    SessionData::Player loop;
    loop.samplePath = "/lib/keys.wav";
    loop.playMode = 0;
    loop.sampleBpm = 96.0f;
    loop.pitchSemitones = 2.0f;
    loop.pitchMode = false;
    loop.markerE = 0.5f;
    loop.loopLengthBarsX100 = 200;
    loop.loopSeat = 1;

    SessionData::Player written;
    written.notes = {{0.0, 1.0, 4, 0.8f}};
    written.roles.notes.resize(1);
    written.strum = true;
    written.seqLengthBarsX100 = 300;
    written.writtenOver.length = 16.0;

    // The old part holds two notes, two degree notes and a chord length of 8, so both leftovers
    // and replacements can be seen in the results.
    Part leaderPart;
    leaderPart.player = 5;
    leaderPart.p.samplePath = "/old/lead.wav";
    leaderPart.p.notes = {{0.0, 2.0, 0, 0.8f}, {2.0, 2.0, 2, 0.8f}};
    leaderPart.p.roles.notes.resize(2);
    leaderPart.p.writtenOver.length = 8.0;
    leaderPart.p.volume = 0.5f;
    Part oldMaster;
    oldMaster.player = 2;
    oldMaster.p.samplePath = "/old/master.wav";
    Part other;
    other.player = 6;
    other.p.samplePath = "/keep.wav";
    // The leader stands in the list twice, at 0 and 3, because a song can give one player several
    // parts and all of them must take the new record.
    const std::vector<Part> cells {leaderPart, oldMaster, other, leaderPart};

    const auto asLoop = songFor(cells, 5, loop, 2, true, false);
    for (const std::size_t k : {0u, 3u}) {
        const auto& p = asLoop[k].p;
        EXPECT_EQ(p.samplePath, "/lib/keys.wav");
        EXPECT_FLOAT_EQ(p.pitchSemitones, 2.0f);
        EXPECT_EQ(p.loopLengthBarsX100, 200);
        EXPECT_FLOAT_EQ(p.markerE, 0.5f);
        // Notes, degree part and the chords behind them go together; any one left over would
        // describe a part the loop has replaced. The chord track returns to its empty state, with
        // length 0 and tonic -1.
        EXPECT_TRUE(p.notes.empty());
        EXPECT_TRUE(p.roles.notes.empty());
        EXPECT_EQ(p.writtenOver.length, 0.0);
        EXPECT_EQ(p.writtenOver.key.tonic, -1);
        EXPECT_FLOAT_EQ(p.volume, 0.5f) << "a field the loop does not carry stays";
    }
    EXPECT_TRUE(asLoop[1].p.samplePath.empty()) << "the old loop master falls silent";
    EXPECT_EQ(asLoop[2].p.samplePath, "/keep.wav");

    // Here silenceOther is false, so the old master's sample has to survive.
    const auto asWritten = songFor(cells, 5, written, 2, false, true);
    EXPECT_EQ(asWritten[0].p.notes, written.notes);
    EXPECT_EQ(asWritten[0].p.roles.notes.size(), 1u);
    EXPECT_TRUE(asWritten[0].p.strum);
    EXPECT_EQ(asWritten[0].p.seqLengthBarsX100, 300);
    EXPECT_EQ(asWritten[0].p.writtenOver.length, 16.0);
    EXPECT_EQ(asWritten[0].p.samplePath, "/old/lead.wav") << "a written leader keeps its sound";
    EXPECT_EQ(asWritten[1].p.samplePath, "/old/master.wav");

    // Leader and silenced player are both 5, so the two rules meet on the same part and the
    // leader's must win.
    const auto self = songFor(cells, 5, loop, 5, true, false);
    EXPECT_EQ(self[0].p.samplePath, "/lib/keys.wav") << "the leader itself is never silenced";
}

TEST(OptionRules, ReplanOrderAndWhatAStripMayLead)
{
    // The list is the failed option's own anchor, then the unused ones in rising order, then the
    // fixed tail 2, 1, 4, 3, 5. Repeats are kept: with 1, 2 and 3 in use it reads 1, then 4 and 5,
    // then the tail, which names 1, 4 and 5 again.
    EXPECT_EQ(replanAnchors(4, {4}), (std::vector<int> {4, 1, 2, 3, 5, 2, 1, 4, 3, 5}));
    EXPECT_EQ(replanAnchors(1, {1, 2, 3}), (std::vector<int> {1, 4, 5, 2, 1, 4, 3, 5}));

    struct Kind {
        int family;
        int kind;
    };
    // Values outside the known families, such as 9 and -1, fall to kind 2 and are not refused.
    for (const Kind k : {Kind {4, 0}, Kind {5, 1}, Kind {6, 2}, Kind {7, 2}, Kind {0, 2}, Kind {9, 2}, Kind {-1, 2}})
        EXPECT_EQ(familyKind(k.family), k.kind) << k.family;
    // These share their numbers with familyKind, so the two can be compared directly. Anchor 1 is
    // a loop and gives -1, which no family yields.
    EXPECT_EQ(kindForAnchor(3), 0);
    EXPECT_EQ(kindForAnchor(5), 1);
    EXPECT_EQ(kindForAnchor(4), 2);
    EXPECT_EQ(kindForAnchor(1), -1);

    struct Takes {
        int mode;
        const char* path;
        bool follows;
        bool takes;
    };
    // Mode 0 is a loop, and the one refusal is a loop with a sample that does not follow its roll.
    // Taking away the sample or following the roll is each enough, and the other modes pass with
    // or without a sample.
    for (const Takes t : {Takes {0, "/a.wav", false, false}, Takes {0, "", false, true}, Takes {0, "/a.wav", true, true},
             Takes {1, "/a.wav", false, true}, Takes {3, "", false, true}}) {
        SessionData::Player p;
        p.playMode = t.mode;
        p.samplePath = t.path;
        p.loopFollowsRoll = t.follows;
        EXPECT_EQ(takesWrittenPart(p), t.takes) << t.mode << " " << t.path << " " << t.follows;
    }

    struct Bars {
        double beats;
        int x100;
    };
    // A bar is 4 beats: 22 / 4 = 5.5 rounds to 6 bars, 6 / 4 = 1.5 to 2, and 40 / 4 = 10 is held
    // to 8. NaN must be caught before any conversion to int, which C++ leaves undefined for it; it
    // counts as one bar.
    for (const Bars b : {Bars {22.0, 600}, Bars {40.0, 800}, Bars {2.0, 100}, Bars {6.0, 200}, Bars {16.0, 400},
             Bars {0.0, 100}, Bars {std::nan(""), 100}})
        EXPECT_EQ(barsX100(b.beats), b.x100) << b.beats;
}

TEST(OptionRules, MovesByCountsAndRenumbersAfterADrop)
{
    SessionData::Player p;
    p.samplePath = "/a.wav";
    p.notes = {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 2, 0.8f}};
    p.pitchSemitones = 2.0f;
    p.playMode = 3;
    p.roles.notes.resize(2);
    // The pitch is off by 0.00005, inside the tolerance of 0.0001, so the two still count as
    // equal.
    const LiveFacts same {"/a.wav", 2, 2.00005f, 3, 2};
    EXPECT_FALSE(optionMoves(p, same)) << "different notes of the same count do not move it";
    struct Diff {
        LiveFacts live;
        const char* what;
    };
    // Every entry changes one field alone, so each comparison is proved by itself. The pitch entry
    // is off by 0.001, ten times the tolerance.
    const Diff diffs[] = {{{"/b.wav", 2, 2.0f, 3, 2}, "path"}, {{"/a.wav", 3, 2.0f, 3, 2}, "note count"},
        {{"/a.wav", 2, 2.001f, 3, 2}, "pitch"}, {{"/a.wav", 2, 2.0f, 0, 2}, "mode"}, {{"/a.wav", 2, 2.0f, 3, 1}, "roles"}};
    for (const auto& d : diffs)
        EXPECT_TRUE(optionMoves(p, d.live)) << d.what;

    struct Drop {
        int n, current, requested;
        int currentAfter, requestedAfter;
    };
    // When the playing option is the dropped one, its index stays, as in the fourth case. A
    // request of -1 stands for none and must not be moved.
    const Drop drops[] = {{2, 4, 4, 3, 3}, {2, 4, 2, 3, -1}, {2, 1, 1, 1, 1}, {2, 2, -1, 2, -1}, {3, 5, 6, 4, 5}};
    for (const auto& d : drops) {
        int current = d.current, requested = d.requested;
        // For n = 2 the counts are 1:1, 2:3, 3:2 and 5:6, and become 1:1, 2:2 and 4:6. The entry
        // of n has to go before the next one takes its key, or the old count of 3 could remain.
        std::map<int, int> counts {{1, 1}, {d.n, 3}, {d.n + 1, 2}, {d.n + 3, 6}};
        renumberAfterDrop(d.n, current, requested, counts);
        EXPECT_EQ(current, d.currentAfter);
        EXPECT_EQ(requested, d.requestedAfter);
        EXPECT_EQ(counts, (std::map<int, int> {{1, 1}, {d.n, 2}, {d.n + 2, 6}}));
    }
}

TEST(OptionRules, ALandingKeepsTheSamplesOfItsNeighbours)
{
    std::vector<SessionData::Option> slots(6);
    for (int i = 0; i < 6; ++i) {
        auto s = std::make_shared<SessionData>();
        // Player 0 uses the same sample in all sessions and player 1 a different one in each, so
        // the result shows which sessions were read, and the set names the shared path once.
        s->players.resize(2);
        s->players[0].samplePath = "/drums.wav";
        s->players[1].samplePath = "/keys" + std::to_string(i) + ".wav";
        slots[static_cast<std::size_t>(i)].session = s;
    }
    // A slot without a session adds no paths and must not be read through its null pointer.
    slots[4].session = nullptr; // not built
    // Landing on 3 looks at 2, 3 and 4, of which 4 is empty. Landing on 0 or 5 reaches past an end
    // of the list, and that neighbour is left out.
    EXPECT_EQ(neighbourPaths(slots, 3), (std::set<std::string> {"/drums.wav", "/keys2.wav", "/keys3.wav"}));
    EXPECT_EQ(neighbourPaths(slots, 0), (std::set<std::string> {"/drums.wav", "/keys0.wav", "/keys1.wav"}));
    EXPECT_EQ(neighbourPaths(slots, 5), (std::set<std::string> {"/drums.wav", "/keys5.wav"}));
}

} // namespace
} // namespace jorv::ui::options
