// Key answers: the 72 candidates and the 24 scale sets they fall into (with the calculator's
// scale sets handed out from the same table), the ranking that treats values equal to twelve
// decimals as ties settled by index, and the set, home and mode answers with their
// runners-up for uniform weights, one certain candidate and tied candidates.
#include "jorv/harmony/KeyAnswers.h"
#include "jorv/harmony/ScaleSets.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

using namespace jorv::harmony;

// An index is tonic times six plus mode: 55 is 9 * 6 + 1 (A, mode 1) and 71 is 11 * 6 + 5. A D id
// carries the tonic of the major scale with the same notes, so C minor at index 1 is D3 (E flat
// major) and A minor is D0. An H id carries the candidate's own tonic. Other tests here index
// weights by this layout, so a new order would break them too.
TEST(KeyAnswers, CandidatesAreTonicMajorWithTheirSetIds)
{
    const std::vector<Cand>& c = cands();
    ASSERT_EQ(c.size(), 72u);
    struct Case {
        std::size_t index;
        int tonic, mode;
        const char* id;
    };
    const Case cases[] = {{0, 0, 0, "D0"}, {1, 0, 1, "D3"}, {2, 0, 2, "D10"}, {3, 0, 3, "D8"}, {4, 0, 4, "D5"},
        {5, 0, 5, "H0"}, {6, 1, 0, "D1"}, {7, 1, 1, "D4"}, {55, 9, 1, "D0"}, {71, 11, 5, "H11"}};
    for (const Case& k : cases) {
        EXPECT_EQ(c[k.index].tonic, k.tonic) << k.index;
        EXPECT_EQ(c[k.index].mode, k.mode) << k.index;
        EXPECT_EQ(c[k.index].id, k.id) << k.index;
    }
    // Pitch classes are sorted upwards and do not start at the tonic: A harmonic minor is A B C D
    // E F G#, stored as 0 2 4 5 8 9 11.
    EXPECT_EQ(c[55].pcs, (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11})) << "A minor";
    EXPECT_EQ(c[59].pcs, (std::array<int, 7> {0, 2, 4, 5, 8, 9, 11})) << "A harmonic minor";
}

TEST(KeyAnswers, TwentyFourSetsInOrderOfFirstAppearance)
{
    const std::vector<SetDef>& s = sets();
    ASSERT_EQ(s.size(), 24u);
    // Walking the candidates, tonic 0 adds six sets and tonic 1 six more. Tonic 2 adds just D2, D7
    // and H2, because its other modes reuse D0, D5 and D10. From tonic 3 on only the harmonic set
    // is new.
    const char* ids[] = {"D0", "D3", "D10", "D8", "D5", "H0", "D1", "D4", "D11", "D9", "D6", "H1", "D2", "D7", "H2",
        "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10", "H11"};
    int diatonic = 0;
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(s[i].id, ids[i]);
        EXPECT_EQ(s[i].harmonic, s[i].id[0] == 'H');
        // Twelve diatonic sets of five candidates and twelve harmonic sets of one make up the 72.
        EXPECT_EQ(s[i].cands.size(), s[i].harmonic ? 1u : 5u);
        diatonic += s[i].harmonic ? 0 : 1;
    }
    EXPECT_EQ(diatonic, 12);
    // The five members are the modes of one scale, by index: C major 0, D dorian 2 * 6 + 2 = 14,
    // then 27 on E, 46 on G and A minor 55.
    EXPECT_EQ(s[0].cands, (std::vector<int> {0, 14, 27, 46, 55}));
    EXPECT_EQ(s[1].cands, (std::vector<int> {1, 18, 32, 45, 64}));
    EXPECT_EQ(s[13].pcs, (std::array<int, 7> {0, 2, 4, 6, 7, 9, 11}));
    EXPECT_EQ(s[13].cands, (std::vector<int> {16, 25, 42, 56, 69}));

    // The calculator's public list must keep the same order as well as the same content, since it
    // is compared position by position.
    const std::vector<calc::ScaleSet>& pub = calc::scaleSets();
    ASSERT_EQ(pub.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(pub[i].id, s[i].id);
        EXPECT_EQ(pub[i].pcs, s[i].pcs);
    }
}

TEST(KeyAnswers, TablesBuiltOnceWhateverThreadsAskFirst)
{
    std::vector<const void*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // The loop variable is captured by value because it moves on while the threads run. Each
    // thread writes its own element of a vector that is already full size, so the writes need no
    // lock, and the joins come before the first read.
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = &sets(); });
    for (auto& th : threads)
        th.join();
    for (const void* p : seen)
        EXPECT_EQ(p, &sets());
}

TEST(KeyAnswers, RankDescTiesAtTwelveDecimalsByIndex)
{
    EXPECT_EQ(rankDesc({0.1, 0.3, 0.2}), (std::vector<std::size_t> {1, 2, 0}));
    // At twelve decimals all three values are 0.5, so the index decides, although the second is
    // the largest. A gap of 1e-11 still shows at twelve decimals, and there the larger value goes
    // first.
    EXPECT_EQ(rankDesc({0.5, 0.5 + 1e-14, 0.5 - 1e-14}), (std::vector<std::size_t> {0, 1, 2}));
    EXPECT_EQ(rankDesc({0.5, 0.5 + 1e-11}), (std::vector<std::size_t> {1, 0}));
    EXPECT_EQ(rankDesc({}), (std::vector<std::size_t> {}));
    // Five equal weights summed in two orders differ in their last bits, yet rank as equal.
    const double w = 1.0 / 72.0;
    const double a = (((w + w) + w) + w) + w;
    const double b = w + (w + (w + (w + w)));
    EXPECT_EQ(rankDesc({b, a}), (std::vector<std::size_t> {0, 1}));
}

