// The 78 built-in progressions and their three readings: the table's make-up (families,
// how common, chords, beats, moods, tone sets), candidates ranked by key family, genre,
// moods and commonness with the seeded tie-break, exclusion and counts, rows spelled by id at
// each tier with their tracks and tone sets, and the mood list.
#include "jorv/harmony/Progressions.h"

#include "jorv/harmony/ChordStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using namespace jorv::harmony;

namespace {

// The result of projectKey is dereferenced unchecked, so pass only a root and mode it accepts.
// Roots are pitch classes counted from C, so 0 is C and 9 is A.
calculator::Key key(int root, const char* mode)
{
    return *calculator::projectKey(root, mode);
}

// The count equals the table's row count, so it cuts nothing off and the tests see whatever the
// key and the exclusions let through. It has to grow with the table.
CandidateQuery all()
{
    CandidateQuery q;
    q.count = 78;
    return q;
}

// Builds the 12-bit pitch-class set that the table's stored tones are compared with, bit n
// standing for pitch class n. The modulo folds tones past the octave back: root 7 with intervals
// 0, 4, 7 sets bits 7, 11 and 2, which is 0x884. The root must not be negative, or the shift could
// be too.
std::uint16_t maskOf(int root, const char* quality)
{
    std::uint16_t m = 0;
    for (const int i : jorv::library::chordIntervals(quality))
        m = static_cast<std::uint16_t>(m | (1u << ((root + i) % 12)));
    return m;
}

} // namespace

TEST(Progressions, TheTableHoldsWhatItShould)
{
    const detail::Progression* table = detail::progressionTable();
    std::map<int, int> modes;
    std::map<int, int> commons;
    std::map<int, int> beats;
    std::set<std::string> ids;
    int chords = 0;
    int slashRows = 0;
    for (int r = 0; r < detail::kProgressionCount; ++r) {
        const detail::Progression& row = table[r];
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        ++modes[row.mode];
        ++commons[row.common];
        // These two are ASSERTs because the count drives the loop that indexes row.chords below; a
        // bad count has to end the test before that read.
        ASSERT_GE(row.chordCount, 1);
        ASSERT_LE(row.chordCount, 8);
        EXPECT_TRUE(row.moodCount == 2 || row.moodCount == 3) << row.id;
        // Genres are a bit set over indices 0 to 18, so any bit left after the shift would name a
        // genre that does not exist.
        EXPECT_EQ(row.genres >> 19, 0u) << row.id;
        bool slash = false;
        for (int c = 0; c < row.chordCount; ++c) {
            const detail::ProgressionChord& chord = row.chords[static_cast<std::size_t>(c)];
            ++chords;
            ++beats[chord.beats];
            // A bass of 0 is a real pitch class, so only a negative value means no slash bass. The
            // flag is gathered per row: a row with three slash chords still adds one to slashRows.
            slash = slash || chord.bass >= 0;
            EXPECT_EQ(chord.tones, maskOf(chord.root, chord.quality)) << row.id << " chord " << c + 1;
            // Tones, colours and avoid notes must not overlap, but they need not cover all twelve
            // pitch classes.
            EXPECT_EQ(chord.tones & chord.colours, 0) << row.id << " chord " << c + 1;
            EXPECT_EQ(chord.tones & chord.avoid, 0) << row.id << " chord " << c + 1;
            EXPECT_EQ(chord.colours & chord.avoid, 0) << row.id << " chord " << c + 1;
        }
        slashRows += slash ? 1 : 0;
    }
    // The tallies check one another: modes and commons both add up to the 78 rows, and the beats
    // add up to the 259 chords. A change to one row usually moves several of these numbers.
    EXPECT_EQ(modes, (std::map<int, int> {{0, 35}, {1, 28}, {2, 8}, {3, 3}, {4, 4}}));
    EXPECT_EQ(commons, (std::map<int, int> {{1, 3}, {2, 52}, {3, 23}}));
    EXPECT_EQ(chords, 259);
    EXPECT_EQ(beats, (std::map<int, int> {{2, 18}, {4, 212}, {8, 28}, {16, 1}}));
    EXPECT_EQ(slashRows, 2);

    const std::vector<std::string>& moods = progressionMoods();
    EXPECT_EQ(moods.size(), 90u);
    EXPECT_EQ(moods.front(), "anthemic");
    EXPECT_EQ(moods.back(), "yearning");
    EXPECT_TRUE(std::is_sorted(moods.begin(), moods.end()));
    // Comparing addresses proves that repeated calls return the same vector, not merely an equal
    // one.
    EXPECT_EQ(&progressionMoods(), &moods) << "built once";
}

