// FIT of two loops: the six parts and their texts (one scale, semitone clashes with their
// first positions, middle registers, onsets with the shorter loop repeated, the moves, colour
// notes), the scores and summary line, and the three refusals, which still carry both moves.
#include "jorv/harmony/CalcFit.h"

#include <gtest/gtest.h>

namespace jorv::harmony::calculator {
namespace {

// Builds small loops by hand, runs fit on pairs of them and compares the scores and texts with
// figures worked out beforehand. loop turns notes written in beats into a SampleMap in seconds;
// fit takes two maps, the project key, weights and knobs; partNamed then picks one part out of the
// result, so a test can judge one score alone. A loop left on the default tonic is already at home
// in C major, so its pitches are compared as written. The tests share only a constant key and can
// run in any order.
struct N {
    double start, end; // beats
    int pitch;
};

// A loop at 120 BPM (two beats a second) whose length does not count, with a chord on
// every beat (root -1 for none).
SampleMap loop(const char* name, int bars, std::vector<N> notes, int chordRoot = 0, const char* quality = "M",
    int tonic = 0, const char* mode = "major")
{
    SampleMap map;
    map.name = name;
    map.tempo.bpm = 120;
    // Four beats of half a second make a bar of 2 s. With bars at 0 the map has neither bars nor
    // length, which is how Refusals makes its one-shot.
    map.seconds = bars * 2.0;
    map.bars.resize(static_cast<std::size_t>(bars));
    for (MapBar& bar : map.bars) {
        bar.beats.resize(4);
        for (MapBeat& beat : bar.beats) {
            beat.root = chordRoot;
            beat.q = chordRoot >= 0 ? quality : "";
            beat.p = 1;
        }
    }
    // Two beats pass in a second, and the map stores a length where N holds an end: {2.8, 3.4}
    // becomes start 1.4, length 0.3.
    for (const N& n : notes)
        map.notes.push_back({n.start / 2, (n.end - n.start) / 2, n.pitch, 0.5, 0});
    if (tonic >= 0) {
        // The optional must hold a value before its fields are set through the arrow. A negative
        // tonic skips this and leaves the map without a key.
        map.key = KeyAnswer {};
        map.key->tonic = tonic;
        map.key->modeWord = mode;
    }
    return map;
}

FitPart partNamed(const Fit& f, const std::string& name)
{
    for (const FitPart& p : f.parts)
        if (p.name == name)
            return p;
    // A missing part fails the test but does not stop it; the empty part returned lets the
    // remaining checks run.
    ADD_FAILURE() << "no part " << name;
    return {};
}

// The mode word has to be one projectKey accepts, because the optional is dereferenced without a
// check.
const Key cMajor = *projectKey(0, "major");

TEST(CalcFit, TwoIdenticalLoopsInTheKey)
{
    const SampleMap a = loop("a.wav", 1, {{0, 1, 60}, {1, 2, 64}, {2, 3, 67}, {3, 4, 72}});
    const Fit f = fit(a, a, cMajor, {}, {});
    ASSERT_TRUE(f.ok);
    // Stops here on a wrong count, since the loop below indexes six parts. It also fixes their
    // order.
    ASSERT_EQ(f.parts.size(), 6u);
    const char* names[] = {"scale", "clashes", "register", "rhythm", "moved", "colour"};
    const double scores[] = {30, 30, 0, 0, 0, 5};
    const char* texts[] = {
        "100% of their notes fit one scale (C major / A minor); the project's own holds 100%",
        "0% of the beats they share rub a semitone",
        "their middle ranges overlap 100% (60–72 and 60–72, MIDI)",
        "100% of the sparser one's notes strike with the other's (they collide)",
        "neither moved",
        "no colour outside the project's scale",
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(f.parts[i].name, names[i]);
        EXPECT_EQ(f.parts[i].score, scores[i]) << names[i];
        EXPECT_EQ(f.parts[i].text, texts[i]);
    }
    // 30 + 30 + 0 + 0 + 0 + 5. Identical loops earn full marks for harmony and none for register
    // and rhythm, where being apart is what scores.
    EXPECT_EQ(f.points, 65);
    EXPECT_EQ(f.text, "scale 30/30 · clashes 30/30 · register 0/15 · rhythm 0/10 · moved 0/0 · colour 5/5");
}

TEST(CalcFit, ScaleShares)
{
    struct Case {
        std::vector<N> notes;
        double score;
    };
    // The score runs from 0 at the floor to 30 at a full share. In the second case C lasts 2.8 of
    // 4 beats and C# and D 0.6 each, so the best set holds 3.4 / 4 = 0.85, halfway between 0.7 and
    // 1: 15 points.
    const Case cases[] = {
        {{{0, 4, 60}}, 30}, {{{0, 2.8, 60}, {2.8, 3.4, 61}, {3.4, 4, 62}}, 15}, // no set holds C, C# and D: 0.85
        {{{0, 1.6, 60}, {1.6, 2.8, 61}, {2.8, 4, 62}}, 0}, // exactly the floor, 0.7
        {{{0, 1.4, 60}, {1.4, 2.8, 61}, {2.8, 4, 62}}, 0}, // 0.65: below the floor
    };
    for (const Case& c : cases) {
        // No chords are named, so the share comes from the notes alone, and using one loop twice
        // leaves the proportions as they are in the table.
        const SampleMap a = loop("a", 1, c.notes, -1);
        EXPECT_EQ(partNamed(fit(a, a, cMajor, {}, {}), "scale").score, c.score) << c.notes.size();
    }
    const SampleMap exact = loop("a", 1, {{0, 2.8, 60}, {2.8, 4, 61}, {0, 0, 62}}, -1);
    FitKnobs knobs;
    knobs.scaleFloor = 1.0; // a floor of 1 scores all or nothing, never divides by zero
    EXPECT_EQ(partNamed(fit(exact, exact, cMajor, {}, knobs), "scale").score, 0);
}

TEST(CalcFit, Clashes)
{
    const SampleMap chordC = loop("c", 1, {{0, 4, 60}, {0, 4, 64}, {0, 4, 67}});
    const SampleMap rub = loop("rub", 2, {{0, 4, 61}}, -1);
    const FitPart p = partNamed(fit(chordC, rub, cMajor, {}, {}), "clashes");
    // The C# rubs against the C on each of the four beats, yet the text lists just the first
    // three. The second bar of the longer loop is silent and does not lower the share.
    EXPECT_EQ(p.text, "100% of the beats they share rub a semitone (first: bar 1 beat 1, bar 1 beat 2, bar 1 beat 3)");
    EXPECT_EQ(p.score, 0);

    // Both loops are two bars long, so neither is repeated: one sounds in bar 1, the other in bar
    // 2, and no beat is shared.
    const SampleMap apart = loop("apart", 2, {{4, 8, 72}}, -1);
    const SampleMap first = loop("first", 2, {{0, 4, 60}});
    EXPECT_EQ(partNamed(fit(first, apart, cMajor, {}, {}), "clashes").text, "they never sound together");

    // Half the shared beats rub: beats 1 and 3 weigh 1.5, so the strong beats decide.
    const SampleMap halfRub = loop("half", 1, {{0, 1, 61}, {1, 2, 64}, {2, 3, 64}, {3, 4, 64}}, -1);
    const FitPart h = partNamed(fit(chordC, halfRub, cMajor, {}, {}), "clashes");
    // Only the C# on beat 1 rubs; the E's agree with the chord. That is 1.5 of a total weight of
    // 1.5 + 1 + 1.5 + 1 = 5, or 30%, which leaves 30 x 0.7 = 21 points.
    EXPECT_EQ(h.text, "30% of the beats they share rub a semitone (first: bar 1 beat 1)");
    EXPECT_EQ(h.score, 21);
}

TEST(CalcFit, Registers)
{
    struct Case {
        std::vector<N> b;
        const char* text;
        double score;
    };
    // Ranges are counted with both ends: 48–60 is 13 semitones and shares 55–60, which is 6, so 6
    // / 13 gives 46%. The score is 15 x (1 - 6/13) = 8.08, rounded to 8.1.
    const Case cases[] = {
        {{{0, 1, 62}, {1, 2, 72}}, "separate registers (48–60 and 62–72, MIDI)", 15},
        {{{0, 1, 55}, {1, 2, 67}}, "their middle ranges overlap 46% (48–60 and 55–67, MIDI)", 8.1},
    };
    const SampleMap a = loop("a", 1, {{0, 1, 48}, {1, 2, 60}}, -1);
    for (const Case& c : cases) {
        const FitPart p = partNamed(fit(a, loop("b", 1, c.b, -1), cMajor, {}, {}), "register");
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.score, c.score);
    }
}

TEST(CalcFit, RhythmRepeatsTheShorterLoop)
{
    // Steps are sixteenths, a quarter of a beat each, so a bar has 16 and step 16 opens the second
    // bar. The order of the steps given is free.
    const auto onsets = [](std::vector<int> steps, int bars) {
        std::vector<N> notes;
        for (int s : steps)
            notes.push_back({s / 4.0, s / 4.0 + 0.25, 60});
        return loop("r", bars, notes, -1);
    };
    struct Case {
        SampleMap a, b;
        const char* text;
        double score;
    };
    std::vector<int> twenty, laterTwenty;
    for (int s = 0; s < 20; ++s) {
        twenty.push_back(s);
        laterTwenty.push_back(s + 7);
    }
    // Case one shares steps 0 and 2, 2 of 8. Case two has steps 0 to 19 against 7 to 26, sharing 7
    // to 19, which is 13 of 20. In case three the one-bar loop, repeated, strikes on steps 0 and
    // 16 like the other.
    const Case cases[] = {
        {onsets({0, 2, 4, 6, 8, 10, 12, 14}, 1), onsets({0, 2, 1, 3, 5, 7, 9, 11}, 1),
            "25% of the sparser one's notes strike with the other's (they interlock)", 10},
        {onsets(twenty, 2), onsets(laterTwenty, 2),
            "65% of the sparser one's notes strike with the other's (they collide)", 5},
        {onsets({0}, 1), onsets({0, 16}, 2), "100% of the sparser one's notes strike with the other's (they collide)",
            0},
    };
    for (const Case& c : cases) {
        const FitPart p = partNamed(fit(c.a, c.b, cMajor, {}, {}), "rhythm");
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.score, c.score) << c.text;
    }
}

