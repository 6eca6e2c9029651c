// Matching samples against NOW, from library rows to words: the facts a row gives (which card,
// whether key and tempo count, a root heard from audio not trusted), the key move settled
// through the calculator, the key and tempo scores with the same/half/double tempo reading and
// its ties, the combined score with its cap when half is missing, both reasons, Camelot words,
// the five list orders (groups that stay last in both directions, a total order whatever the
// input order), the natural name comparison, the quick filters, the tempo window steps, the
// card shuffle (never the shown sample, unsigned hash past the counter's range) and the
// millisecond counter's wrap.
#include "services/library/SampleMatch.h"

#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/SampleTags.h"
#include "services/library/tests/SampleRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace sm = jorv::ui::samplematch;
namespace lib = jorv::library;
using jorv::ui::tracklist::compareText;

const std::string kDot = " \xc2\xb7 ";

// Filled by position in the tables below: {9, 0, 120} is instrument 9, a loop, 120 BPM, with no
// root or scale. What is left out keeps its default, so an omitted key reads as a row that has
// none.
struct Sample {
    int instrument = -1; // -1 unknown
    int kind = 0; // 0 loop, 1 one-shot, -1 unknown
    int bpm = 0; // 0 unknown
    const char* root = nullptr;
    const char* scale = nullptr;
    lib::Source rootSource = lib::Source::Filename;
};

lib::SampleTags rowOf(const Sample& s, const std::string& path = "/lib/a.wav")
{
    return jorv::ui::test::tagsOf(path, s.instrument, s.kind, s.bpm, s.root, s.scale, s.rootSource);
}

using jorv::ui::test::nowAt;

// The facts of a row settled against NOW, as the panel's re-rank does.
sm::Facts settled(const Sample& s, const sm::Now& now)
{
    // The order matters: the facts are read first, then `settleMove` writes the key move into them
    // from the row's key and NOW's key. The fit is computed from these facts, so one made before
    // this step would lack the move.
    const auto row = rowOf(s);
    sm::Facts f = sm::factsOf(row);
    sm::settleMove(f, lib::keyForMove(row, nullptr), lib::projectKeyOf(now.root, now.scale));
    return f;
}