// A ToneFit lists tones, colours and avoid notes, counted from the key's tonic: hijaz is asked for
// on root 4, yet its first chord reads 0, 4, 7. Where a chord alters a scale degree, the degree it
// replaces drops out of all three lists: the second chord of two-of-us has 8, so 7 is nowhere, and
// its fourth has 10, so 11 is nowhere.
TEST(Progressions, ToneSetsFollowTheModeWithTheirExceptions)
{
    const auto popAxis = progressionById("pop-axis", key(0, "major"), -1);
    ASSERT_TRUE(popAxis);
    ASSERT_EQ(popAxis->tones.size(), 4u);
    EXPECT_EQ(popAxis->tones[0], (ToneFit {{0, 4, 7}, {2, 9, 11}, {5}}));
    EXPECT_EQ(popAxis->tones[3], (ToneFit {{0, 5, 9}, {2, 4, 7, 11}, {}}));

    const auto twoOfUs = progressionById("two-of-us", key(0, "major"), -1);
    ASSERT_TRUE(twoOfUs);
    EXPECT_EQ(twoOfUs->tones[1], (ToneFit {{2, 4, 8, 11}, {}, {0, 5, 9}}));
    EXPECT_EQ(twoOfUs->tones[3], (ToneFit {{2, 5, 7, 10}, {0, 4, 9}, {}}));

    const auto hijaz = progressionById("hijaz", key(4, "phrygian"), -1);
    ASSERT_TRUE(hijaz);
    EXPECT_EQ(hijaz->tones[0], (ToneFit {{0, 4, 7}, {10}, {1, 5, 8}}));

    const auto rootFifth = progressionById("root-fifth", key(9, "minor"), -1);
    ASSERT_TRUE(rootFifth);
    EXPECT_EQ(rootFifth->tones[1], (ToneFit {{7}, {3, 10}, {}}));
}

TEST(Progressions, WithoutKeyTheCommonRowsComeFirst)
{
    const std::vector<Candidate> ranked = progressionCandidates(all(), std::nullopt);
    ASSERT_EQ(ranked.size(), 78u);
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const Candidate& c = ranked[i];
        // The borders follow the table's tallies: 23 rows of common 3, then 52 of common 2 up to
        // index 74, then the last 3.
        const int expectedCommon = i < 23 ? 3 : i < 75 ? 2 : 1;
        EXPECT_EQ(c.common, expectedCommon) << i;
        EXPECT_EQ(c.reason, "common " + std::to_string(c.common));
        EXPECT_GE(c.score, c.common * 0.25 - 1e-9);
        // The seeded jitter adds at most 0.01, far less than the 0.25 between two levels of
        // common, so it reorders rows within a group but cannot carry one into another. The 1e-9
        // only absorbs rounding.
        EXPECT_LE(c.score, c.common * 0.25 + 0.01 + 1e-9);
        EXPECT_TRUE(c.steps.empty() && c.tones.empty() && c.track.spans.empty()) << "no key, no spelling";
        EXPECT_EQ(c.tier, -1);
    }
    // The order within each group depends only on the seed and the ids.
    const auto ids = [](const std::vector<Candidate>& list) {
        std::vector<std::string> out;
        for (const Candidate& c : list)
            out.push_back(c.id);
        return out;
    };
    EXPECT_EQ(ids(progressionCandidates(all(), std::nullopt)), ids(ranked));
    CandidateQuery other = all();
    other.seed = 12345;
    EXPECT_NE(ids(progressionCandidates(other, std::nullopt)), ids(ranked));

    // An untouched query asks for six. The count must be applied after ranking, so the short list
    // is exactly the head of the full one.
    CandidateQuery six;
    const std::vector<Candidate> top = progressionCandidates(six, std::nullopt);
    ASSERT_EQ(top.size(), 6u);
    const std::vector<std::string> allIds = ids(ranked);
    EXPECT_EQ(ids(top), std::vector<std::string>(allIds.begin(), allIds.begin() + 6));
}