TEST(CalcFit, MovesAndColour)
{
    const SampleMap inC = loop("inC.wav", 1, {{0, 4, 60}});
    const SampleMap aHarmonic = loop("aharm.wav", 1, {{0, 4, 57}}, 9, "m", 9, "harmonic");
    const SampleMap eMinor = loop("em.wav", 1, {{0, 4, 64}}, 4, "m", 4, "minor");

    // A harmonic minor differs from C major only in its G#, and that one note costs half of the 5
    // points.
    const Fit one = fit(inC, aHarmonic, cMajor, {}, {});
    EXPECT_EQ(partNamed(one, "colour").text, "1 colour note outside the project's scale (A harmonic minor)");
    EXPECT_EQ(partNamed(one, "colour").score, 2.5);
    EXPECT_EQ(partNamed(one, "moved").text, "neither moved");

    const Fit moved = fit(eMinor, inC, cMajor, {}, {});
    EXPECT_EQ(partNamed(moved, "moved").text, "moved +5 and +0 semitones");
    // The default weight for moves is 0, so a weight has to be set before the part can score. With
    // 12, a total move of 5 semitones leaves 7.
    FitWeights weighted;
    weighted.moved = 12;
    EXPECT_EQ(partNamed(fit(eMinor, inC, cMajor, weighted, {}), "moved").score, 7);

    const Key cDorian = *projectKey(0, "dorian");
    const SampleMap cHarmonic = loop("ch.wav", 1, {{0, 4, 60}}, 0, "m", 0, "harmonic");
    const SampleMap aMinor = loop("am.wav", 1, {{0, 4, 57}}, 9, "m", 9, "minor");
    // Colour notes are counted for each loop: C harmonic minor brings G# and B, and A minor, moved
    // up to C minor, brings G# again. Down 2, to G minor, would share all seven notes with C
    // dorian, but sharing the home comes first.
    const Fit three = fit(cHarmonic, aMinor, cDorian, {}, {});
    EXPECT_EQ(
        partNamed(three, "colour").text, "3 colour notes outside the project's scale (C harmonic minor, A minor)");
    EXPECT_EQ(partNamed(three, "colour").score, 0);
    EXPECT_EQ(partNamed(three, "moved").text, "moved +0 and +3 semitones");
}

