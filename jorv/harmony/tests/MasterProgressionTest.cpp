// Master chord progression choices: from a heard line (one choice per root motion, fit held to
// 0-1, the reason text with its singular and plural) and from the producer's chosen row (first,
// even when the query leaves it out, then the query's best rows with their relative fit, rows
// that change roots in the same order offered once).
#include "jorv/harmony/MasterProgression.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace jorv::harmony;

namespace {

// One note per beat, each a beat long, alternating between the pitch and four semitones above it:
// 60 gives 60, 64, 60, 64.
Hearing everyBeat(int pitch, int beats)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.beats = true;
    h.length = beats;
    for (int b = 0; b < beats; ++b)
        h.notes.push_back({static_cast<double>(b), 1.0, pitch + (b % 2) * 4, 0.5f});
    return h;
}

// Writes the root motion as text, with repeats in a row merged: spans on 0, 0, 7, 0 give "0 7 0 ".
// Two tracks with equal text change roots in the same order, whatever their chord types or timing.
std::string rootsOf(const ChordTrack& t)
{
    std::string out;
    // No pitch class is -2, so the first span is written even when its root is 0.
    int last = -2;
    for (const ChordSpan& s : t.spans) {
        if (s.root != last)
            out += std::to_string(s.root) + " ";
        last = s.root;
    }
    return out;
}

const KeyEstimate kC {0, 0, 0.8f, 3};

} // namespace

TEST(MasterProgression, FromAHeardLine)
{
    // Either a limit of 0 or a default key estimate is enough to give no choices.
    EXPECT_TRUE(mcpFromLine(everyBeat(60, 16), Region {}, kC, -1, 0).empty());
    EXPECT_TRUE(mcpFromLine(everyBeat(60, 16), Region {}, KeyEstimate {}, -1, 5).empty());

    const std::vector<McpChoice> choices = mcpFromLine(everyBeat(60, 16), Region {}, kC, 7, 5);
    ASSERT_EQ(choices.size(), 5u);
    std::set<std::string> roots;
    std::set<std::string> ids;
    for (const McpChoice& c : choices) {
        EXPECT_TRUE(roots.insert(rootsOf(c.track)).second) << c.id << ": one choice per root motion";
        EXPECT_TRUE(ids.insert(c.id).second) << c.id << ": a row's tiers share their roots";
        EXPECT_GE(c.fit, 0.0f);
        EXPECT_LE(c.fit, 1.0f);
        // rfind with position 0 can match only at the start, so this is a "begins with" test.
        EXPECT_EQ(c.why.rfind("fit ", 0), 0u) << c.why;
        // The reason counts different roots, not changes: a motion of 0 7 0 has two roots. Only a
        // count of one drops the final "s".
        std::set<int> distinct;
        for (const ChordSpan& span : c.track.spans)
            distinct.insert(span.root);
        EXPECT_EQ(c.why.back() == 's', distinct.size() != 1) << c.why;
        EXPECT_EQ(c.track.length, 16.0);
    }

    // Two beats leave only the one-chord rows, one root each; a held C# clashes on the beats
    // with every chord on C (a semitone above its root), so the best choice on C fits below 0.
    Hearing clash;
    clash.tonal = true;
    clash.beats = true;
    clash.length = 2;
    clash.notes = {{0, 2, 61, 0.5f}};
    const std::vector<McpChoice> single = mcpFromLine(clash, Region {}, kC, -1, 5);
    ASSERT_FALSE(single.empty());
    bool sawNegative = false;
    for (const McpChoice& c : single) {
        EXPECT_EQ(c.track.spans.size(), 1u);
        // The seven characters include the space before the 1, so "11 root" would not pass.
        EXPECT_EQ(c.why.substr(c.why.size() - 7), " 1 root") << c.why;
        if (c.why.rfind("fit -", 0) == 0) {
            sawNegative = true;
            EXPECT_EQ(c.fit, 0.0f) << "a negative fit is held to 0, the reason keeps it";
        }
    }
    // Without this flag the check on negative fits would pass even if no choice had one.
    EXPECT_TRUE(sawNegative);
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[0].id, "one-note");
    // The two escaped bytes are a middle dot in UTF-8. This row comes first because its 0.00 beats
    // the negative fit of the row on C, although both show a fit of 0 once held to the range.
    EXPECT_EQ(single[0].why, "fit 0.00 \xC2\xB7 tier 0 \xC2\xB7 1 root");
    EXPECT_EQ(single[1].track.spans[0].root, 0);
}