// Runs whole rows through facts, move and fit, so a change in one of the stages shows up as a
// changed score or wording.
TEST(SampleMatch, WorkedCasesScoreAndReadAsTheUserSeesThem)
{
    struct Case {
        const char* what;
        Sample sample;
        sm::Now now;
        // -1 stands for no score at all, which differs from 0: the kick is unscored because
        // nothing about it has to match, while 90 against 120 is scored and fails.
        int score;
        bool both;
        bool partial;
        std::string reason;
        std::string shortReason;
    };
    // Tempo differences are taken after the half or double reading. 60 against 124 is read as 120,
    // hence "half time +4 BPM". For 90 against 120 the plain reading is off by 30 of 90 and the
    // doubled one by 60 of 180, both a third, so the tie goes to the plain reading. For the key, C
    // against G# could go up 8 or down 4, and the shorter way is expected. A minor against C major
    // needs no move, as both hold the same notes.
    const Case cases[] = {
        {"one-shot kick", {0, 1, 0}, nowAt(124, 9, "minor"), -1, false, false, "a hit fits anything",
            "a hit fits anything"},
        {"drum loop 120 against 124", {9, 0, 120}, nowAt(124, 9, "minor"), 89, false, false,
            "any key" + kDot + "+4 BPM", "any key" + kDot + "+4 BPM"},
        {"bass loop in NOW's key and tempo", {11, 0, 124, "A", "minor"}, nowAt(124, 9, "minor"), 100, true, false,
            "same key" + kDot + "same tempo", "same key" + kDot + "same tempo"},
        {"bass loop in the relative key", {11, 0, 124, "A", "minor"}, nowAt(124, 0, "major"), 95, true, false,
            "same notes" + kDot + "same tempo", "same notes" + kDot + "same tempo"},
        {"chords loop two below, tempo unknown", {13, 0, 0, "G", "minor"}, nowAt(124, 9, "minor"), 69, false, true,
            "tuned up 2" + kDot + "BPM not read", "tuned up 2" + kDot + "BPM not read"},
        {"lead four above the key", {14, 0, 124, "C", "minor"}, nowAt(124, 8, "minor"), 63, true, false,
            "tuned down 4 - may sound processed" + kDot + "same tempo", "tuned -4" + kDot + "same tempo"},
        {"lead one below", {14, 0, 124, "G#", "minor"}, nowAt(124, 9, "minor"), 92, true, false,
            "tuned up 1" + kDot + "same tempo", "tuned up 1" + kDot + "same tempo"},
        {"one-shot bass hit without a key", {11, 1, 0}, nowAt(124, 9, "minor"), -1, false, true,
            "key not read" + kDot + "any tempo", "key not read" + kDot + "any tempo"},
        {"loop at half NOW's tempo", {9, 0, 62}, nowAt(124, 9, "minor"), 100, false, false,
            "any key" + kDot + "half time", "any key" + kDot + "half time"},
        {"loop at double NOW's tempo", {9, 0, 248}, nowAt(124, 9, "minor"), 100, false, false,
            "any key" + kDot + "double time", "any key" + kDot + "double time"},
        {"90 against 120: same and half time tie, same wins", {9, 0, 90}, nowAt(120, 9, "minor"), 0, false, false,
            "any key" + kDot + "+30 BPM", "any key" + kDot + "+30 BPM"},
        {"half time with a difference", {9, 0, 60}, nowAt(124, 9, "minor"), 89, false, false,
            "any key" + kDot + "half time +4 BPM", "any key" + kDot + "half time +4 BPM"},
        {"a slower NOW keeps the minus sign", {9, 0, 124}, nowAt(120, 9, "minor"), 89, false, false,
            "any key" + kDot + "-4 BPM", "any key" + kDot + "-4 BPM"},
    };
    for (const auto& c : cases) {
        const sm::Facts f = settled(c.sample, c.now);
        const sm::Fit fit = sm::fit(f, c.now);
        EXPECT_EQ(fit.score, c.score) << c.what;
        EXPECT_EQ(fit.both, c.both) << c.what;
        EXPECT_EQ(fit.partial, c.partial) << c.what;
        EXPECT_EQ(fit.reason, c.reason) << c.what;
        EXPECT_EQ(fit.shortReason, c.shortReason) << c.what;
        // The fit hands on the settled move unchanged; it must not work out one of its own.
        EXPECT_EQ(fit.move, f.move) << c.what;
    }
}