TEST(CalcFit, Refusals)
{
    const SampleMap good = loop("good.wav", 1, {{0, 4, 64}}, 4, "m", 4, "minor");
    SampleMap sixEight = loop("waltz.wav", 1, {{0, 4, 60}});
    sixEight.meter = Meter {"6/8", 6, 8};
    SampleMap oneShot = loop("hit.wav", 0, {{0, 1, 60}});
    SampleMap untimed = loop("free.wav", 1, {{0, 1, 60}});
    // The bar is still there, so this loop passes the check for bars and is turned down further
    // on, with a different text.
    untimed.tempo.bpm = 0;

    struct Case {
        const SampleMap* a;
        const SampleMap* b;
        const char* text;
    };
    // The faulty loop is tried on either side, because the text must name that loop and not simply
    // the first one.
    const Case cases[] = {
        {&sixEight, &good, "waltz.wav is not 4/4 (6/8) — kept out of FIT"},
        {&good, &sixEight, "waltz.wav is not 4/4 (6/8) — kept out of FIT"},
        {&sixEight, &sixEight, "waltz.wav is not 4/4 (6/8) — kept out of FIT"},
        {&oneShot, &good, "hit.wav has no bars (a one-shot or no tempo) — FIT needs two loops"},
        {&good, &oneShot, "hit.wav has no bars (a one-shot or no tempo) — FIT needs two loops"},
        {&good, &untimed, "no notes"},
    };
    for (const Case& c : cases) {
        const Fit f = fit(*c.a, *c.b, cMajor, {}, {});
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.points, 0);
        EXPECT_TRUE(f.parts.empty());
        EXPECT_EQ(f.text, c.text);
    }
    const Fit refused = fit(good, sixEight, cMajor, {}, {});
    // E minor goes up 5 to A minor, the relative of C major, even though the 6/8 loop rules out a
    // score.
    EXPECT_EQ(refused.moveA.semitones, 5) << "the moves are filled all the same";
    EXPECT_EQ(refused.moveB.text, "C major: home already on the project's — the same seven notes");
}

} // namespace
} // namespace jorv::harmony::calculator