// The expected values are counts over 72, rounded to three decimals: a diatonic set holds five
// candidates (5/72 = 0.069), a home six (6/72 = 0.083) and a mode one (1/72 = 0.014). Many sums
// tie, so the winners and runners-up follow table order.
TEST(KeyAnswers, UniformWeightsFavourTheFirstInTableOrder)
{
    const Answers a = keyAnswers(std::vector<double>(72, 1.0 / 72.0));
    EXPECT_EQ(a.set.id, "D0");
    EXPECT_EQ(a.set.name, "C major / A minor");
    // A choice fills just the members it uses: a set has no pitch class (-1), a home has no id,
    // and a mode's runners-up carry a name without id or pitch class.
    EXPECT_EQ(a.set.pc, -1);
    EXPECT_DOUBLE_EQ(a.set.p, 0.069);
    EXPECT_EQ(a.home.pc, 0);
    EXPECT_EQ(a.home.name, "C");
    EXPECT_TRUE(a.home.id.empty());
    EXPECT_DOUBLE_EQ(a.home.p, 0.083);
    EXPECT_EQ(a.mode.name, "C major");
    EXPECT_EQ(a.mode.id, "major");
    EXPECT_DOUBLE_EQ(a.mode.p, 0.014);
    ASSERT_EQ(a.setAlt.size(), 2u);
    EXPECT_EQ(a.setAlt[0].id, "D3");
    EXPECT_EQ(a.setAlt[1].id, "D10");
    ASSERT_EQ(a.homeAlt.size(), 2u);
    EXPECT_EQ(a.homeAlt[0].name, "C#");
    EXPECT_EQ(a.homeAlt[1].name, "D");
    ASSERT_EQ(a.modeAlt.size(), 2u);
    EXPECT_EQ(a.modeAlt[0].name, "C minor");
    EXPECT_EQ(a.modeAlt[1].name, "C dorian");
    EXPECT_TRUE(a.modeAlt[0].id.empty());
    EXPECT_EQ(a.modeAlt[0].pc, -1);
}

TEST(KeyAnswers, OneCertainCandidate)
{
    std::vector<double> w(72, 0.0);
    w[55] = 1.0; // A minor
    const Answers a = keyAnswers(w);
    EXPECT_EQ(a.set.id, "D0");
    EXPECT_DOUBLE_EQ(a.set.p, 1.0);
    EXPECT_EQ(a.setPcs, (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(a.home.pc, 9);
    EXPECT_EQ(a.home.name, "A");
    EXPECT_DOUBLE_EQ(a.home.p, 1.0);
    EXPECT_EQ(a.mode.name, "A minor");
    EXPECT_EQ(a.mode.id, "minor");
    EXPECT_EQ(a.tonic, 9);
    EXPECT_EQ(a.modeIndex, 1);
    EXPECT_EQ(a.modePcs, (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11}));

    w.assign(72, 0.0);
    // 59 is 9 * 6 + 5. A harmonic set has one member, so the set and the mode share a name.
    w[59] = 1.0;
    const Answers h = keyAnswers(w);
    EXPECT_EQ(h.set.id, "H9");
    EXPECT_EQ(h.set.name, "A harmonic minor");
    EXPECT_EQ(h.mode.name, "A harmonic minor");
    EXPECT_EQ(h.mode.id, "harmonic");
}

// Set and mode are ranked separately and may disagree. C# minor has the largest single weight,
// 0.4, but C major and A minor add up to 0.6 in D0, so the winning mode lies outside the winning
// set.
TEST(KeyAnswers, TiedCandidatesKeepTableOrder)
{
    std::vector<double> w(72, 0.0);
    w[0] = 0.3;
    w[55] = 0.3;
    w[7] = 0.4;
    const Answers a = keyAnswers(w);
    EXPECT_EQ(a.mode.name, "C# minor");
    ASSERT_EQ(a.modeAlt.size(), 2u);
    EXPECT_EQ(a.modeAlt[0].name, "C major");
    EXPECT_EQ(a.modeAlt[1].name, "A minor");
    EXPECT_DOUBLE_EQ(a.modeAlt[0].p, 0.3);
    EXPECT_EQ(a.set.id, "D0") << "C major and A minor share their notes";
    EXPECT_DOUBLE_EQ(a.set.p, 0.6);

    EXPECT_EQ(keyAnswers({}).tonic, -1) << "no weights, no answer";
    // Two weights cover only C major (D0) and C minor (D3). C minor wins with 0.8, which leaves
    // one other set and one other mode as runners-up.
    const Answers few = keyAnswers({0.2, 0.8});
    EXPECT_EQ(few.mode.name, "C minor");
    EXPECT_EQ(few.setAlt.size(), 1u) << "only two sets among the candidates walked";
    EXPECT_EQ(few.modeAlt.size(), 1u);
}