TEST(SampleMatch, RowsGiveTheirCardAndWhetherKeyAndTempoCount)
{
    struct Case {
        const char* what;
        Sample sample;
        sm::Category category;
        bool keyMatters;
        bool keyKnown;
        bool tempoMatters;
        int root;
    };
    // `keyMatters` with `keyKnown` false is the "key not read" case, while drums have both false
    // and read as "any key". A one-shot drops the tempo, but an unknown kind still counts it, as
    // the leads row shows. Roots are pitch classes from C = 0, so "Cb" wraps down to 11.
    // Instrument 16 changes card with its key: fx without one, chords with one.
    const Case cases[] = {
        {"kick loop", {0, 0, 120}, sm::Category::drums, false, false, true, -1},
        {"drum-loops", {9, 0, 120}, sm::Category::drums, false, false, true, -1},
        {"808", {10, 0, 120, "F#", "minor"}, sm::Category::bass, true, true, true, 6},
        {"keys", {12, 1, 0, "Bb", "major"}, sm::Category::chords, true, true, false, 10},
        {"leads", {14, -1, 0, "E", "minor"}, sm::Category::melody, true, true, true, 4},
        {"vocals", {15, 0, 0}, sm::Category::vocals, true, false, true, -1},
        {"ambient without a key is an FX sample", {16, 0, 0}, sm::Category::fx, false, false, true, -1},
        {"ambient with a key is a chords sample", {16, 0, 0, "D", "minor"}, sm::Category::chords, true, true, true, 2},
        {"fx with a key", {17, 1, 0, "C", "minor"}, sm::Category::fx, true, true, false, 0},
        {"unknown instrument", {-1, 0, 0, "Cb", "minor"}, sm::Category::none, true, true, true, 11},
        {"a root heard from audio is not a key", {11, 0, 0, "A", "minor", lib::Source::Audio}, sm::Category::bass, true,
            false, true, -1},
        {"a root that is no note name", {11, 0, 0, "a", "minor"}, sm::Category::bass, true, false, true, -1},
    };
    for (const auto& c : cases) {
        const sm::Facts f = sm::factsOf(rowOf(c.sample));
        EXPECT_EQ(f.category, c.category) << c.what;
        EXPECT_EQ(f.keyMatters, c.keyMatters) << c.what;
        EXPECT_EQ(f.keyKnown, c.keyKnown) << c.what;
        EXPECT_EQ(f.tempoMatters, c.tempoMatters) << c.what;
        EXPECT_EQ(f.root, c.root) << c.what;
    }
    EXPECT_FALSE(sm::factsOf(rowOf({11, 0, 0, "A", "major"})).minor);
    EXPECT_TRUE(sm::factsOf(rowOf({11, 0, 0, "A", "Major"})).minor); // only "major" exactly
    // Accidentals add up and wrap at the octave: B# is 11 + 1 = 12, so 0, and Ebb is 4 - 2 = 2.
    // Text that is no note name gives -1, the empty text included.
    EXPECT_EQ(sm::pitchClassOf("B#"), 0);
    EXPECT_EQ(sm::pitchClassOf("Ebb"), 2);
    EXPECT_EQ(sm::pitchClassOf("H"), -1);
    EXPECT_EQ(sm::pitchClassOf(""), -1);
}

TEST(SampleMatch, TempoScoreFallsWithTheDeviation)
{
    // Facts are built by hand here so that only the tempo is in play; no row or key move can
    // affect the score.
    sm::Facts f;
    f.tempoMatters = true;
    struct Case {
        double sample;
        double now;
        int score;
    };
    // The deviation is relative to the sample's tempo: 103 against 100 is 3 % and costs 9 points,
    // 105 is 5 % and costs 18. Half a percent is still free, and by 23.2 % nothing is left.
    const Case cases[] = {
        {100, 100.5, 100}, // 0.5 %
        {100, 103, 91}, {100, 105, 82}, {100, 110, 59}, {100, 123.2, 0}, {100, 140, 0},
        {100, 0, 100}, // no tempo to match
    };
    for (const auto& c : cases) {
        f.bpm = c.sample;
        EXPECT_EQ(sm::tempoScore(f, nowAt(c.now, 0, "minor")), c.score) << c.sample << " vs " << c.now;
    }
    // The two unknowns are not alike: a sample without a tempo is unscored (-1), whereas a NOW
    // without one, the last case above, gives the full 100.
    f.bpm = 0;
    EXPECT_EQ(sm::tempoScore(f, nowAt(120, 0, "minor")), -1);
}

TEST(SampleMatch, CamelotCodesAndWords)
{
    // Relative keys share a number and differ in the letter: C major is 8B and A minor 8A. A fifth
    // up adds one, so E minor is 9A and G major 9B. A root past 11 gives an empty code.
    EXPECT_EQ(sm::camelotCode(0, false), "8B");
    EXPECT_EQ(sm::camelotCode(9, true), "8A");
    EXPECT_EQ(sm::camelotCode(4, true), "9A");
    EXPECT_EQ(sm::camelotCode(7, false), "9B");
    EXPECT_EQ(sm::camelotCode(12, false), "");
    sm::Facts f;
    f.keyKnown = true;
    f.root = 4;
    f.minor = true;
    EXPECT_EQ(sm::camelotWords(f, nowAt(120, 7, "major")), "9A \xe2\x86\x92 9B");
    // The root is left at 4 on purpose: `keyKnown` alone decides whether there are words to show.
    f.keyKnown = false;
    EXPECT_EQ(sm::camelotWords(f, nowAt(120, 7, "major")), "");
}