TEST(Progressions, AKeyAdmitsItsFamilyAndScoresItsMode)
{
    struct Case {
        const char* mode;
        std::size_t count;
        std::map<std::string, int> reasons; // mode reason → rows
    };
    // The minor family holds 28 + 3 + 4 = 35 rows and the major family 35 + 8 = 43, which together
    // make up the table. Harmonic has no rows of its own, so every row it admits carries the
    // family reason.
    const Case cases[] = {
        {"minor", 35, {{"mode minor", 28}, {"mode dorian (its family)", 3}, {"mode phrygian (its family)", 4}}},
        {"harmonic", 35,
            {{"mode minor (its family)", 28}, {"mode dorian (its family)", 3}, {"mode phrygian (its family)", 4}}},
        {"mixolydian", 43, {{"mode mixolydian", 8}, {"mode major (its family)", 35}}},
        {"dorian", 35, {{"mode dorian", 3}, {"mode minor (its family)", 28}, {"mode phrygian (its family)", 4}}},
        {"major", 43, {{"mode major", 35}, {"mode mixolydian (its family)", 8}}},
        {"phrygian", 35, {{"mode phrygian", 4}, {"mode minor (its family)", 28}, {"mode dorian (its family)", 3}}},
    };
    for (const Case& c : cases) {
        const std::vector<Candidate> ranked = progressionCandidates(all(), key(9, c.mode));
        EXPECT_EQ(ranked.size(), c.count) << c.mode;
        std::map<std::string, int> reasons;
        for (const Candidate& cand : ranked) {
            // The mode comes first in the reason, before a separator whose middle dot is spelled
            // as its two UTF-8 bytes.
            const std::string modeReason = cand.reason.substr(0, cand.reason.find(" \xC2\xB7 "));
            ++reasons[modeReason];
            // An exact mode is worth 3 and a family mode 1.5. Without genre or moods, a family row
            // of common 3 reaches 2.25 plus jitter and stays below an exact row of common 1 at
            // 3.25.
            const double base = (modeReason.find("(its family)") == std::string::npos ? 3.0 : 1.5) + cand.common * 0.25;
            EXPECT_GE(cand.score, base - 1e-9) << cand.id;
            EXPECT_LE(cand.score, base + 0.01 + 1e-9) << cand.id;
            EXPECT_EQ(cand.steps.size(), cand.tones.size());
            EXPECT_FALSE(cand.steps.empty());
            EXPECT_EQ(cand.track.key.tonic, 9);
        }
        EXPECT_EQ(reasons, c.reasons) << c.mode;
    }
}

TEST(Progressions, GenreAndMoodsAddToTheRank)
{
    CandidateQuery q;
    q.genre = 1; // techno
    q.moods = {"dark", "hypnotic"};
    q.count = 78;
    const std::vector<Candidate> ranked = progressionCandidates(q, key(9, "minor"));
    const auto drone = std::find_if(ranked.begin(), ranked.end(), [](const Candidate& c) { return c.id == "drone"; });
    ASSERT_NE(drone, ranked.end());
    // The matched moods appear in the row's own order, hypnotic before dark, although the query
    // names dark first.
    EXPECT_EQ(drone->reason, "mode minor \xC2\xB7 genre techno \xC2\xB7 mood hypnotic, dark \xC2\xB7 common 3");
    // Of the 7.75, the exact mode gives 3 and common 3 gives 0.75; the genre and the two moods
    // together add the other 4.
    EXPECT_GE(drone->score, 7.75 - 1e-9);
    EXPECT_LE(drone->score, 7.76 + 1e-9);
    EXPECT_EQ(drone->mode, "minor");
    EXPECT_EQ(drone->genres, (std::vector<std::string> {"techno", "trance", "drum-and-bass", "trap"}));
    EXPECT_EQ(drone->moods, (std::vector<std::string> {"hypnotic", "dark", "relentless"}));
    EXPECT_TRUE(std::is_sorted(
        ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; }));
    // Three minor techno rows are both dark and hypnotic and common; the jitter orders them.
    const std::set<std::string> top {ranked[0].id, ranked[1].id, ranked[2].id};
    EXPECT_EQ(top, (std::set<std::string> {"drone", "minor-i-vi", "one-note"}));
    EXPECT_LT(ranked[3].score, 7.75);

    // Moods match by exact case, and index 19 lies past the last genre bit, so neither may add to
    // the reason.
    CandidateQuery capital = q;
    capital.moods = {"Dark", "HYPNOTIC"};
    capital.genre = 19; // no genre
    for (const Candidate& c : progressionCandidates(capital, key(9, "minor"))) {
        EXPECT_EQ(c.reason.find("mood"), std::string::npos) << c.id;
        EXPECT_EQ(c.reason.find("genre"), std::string::npos) << c.id;
    }
}