TEST(MasterProgression, FromTheLibrary)
{
    const calculator::Key cMajor = *calculator::projectKey(0, "major");
    CandidateQuery query;
    query.genre = 7;
    query.moods = {"hopeful"};
    EXPECT_TRUE(mcpFromLibrary("pop-axis", query, cMajor, 0).empty());

    // The full ranking is the yardstick for the checks below, which compare ids, reasons and
    // scores with it.
    CandidateQuery everything = query;
    everything.count = 78;
    const std::vector<Candidate> ranked = progressionCandidates(everything, cMajor);
    ASSERT_GE(ranked.size(), 6u);

    const std::vector<McpChoice> best = mcpFromLibrary("", query, cMajor, 5);
    ASSERT_EQ(best.size(), 5u);
    EXPECT_EQ(best[0].id, ranked[0].id);
    EXPECT_FLOAT_EQ(best[0].fit, 1.0f);
    EXPECT_EQ(best[0].why, ranked[0].reason);

    // A chosen row moves to the front but keeps its own fit, its score divided by the top score: 3
    // against a best of 4 would show 0.75. The first place therefore need not have the highest
    // fit.
    const Candidate& fifth = ranked[4];
    const std::vector<McpChoice> picked = mcpFromLibrary(fifth.id, query, cMajor, 5);
    ASSERT_EQ(picked.size(), 5u);
    EXPECT_EQ(picked[0].id, fifth.id);
    EXPECT_EQ(picked[0].why, fifth.reason);
    EXPECT_FLOAT_EQ(picked[0].fit, static_cast<float>(fifth.score / ranked[0].score));
    EXPECT_EQ(picked[1].id, ranked[0].id);
    for (std::size_t i = 1; i < picked.size(); ++i)
        EXPECT_NE(picked[i].id, fifth.id);

    // The chosen row is offered although the query excludes it. It then has no rank to take a
    // score or reason from, so its fit is 0 and its reason a fixed text, but its chords are still
    // built.
    CandidateQuery leaveOut = query;
    leaveOut.exclude = {"mario"};
    const std::vector<McpChoice> producer = mcpFromLibrary("mario", leaveOut, cMajor, 3);
    ASSERT_EQ(producer.size(), 3u);
    EXPECT_EQ(producer[0].id, "mario");
    EXPECT_EQ(producer[0].why, "the producer's choice");
    EXPECT_EQ(producer[0].fit, 0.0f);
    EXPECT_EQ(producer[0].track.spans.size(), 3u);

    // An unknown id is not an error: the places are filled from the ranking as if nothing had been
    // chosen.
    const std::vector<McpChoice> unknown = mcpFromLibrary("no-such-row", query, cMajor, 2);
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].id, ranked[0].id);
}

TEST(MasterProgression, RowsWithTheSameRootMotionAreOfferedOnce)
{
    struct Case {
        const char* key;
        std::set<std::string> sameMotion;
    };
    // Each set lists rows whose roots move alike in that key, so just one of them may be offered.
    // The test does not fix which one.
    const Case cases[] = {
        {"major", {"amen", "minor-plagal"}},
        {"major", {"puff", "creep"}},
        {"major", {"cliche", "maj7-two-step", "blues-two-step", "afro-two-chord"}},
        {"mixolydian", {"cliche", "maj7-two-step", "blues-two-step", "afro-two-chord"}},
        {"minor", {"drone", "minor-stab", "one-note"}},
    };
    for (const Case& c : cases) {
        CandidateQuery q;
        const std::vector<McpChoice> all = mcpFromLibrary("", q, *calculator::projectKey(0, c.key), 78);
        std::set<std::string> motions;
        // Both failures show up here: 0 means the whole group was lost, 2 or more that a repeat
        // got through.
        int same = 0;
        for (const McpChoice& m : all) {
            EXPECT_TRUE(motions.insert(rootsOf(m.track)).second) << m.id;
            same += c.sameMotion.count(m.id) ? 1 : 0;
        }
        // The label is the alphabetically first id of the set, "amen" for the first case, which
        // tells apart the groups that share a key.
        EXPECT_EQ(same, 1) << c.key << ": " << *c.sameMotion.begin();
    }
}