TEST(SampleMatch, SameMatchComparesTempiToATenth)
{
    const sm::Now base = nowAt(124.0, 9, "minor");
    // 124.04 rounds to the same tenth as 124.0, while 124.06 rounds to 124.1.
    EXPECT_TRUE(nowAt(124.04, 9, "minor").sameMatch(base));
    EXPECT_FALSE(nowAt(124.06, 9, "minor").sameMatch(base));
    EXPECT_FALSE(nowAt(124.0, 9, "dorian").sameMatch(base));
    sm::Now song = base;
    song.songKey = true; // where samples land is not part of the match
    EXPECT_TRUE(song.sameMatch(base));
    // `songKey` is still set here, and the check above showed that it makes no difference, so the
    // mismatch can only come from `keyPending`.
    song.keyPending = true;
    EXPECT_FALSE(song.sameMatch(base));
}

TEST(SampleMatch, NaturalNameOrder)
{
    // Digit runs compare as numbers and letters without case. Plain byte order would put "loop 10"
    // first, because '1' sorts before '9'.
    EXPECT_LT(compareText("Loop 9", "loop 10"), 0);
    EXPECT_GT(compareText("loop 10", "Loop 9"), 0);
    EXPECT_EQ(compareText("Kick", "Kick"), 0);
    EXPECT_GT(compareText("ab", "a"), 0);
    EXPECT_LT(compareText("a", "ab"), 0);
    // Leading zeros carry no weight, so two different texts can compare equal; an order that must
    // be total needs a further tie-break, such as the path.
    EXPECT_EQ(compareText("take 07", "TAKE 7"), 0);
    // The number decides before the text behind it: 2 is less than 10, and the "y" is not reached.
    EXPECT_LT(compareText("x2y", "x10"), 0);
    EXPECT_EQ(compareText("", ""), 0);
    EXPECT_LT(compareText("", "a"), 0);
    // Bytes above ASCII compare unsigned: an accented name sorts after plain letters.
    EXPECT_GT(compareText("\xc3\xa9t\xc3\xa9", "zz"), 0);
}

TEST(SampleMatch, NaturalKeysSortAsTheComparison)
{
    // Texts of digits (with leading zeros and long runs), letters of both cases and a few other
    // bytes: the keys' byte order must agree with the comparison on every pair.
    const char alphabet[] = "0012789aAbZz -_.\xc3\xa9";
    // A fixed seed gives the same texts on each run, since the standard specifies this generator's
    // output. Plain remainders are used below because the results of the library's distributions
    // may differ between implementations.
    std::mt19937 random(7);
    // Fixed edge cases come first: the empty text, zeros that differ only in length, and a digit
    // run too long for a 32-bit number. With the 400 random texts that makes 410, or 168,100
    // ordered pairs.
    std::vector<std::string> texts {"", "0", "00", "7", "07", "10", "1234567890123", "999999999", "a9", "a10"};
    for (int i = 0; i < 400; ++i) {
        std::string t;
        const int length = static_cast<int>(random() % 9);
        // The array's size includes the closing NUL, so one is taken off to keep it out of the
        // texts. The two bytes of "é" are drawn separately, so some texts are not valid UTF-8.
        for (int k = 0; k < length; ++k)
            t.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        texts.push_back(t);
    }
    // Both comparisons promise only a sign, not a size, so the results are reduced to -1, 0 or 1
    // before they are compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& a : texts)
        for (const auto& b : texts)
            ASSERT_EQ(sign(compareText(a, b)),
                sign(jorv::ui::tracklist::naturalKey(a).compare(jorv::ui::tracklist::naturalKey(b))))
                << '"' << a << "\" vs \"" << b << '"';
}

// A small library for the orders: rows with and without tempo, key and score.
struct Library {
    // The three vectors run in parallel: index i is the same sample in each, and the row also
    // stores i as its last field. `add` must therefore extend all three together.
    std::vector<sm::Row> rows;
    std::vector<sm::Facts> facts;
    std::vector<sm::Fit> fits;