TEST(Progressions, ExclusionAndCounts)
{
    CandidateQuery q = all();
    // An unknown id in the exclusions is ignored, so only two rows go and 78 becomes 76.
    q.exclude = {"pop-axis", "drone", "no-such-row"};
    const std::vector<Candidate> rest = progressionCandidates(q, std::nullopt);
    EXPECT_EQ(rest.size(), 76u);
    for (const Candidate& c : rest)
        EXPECT_TRUE(c.id != "pop-axis" && c.id != "drone");

    CandidateQuery none = all();
    none.count = 0;
    EXPECT_TRUE(progressionCandidates(none, std::nullopt).empty());
    // A negative count gives an empty list just as zero does.
    none.count = -3;
    EXPECT_TRUE(progressionCandidates(none, std::nullopt).empty());

    CandidateQuery everything = all();
    const detail::Progression* table = detail::progressionTable();
    for (int r = 0; r < detail::kProgressionCount; ++r)
        everything.exclude.emplace_back(table[r].id);
    EXPECT_TRUE(progressionCandidates(everything, key(0, "major")).empty());
}

TEST(Progressions, RowsSpellAtEachTier)
{
    struct Case {
        int tier;
        std::vector<std::string> qualities;
        int candidateTier;
    };
    // Tiers 0, 1 and 2 spell triads, sevenths and ninths. Both -1 and the out-of-range 3 fall back
    // to the row's own spelling and report -1. For this row that spelling equals tier 1, so only
    // the reported tier tells them apart.
    const Case cases[] = {
        {0, {"M", "m", "m", "M"}, 0},
        {1, {"M7", "m7", "m7", "7"}, 1},
        {2, {"M9", "m9", "m9", "9"}, 2},
        {-1, {"M7", "m7", "m7", "7"}, -1},
        {3, {"M7", "m7", "m7", "7"}, -1},
    };
    for (const Case& c : cases) {
        const auto rhythm = progressionById("rhythm-changes", key(0, "major"), c.tier);
        ASSERT_TRUE(rhythm);
        EXPECT_EQ(rhythm->tier, c.candidateTier);
        std::vector<std::string> qualities;
        for (const jorv::library::ChordStep& s : rhythm->steps)
            qualities.push_back(s.quality);
        EXPECT_EQ(qualities, c.qualities) << "tier " << c.tier;
        // A lookup by id ranks nothing, so score and reason keep their empty values.
        EXPECT_EQ(rhythm->score, 0.0);
        EXPECT_EQ(rhythm->reason, "");
    }

    const auto varnholt = progressionById("varnholt", key(7, "major"), -1);
    ASSERT_TRUE(varnholt);
    ASSERT_EQ(varnholt->steps.size(), 8u);
    std::vector<int> basses;
    for (const jorv::library::ChordStep& s : varnholt->steps) {
        EXPECT_EQ(s.beats, 2);
        if (s.bass >= 0)
            basses.push_back(s.bass);
    }
    EXPECT_EQ(basses, (std::vector<int> {11, 7, 4}));
    // Laid over G: D/F#, Em/D and G/B.
    EXPECT_EQ(varnholt->track.length, 16.0);
    // Steps count from the tonic while spans hold absolute pitch classes, so the basses 11, 7 and
    // 4 on tonic 7 become 6, 2 and 11 modulo 12. A span reads start, length, root, quality, bass;
    // with two beats a chord, the span at index 1 starts at beat 2.
    EXPECT_EQ(varnholt->track.spans[1], (ChordSpan {2, 2, 2, "M", 6}));
    EXPECT_EQ(varnholt->track.spans[3], (ChordSpan {6, 2, 11, "m", 2}));
    EXPECT_EQ(varnholt->track.spans[5], (ChordSpan {10, 2, 7, "M", 11}));
    EXPECT_EQ(varnholt->track.key, calculator::estimateOf(key(7, "major")));

    EXPECT_FALSE(progressionById("no-such-row", key(0, "major"), -1));
    EXPECT_FALSE(progressionById("Pop-Axis", key(0, "major"), -1)) << "ids are matched exactly";
}