    void add(const char* name, double bpm, int root, bool minor, int score, bool both = false)
    {
        const int i = static_cast<int>(rows.size());
        rows.push_back({name, std::string("/lib/") + name + ".wav", i});
        sm::Facts f;
        f.bpm = bpm;
        // A root of -1 means no key, so the sample belongs to the unknown group of the key order.
        f.keyKnown = root >= 0;
        f.root = root;
        f.minor = minor;
        facts.push_back(f);
        sm::Fit fit;
        fit.score = score;
        fit.both = both;
        fits.push_back(fit);
    }
    std::vector<std::string> names(sm::Sort sort, bool forward) const
    {
        // `order` works on indices into the three vectors, so the identity list asks for the whole
        // library in the order it was added.
        std::vector<int> ids(rows.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<int>(i);
        std::vector<std::string> out;
        for (int i : sm::order(ids, rows, facts, fits, sort, forward))
            out.push_back(rows[static_cast<std::size_t>(i)].name);
        return out;
    }
};

TEST(SampleMatch, OrdersKeepTheirGroupsAndBreakTiesByName)
{
    Library lib;
    // "b 10" is added before "b 9" so that neither input order nor byte order could give the
    // expected "b 9", "b 10" by chance.
    lib.add("b 10", 0, -1, true, -1);
    lib.add("b 9", 0, -1, true, -1);
    lib.add("fast", 140, 0, false, 40); // C major: 8B
    lib.add("slow", 90, 9, true, 90, true); // A minor: 8A
    lib.add("mid", 120, 4, true, 90); // E minor: 9A
    using V = std::vector<std::string>;
    EXPECT_EQ(lib.names(sm::Sort::bpm, true), (V {"slow", "mid", "fast", "b 9", "b 10"}));
    // Turning the order round affects only the samples that have a tempo. The two without one stay
    // last and keep their forward name order.
    EXPECT_EQ(lib.names(sm::Sort::bpm, false), (V {"fast", "mid", "slow", "b 9", "b 10"}));
    // Equal scores: the one scored on key and tempo first; reversed, the lowest first but the
    // unscored still last.
    EXPECT_EQ(lib.names(sm::Sort::match, true), (V {"slow", "mid", "fast", "b 9", "b 10"}));
    // The 90s swap as well: "mid", scored on one half only, now comes before "slow".
    EXPECT_EQ(lib.names(sm::Sort::match, false), (V {"fast", "mid", "slow", "b 9", "b 10"}));
    // Sorted by Camelot code: 8A, 8B, 9A, then the samples without a key.
    EXPECT_EQ(lib.names(sm::Sort::key, true), (V {"slow", "fast", "mid", "b 9", "b 10"}));
    EXPECT_EQ(lib.names(sm::Sort::name, true), (V {"b 9", "b 10", "fast", "mid", "slow"}));
    // The name order has no group that must stay last, so here the flip reverses the whole list.
    EXPECT_EQ(lib.names(sm::Sort::name, false), (V {"slow", "mid", "fast", "b 10", "b 9"}));
    // Newest goes by the stored index, highest first: 4, 3, 2, 1, 0.
    EXPECT_EQ(lib.names(sm::Sort::newest, true), (V {"mid", "slow", "fast", "b 9", "b 10"}));
}

TEST(SampleMatch, OrderIsTotalWhateverTheInputOrder)
{
    // Many rows share names, tempi and scores; only their paths differ.
    std::vector<sm::Row> rows;
    std::vector<sm::Facts> facts;
    std::vector<sm::Fit> fits;
    for (int i = 0; i < 300; ++i) {
        // 7919 shares no factor with 300, so the 300 paths are all different and do not follow the
        // input order. A third of the names are empty, and the others repeat seven texts.
        rows.push_back({i % 3 == 0 ? "" : "loop " + std::to_string(i % 7), "/p/" + std::to_string(i * 7919 % 300), i});
        sm::Facts f;
        f.bpm = (i % 4) * 30.0;
        f.keyKnown = i % 5 != 0;
        f.root = i % 12;
        f.minor = i % 2 == 0;
        facts.push_back(f);
        sm::Fit fit;
        fit.score = i % 6 == 0 ? -1 : (i % 4) * 25;
        fit.both = i % 8 == 0;
        fits.push_back(fit);
    }
    std::vector<int> ids(rows.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<int>(i);
    // Ranked rows (as the panel keeps them) sort exactly as the texts do.
    auto ranked = rows;
    // Ranking must change only the speed of the sort, not its outcome, so `ranked` is held to the
    // order computed from the unranked rows.
    sm::rankRows(ranked);
    std::mt19937 random(29);
    for (int s = 0; s < sm::kSortCount; ++s) {
        for (bool forward : {true, false}) {
            const auto sort = static_cast<sm::Sort>(s);
            // Taken from the unshuffled ids. If a comparison left two rows tied, their places
            // could depend on the input, and a shuffled run could then differ from this list.
            const auto expected = sm::order(ids, rows, facts, fits, sort, forward);
            for (int trial = 0; trial < 4; ++trial) {
                auto shuffled = ids;
                std::shuffle(shuffled.begin(), shuffled.end(), random);
                EXPECT_EQ(sm::order(shuffled, rows, facts, fits, sort, forward), expected)
                    << sm::sortWord(sort) << (forward ? "" : " flipped");
                EXPECT_EQ(sm::order(shuffled, ranked, facts, fits, sort, forward), expected)
                    << "ranked " << sm::sortWord(sort) << (forward ? "" : " flipped");
            }
        }
    }
}

TEST(SampleMatch, QuickFiltersPassWhatTheyShould)
{
    const sm::Now now = nowAt(124, 9, "minor");
    struct Case {
        const char* what;
        Sample sample;
        sm::QuickFilter filter;
        bool hearted;
        bool passes;
    };
    // Each filter sets a single field and leaves the others at their defaults, so a failing case
    // points at one rule. The numbers used are kind 1 loops, 2 one-shots, 3 hearts; scale 1 minor,
    // 2 major; chip 1 the BASS card and chip 6 IN KEY.
    sm::QuickFilter loops;
    loops.kind = 1;
    sm::QuickFilter shots;
    shots.kind = 2;
    sm::QuickFilter heartsOnly;
    heartsOnly.kind = 3;
    sm::QuickFilter window5;
    window5.bpmWindow = 5;
    sm::QuickFilter minorOnly;
    minorOnly.scale = 1;
    sm::QuickFilter majorOnly;
    majorOnly.scale = 2;
    sm::QuickFilter inKey;
    inKey.chips[6] = true;
    sm::QuickFilter bassCard;
    bassCard.chips[1] = true;
    // Filters let through what their rule does not concern: a one-shot passes the tempo window
    // even at 200 BPM, and drums pass both the scale filter and IN KEY. When the rule does apply,
    // a missing value fails. IN KEY turns on the size of the move: G to A is 2 and stays, F# to A
    // is 3 and goes.
    const Case cases[] = {
        {"loops hide unknown kind", {9, -1, 120}, loops, false, false},
        {"loops keep loops", {9, 0, 120}, loops, false, true},
        {"1-shots keep one-shots", {0, 1, 0}, shots, false, true},
        {"1-shots hide unknown kind", {0, -1, 0}, shots, false, false},
        {"hearts need the heart", {9, -1, 120}, heartsOnly, false, false},
        {"hearts keep hearted of any kind", {9, -1, 120}, heartsOnly, true, true},
        {"window 5: 60 reads half time, 4 away", {9, 0, 60}, window5, false, true},
        {"window 5: 130 is 6 away", {9, 0, 130}, window5, false, false},
        {"window 5: one-shots pass", {0, 1, 200}, window5, false, true},
        {"window 5: a loop without a tempo fails", {9, 0, 0}, window5, false, false},
        {"minor keeps a minor bass", {11, 0, 124, "A", "minor"}, minorOnly, false, true},
        {"major hides a minor bass", {11, 0, 124, "A", "minor"}, majorOnly, false, false},
        {"scale needs a known key", {11, 0, 124}, minorOnly, false, false},
        {"scale passes drums", {9, 0, 124}, majorOnly, false, true},
        {"IN KEY hides a bass 3 away", {11, 0, 124, "F#", "minor"}, inKey, false, false},
        {"IN KEY keeps a bass 2 away", {11, 0, 124, "G", "minor"}, inKey, false, true},
        {"IN KEY keeps a drum loop", {9, 0, 124}, inKey, false, true},
        {"BASS card chip hides drums", {9, 0, 124}, bassCard, false, false},
        {"BASS card chip keeps bass", {10, 0, 124}, bassCard, false, true},
        {"a card chip hides samples of no card", {-1, 0, 124}, bassCard, false, false},
    };
    for (const auto& c : cases) {
        // The move has to be settled first, because IN KEY is judged by it.
        const sm::Facts f = settled(c.sample, now);
        EXPECT_EQ(sm::passesQuick(f, sm::fit(f, now), c.hearted, c.filter, now.bpm), c.passes) << c.what;
    }
}

TEST(SampleMatch, TempoWindowStepsClampAtBothEnds)
{
    // The windows are 0, 2, 5 and 10, and a step past either end stays where it is.
    EXPECT_EQ(sm::steppedBpmWindow(0, 1), 2);
    EXPECT_EQ(sm::steppedBpmWindow(2, 1), 5);
    EXPECT_EQ(sm::steppedBpmWindow(5, -1), 2);
    EXPECT_EQ(sm::steppedBpmWindow(10, 1), 10);
    EXPECT_EQ(sm::steppedBpmWindow(0, -1), 0);
    EXPECT_EQ(sm::steppedBpmWindow(7, 1), 10); // an unexpected window counts as past the end
    EXPECT_EQ(sm::steppedBpmWindow(7, -1), 10);
}

TEST(SampleMatch, ShufflePicksAnotherStrongSample)
{
    // Three samples stand well above the rest, so the pool is positions 0 to 2. With position 0 on
    // show, only 1 and 2 may come up, whatever the count.
    const std::vector<int> strong {90, 85, 82, 70, 40};
    for (int count = 1; count < 200; ++count) {
        const int step = sm::shuffledStep(strong, 0, count % 6, count);
        EXPECT_TRUE(step == 1 || step == 2) << "count " << count << " gave " << step;
    }
    // Two strong samples: the pool is the first ten (here all twelve but two are reachable).
    std::vector<int> twoStrong {95, 81, 60, 60, 50, 50, 40, 40, 30, 30, 20, 10};
    bool beyondStrong = false;
    for (int count = 1; count < 200; ++count) {
        const int step = sm::shuffledStep(twoStrong, 0, 1, count);
        EXPECT_GE(step, 1);
        EXPECT_LT(step, 10);
        beyondStrong = beyondStrong || step >= 2;
    }
    // Without this check, a shuffle that kept returning 1 would pass the range checks above.
    EXPECT_TRUE(beyondStrong);
    EXPECT_EQ(sm::shuffledStep({99}, 0, 0, 5), 0); // a single sample stays
    // A step outside the pool lands anywhere in it.
    const int outside = sm::shuffledStep(strong, 4, 2, 9);
    EXPECT_GE(outside, 0);
    EXPECT_LT(outside, 3);
    // The counter grows for the panel's whole life: the hash wraps instead of overflowing.
    const int late = sm::shuffledStep(strong, 0, 5, INT_MAX);
    EXPECT_TRUE(late == 1 || late == 2);
    const int negative = sm::shuffledStep(strong, 1, 5, INT_MIN);
    EXPECT_TRUE(negative == 0 || negative == 2);
}

TEST(SampleMatch, ElapsedTimeSurvivesTheCounterWrap)
{
    EXPECT_EQ(sm::elapsedMs(1500u, 500u), 1000u);
    // 0xFFFFFF00 lies 256 ms before the 32-bit counter returns to 0, and 200 more have passed
    // since: 256 + 200 = 456. Unsigned subtraction gives this without a special case.
    EXPECT_EQ(sm::elapsedMs(200u, 0xFFFFFF00u), 456u); // 49.7 days after start-up
    EXPECT_GE(sm::elapsedMs(200u, 0xFFFFFF00u), 0u);
    EXPECT_EQ(sm::elapsedMs(7u, 7u), 0u);
}

} // namespace
