// Harmonizing a heard melody: the melody read per sixteenth, its fit on chords (chord tones,
// the bass of a low line, semitone clashes on beats), how each built-in row is laid under
// melodies of different lengths (once, repeated, squeezed, refused), one candidate per chord
// layout, rows of the other family on the relative key, and the options arranged around the
// lead from simpler to more complex.
#include "jorv/harmony/Harmonize.h"

#include "jorv/harmony/ChordScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace jorv::harmony;

namespace {

struct Sung {
    double start;
    double length;
    int pitch;
};

// A played line in beats.
Hearing line(const std::vector<Sung>& notes, double length)
{
    // Filled by hand rather than through listenNotes, which rounds lengths up its ladder of beats;
    // the tests need melodies of 3, 5, 6 and 12 beats, and one of 0.2.
    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.beats = true;
    h.length = length;
    // Each note gets the same velocity, so loudness can't tell two steps apart and the weights
    // expected below differ by position alone.
    for (const Sung& n : notes)
        h.notes.push_back({n.start, n.length, n.pitch, 0.5f});
    return h;
}

// A line that holds one pitch per beat, cycling through `pitches`, over `beats` beats.
Hearing everyBeat(const std::vector<int>& pitches, int beats)
{
    // The pitches wrap round by remainder, so the list must not be empty. Three pitches over 16
    // beats start the four bars on a different phase: 60, 64, 67, then 60 again.
    std::vector<Sung> notes;
    for (int b = 0; b < beats; ++b)
        notes.push_back({static_cast<double>(b), 1.0, pitches[static_cast<std::size_t>(b) % pitches.size()]});
    return line(notes, beats);
}

// The fields are tonic, minor flag, confidence and source. A default KeyEstimate has no tonic,
// which is how the tests below ask for a refusal.
const KeyEstimate kC {0, 0, 0.8f, 3};
const KeyEstimate kAm {9, 1, 0.8f, 3};

std::vector<detail::Cand> library(const Hearing& h, const KeyEstimate& key, int genre = -1)
{
    // The same two steps each time: read the melody, then score the rows against it. A refused
    // melody is reported with EXPECT, because ASSERT can't be used in a function that returns a
    // value, and the empty list then makes the callers' null checks fail. The list of seen layouts
    // starts empty, so one call can't hide rows from the next.
    const auto melody = detail::melodyOf(h, Region {}, key);
    EXPECT_TRUE(melody);
    std::vector<std::string> seen;
    return melody ? detail::scoreLibrary(*melody, key, genre, seen) : std::vector<detail::Cand> {};
}

const detail::Cand* find(const std::vector<detail::Cand>& cands, const std::string& id, int tier = 0)
{
    // The result points into the caller's vector and is valid only as long as that vector lives. A
    // temporary list may be passed only where the pointer is compared with null in the same
    // expression, as the five-beat drone check does.
    for (const detail::Cand& c : cands)
        if (c.option.id == id && c.option.tier == tier)
            return &c;
    return nullptr;
}

std::vector<double> lengths(const ChordTrack& t)
{
    std::vector<double> out;
    for (const ChordSpan& s : t.spans)
        out.push_back(s.length);
    return out;
}

} // namespace

TEST(Harmonize, MelodyTakesTheTopNoteOfEachSixteenth)
{
    // C and G start together, with the G half as long, and a D follows after a silence. This
    // covers overlap, the return to the held lower note and a gap in one line.
    const Hearing h = line({{0, 1, 60}, {0, 0.5, 67}, {1.5, 0.25, 62}}, 4);
    const auto m = detail::melodyOf(h, Region {}, kC);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->beats, 4.0);
    std::vector<int> indices;
    std::vector<int> pitches;
    for (const detail::Step& s : m->steps) {
        indices.push_back(s.index);
        pitches.push_back(s.pitch);
    }
    // Four steps make a beat, so the D at 1.5 beats has index 6. Steps 4 and 5 are silent and are
    // left out rather than stored as rests, which means a position in the vector is not a time;
    // use the index.
    EXPECT_EQ(indices, (std::vector<int> {0, 1, 2, 3, 6}));
    EXPECT_EQ(pitches, (std::vector<int> {67, 67, 60, 60, 62}));
    EXPECT_DOUBLE_EQ(m->steps[0].weight, 1.0 * (0.5 + 0.5)) << "the downbeat";
    EXPECT_NEAR(m->steps[1].weight, 0.12, 1e-6) << "an odd sixteenth";
    // The fifth entry is the D at index 6, halfway through a beat, not sixteenth number 4.
    EXPECT_NEAR(m->steps[4].weight, 0.25, 1e-6) << "an eighth";
    EXPECT_FALSE(m->low);

    // Three notes of equal length make the middle pitch the median: 40, 51, 60 against 40, 52, 60.
    // The 40 is in both lines, so one deep note doesn't make a line low.
    EXPECT_TRUE(detail::melodyOf(everyBeat({51, 40, 60}, 3), Region {}, kC)->low) << "median 51";
    EXPECT_FALSE(detail::melodyOf(everyBeat({52, 40, 60}, 3), Region {}, kC)->low) << "median 52";

    EXPECT_FALSE(detail::melodyOf(h, Region {}, KeyEstimate {})) << "no tonic";
    Hearing notTonal = h;
    notTonal.tonal = false;
    EXPECT_FALSE(detail::melodyOf(notTonal, Region {}, kC));
    // The same numbers now count as seconds. Without a tempo they can't be placed on sixteenths,
    // so the melody is refused; with 120 beats a minute two beats pass each second and it can be
    // read.
    Hearing seconds = h;
    seconds.beats = false;
    EXPECT_FALSE(detail::melodyOf(seconds, Region {}, kC)) << "seconds need a tempo";
    Region at120;
    at120.bpm = 120;
    EXPECT_TRUE(detail::melodyOf(seconds, at120, kC));
    // A sixteenth is 0.25 beats, so a window of 0.2 holds no whole step even though a note sounds
    // in it.
    EXPECT_FALSE(detail::melodyOf(line({{0, 1, 60}}, 0.2), Region {}, kC)) << "under a sixteenth";
    EXPECT_FALSE(detail::melodyOf(line({}, 4), Region {}, kC)) << "no notes";
}

TEST(Harmonize, FitRewardsChordTonesAndPunishesClashesOnBeats)
{
    // A span is start, length, root, quality and bass, where bass -1 means that the root is the
    // bass. The steps below are index, pitch and weight, with the weights set by hand so that the
    // fractions can be worked out on paper.
    const std::vector<ChordSpan> cMajor {{0, 4, 0, "M", -1}};
    const auto fit = [&](std::vector<detail::Step> steps, bool low, const std::vector<ChordSpan>& spans) {
        return detail::scoreUnder(steps, spans, low);
    };
    // C and E on the beat: all chord tones.
    EXPECT_DOUBLE_EQ(fit({{0, 60, 1.0}, {4, 64, 0.5}}, false, cMajor).fit, 1.0);
    // Low: C is the bass and earns half again; the weight is 1.5 × the total.
    const detail::Fit low = fit({{0, 48, 1.0}, {4, 52, 0.5}}, true, cMajor);
    EXPECT_DOUBLE_EQ(low.weight, 2.25);
    // The low C earns 1.0 × 1.5 as the bass and the E its plain 0.5, together 2.0. The divisor
    // takes each step at the bass rate, so a low line reaches 1.0 only when all its weight lies on
    // bass notes.
    EXPECT_DOUBLE_EQ(low.fit, 2.0 / 2.25);
    // F (a semitone above E) on a beat costs its weight; off the beat it costs nothing.
    EXPECT_DOUBLE_EQ(fit({{0, 60, 1.0}, {4, 65, 0.5}}, false, cMajor).fit, 0.5 / 1.5);
    // On the beat the F is taken off: (1.0 - 0.5) / 1.5. At index 5 it earns nothing, but its
    // weight stays in the divisor: 1.0 / 1.5.
    EXPECT_DOUBLE_EQ(fit({{0, 60, 1.0}, {5, 65, 0.5}}, false, cMajor).fit, 1.0 / 1.5);
    // D is no chord tone and no semitone above one: nothing.
    EXPECT_DOUBLE_EQ(fit({{0, 60, 1.0}, {4, 62, 1.0}}, false, cMajor).fit, 0.5);
    // No chord: nothing earned, nothing lost.
    EXPECT_DOUBLE_EQ(fit({{0, 61, 1.0}}, false, {{0, 4, -1, "", -1}}).fit, 0.0);
    // Each step is judged on the span sounding at its time; past the last span, the last.
    const std::vector<ChordSpan> two {{0, 2, 0, "M", -1}, {2, 2, 7, "M", -1}};
    // Index 8 is beat 2, exactly where G major starts, and D belongs to that chord but not to C
    // major. Index 20 is beat 5, past the end at 4, and its G is still judged on G major. A span
    // therefore includes its start.
    EXPECT_DOUBLE_EQ(fit({{0, 60, 1.0}, {8, 62, 1.0}, {20, 67, 1.0}}, false, two).fit, 1.0);
    // A bass note of the slash chord counts for a low line.
    const detail::Fit slash = fit({{0, 40, 1.0}}, true, {{0, 4, 0, "M", 4}});
    // E is also a chord tone of C major, so without the slash bass it would earn 1.0 of 1.5. The
    // full 1.0 shows that the bass rate follows the written bass and not the root.
    EXPECT_DOUBLE_EQ(slash.fit, 1.0);
    // With no steps the total weight is zero, and the fit must come out as 0 instead of a division
    // by zero.
    EXPECT_EQ(fit({}, false, cMajor).fit, 0.0);

    // Each span is written as root, quality, bass and length in sixteenths, so 2.5 beats become
    // 10. Starts are not part of the text, and the space after each span, the last one included,
    // belongs to it.
    EXPECT_EQ(detail::signatureOf({{0, 4, 0, "M7", -1}, {4, 2.5, 11, "m", 2}}), "0M7/-1:16 11m/2:10 ");
}

TEST(Harmonize, RowsAreLaidUnderTheMelodysLength)
{
    const std::vector<detail::Cand> sixteen = library(everyBeat({60, 64, 67}, 16), kC);
    const detail::Cand* popAxis = find(sixteen, "pop-axis");
    ASSERT_NE(popAxis, nullptr);
    EXPECT_EQ(lengths(popAxis->option.track), (std::vector<double> {4, 4, 4, 4}));
    EXPECT_EQ(popAxis->option.track.length, 16.0);
    EXPECT_EQ(popAxis->option.track.key, kC);

    // A minor row under a major key lies on the relative minor: drone is A minor here.
    const detail::Cand* drone = find(sixteen, "drone");
    ASSERT_NE(drone, nullptr);
    EXPECT_EQ(lengths(drone->option.track), (std::vector<double> {4, 4, 4, 4}));
    // The relative minor lies nine semitones above the major tonic: 0 + 9 is A.
    EXPECT_EQ(drone->option.track.spans[0].root, 9);

    const detail::Cand* blues8 = find(sixteen, "blues-8");
    ASSERT_NE(blues8, nullptr);
    // The lengths add up to the melody's 16 beats and keep their proportions, with one chord twice
    // as long as the others. The shortest last 2 beats, which is still accepted.
    EXPECT_EQ(lengths(blues8->option.track), (std::vector<double> {2, 2, 4, 2, 2, 2, 2}));
    const detail::Cand* risingSun = find(sixteen, "rising-sun");
    ASSERT_NE(risingSun, nullptr);
    EXPECT_EQ(lengths(risingSun->option.track), std::vector<double>(8, 2.0));
    // A chord of four beats squeezed to a third would last 4/3 beats. The tiers are checked one by
    // one, because find looks at a single tier.
    for (int tier : {0, 1, 2})
        EXPECT_EQ(find(sixteen, "blues-12", tier), nullptr) << "squeezed to a third, its chords last under 2 beats";

    const std::vector<detail::Cand> twelve = library(everyBeat({60, 64, 67}, 12), kC);
    // Spread evenly over 12 beats the four chords would last 3 each, more than the 2-beat limit,
    // and yet the row is refused at every tier. Long enough chords alone don't let a row in.
    for (const detail::Cand& c : twelve)
        EXPECT_NE(c.option.id, "pop-axis");
    const detail::Cand* iVi = find(twelve, "minor-i-vi");
    ASSERT_NE(iVi, nullptr);
    EXPECT_EQ(lengths(iVi->option.track), (std::vector<double> {4, 4, 4}));
    EXPECT_EQ(iVi->option.track.spans[2].root, iVi->option.track.spans[0].root) << "the first chord again";

    const std::vector<detail::Cand> six = library(everyBeat({60, 64}, 6), kC);
    const detail::Cand* droneSix = find(six, "drone");
    ASSERT_NE(droneSix, nullptr);
    // A repeat may be cut at the melody's end as long as the last piece keeps 2 beats: 4 + 2
    // passes here, while 4 + 1 is refused below.
    EXPECT_EQ(lengths(droneSix->option.track), (std::vector<double> {4, 2}));
    EXPECT_EQ(find(library(everyBeat({60, 64}, 5), kC), "drone"), nullptr) << "a cut chord of 1 beat";

    // Under a minor key a major-family row lies a minor third up, on the relative major.
    const std::vector<detail::Cand> inMinor = library(everyBeat({57, 60, 64}, 16), kAm);
    const detail::Cand* popInMinor = find(inMinor, "pop-axis");
    ASSERT_NE(popInMinor, nullptr);
    // Three semitones above A: 9 + 3 = 12, which wraps to 0, or C.
    EXPECT_EQ(popInMinor->option.track.spans[0].root, 0);
}

TEST(Harmonize, EachChordLayoutIsScoredOnce)
{
    const std::vector<detail::Cand> cands = library(everyBeat({60, 64, 67}, 16), kC);
    std::set<std::string> signatures;
    for (const detail::Cand& c : cands)
        EXPECT_TRUE(signatures.insert(c.signature).second) << c.option.id << " " << c.signature;
    // Where richer tiers give the same chords, their layout has already been scored, so the row
    // survives once, at the simplest tier.
    int oneNote = 0;
    for (const detail::Cand& c : cands)
        if (c.option.id == "one-note") {
            ++oneNote;
            EXPECT_EQ(c.option.tier, 0);
        }
    EXPECT_EQ(oneNote, 1) << "the same chords at every tier";

    // Written tier: rhythm-changes as written is sevenths, the same layout as tier 1 except the V7.
    const detail::Cand* asWritten = find(cands, "two-five-one", 1);
    ASSERT_NE(asWritten, nullptr);
    EXPECT_EQ(asWritten->option.track.spans[2].quality, "M7");

    // Candidates go by falling rank, then by id, then by tier. The tie rules matter because
    // harmonize takes the front of this list as its lead, which must be the same on each run.
    for (std::size_t i = 1; i < cands.size(); ++i) {
        const detail::Cand& a = cands[i - 1];
        const detail::Cand& b = cands[i];
        ASSERT_TRUE(a.rank > b.rank || (a.rank == b.rank && (a.option.id < b.option.id
                        || (a.option.id == b.option.id && a.option.tier <= b.option.tier))))
            << i;
    }

    const detail::Cand* popAxis = find(cands, "pop-axis");
    // Each entry is a root and the sixteenth on which it starts: chords at beats 0, 4, 8 and 12
    // give 0, 16, 32 and 48. The roots text drops the times.
    EXPECT_EQ(popAxis->motion, "0@0 7@16 9@32 5@48 ");
    EXPECT_EQ(popAxis->roots, "0 7 9 5 ");
    EXPECT_EQ(popAxis->rootCount, 4);
    EXPECT_NEAR(popAxis->baseComplexity, popAxis->option.complexity, 1e-9) << "triads: tier 0";
    const detail::Cand* popSevenths = find(cands, "pop-axis", 1);
    ASSERT_NE(popSevenths, nullptr);
    // Sevenths throughout add 1.0 to the complexity, and the base leaves that out, so both tiers
    // of a row share one base.
    EXPECT_NEAR(popSevenths->baseComplexity, popSevenths->option.complexity - 1.0, 1e-6);
    // The two candidates differ only in tier, so the other parts of the rank cancel out: what
    // remains is the difference in fit, less 0.03 for the higher tier.
    EXPECT_NEAR(popSevenths->rank - popAxis->rank, popSevenths->option.fit - popAxis->option.fit - 0.03, 1e-6);

    const std::vector<detail::Cand> pop = library(everyBeat({60, 64, 67}, 16), kC, 7);
    EXPECT_NEAR(find(pop, "pop-axis")->rank - popAxis->rank, 0.02, 1e-9) << "the genre adds 0.02";
}

TEST(Harmonize, OptionsWalkFromSimplerToMoreComplexAroundTheLead)
{
    const Hearing melody = everyBeat({60, 64, 67, 72, 69, 65, 62, 67}, 16);
    // A count of 0 gives an empty list with chosen at -1, so a caller must check chosen before
    // using it as an index.
    EXPECT_TRUE(harmonize(melody, Region {}, kC, -1, 0, nullptr).options.empty());
    EXPECT_EQ(harmonize(melody, Region {}, kC, -1, 0, nullptr).chosen, -1);
    EXPECT_TRUE(harmonize(melody, Region {}, KeyEstimate {}, -1, 7, nullptr).options.empty());

    const HarmonizeResult one = harmonize(melody, Region {}, kC, -1, 1, nullptr);
    ASSERT_EQ(one.options.size(), 1u);
    EXPECT_EQ(one.chosen, 0);
    // Built with the same melody, key and genre as the call above, so its front is the candidate
    // that harmonize should pick.
    const std::vector<detail::Cand> cands = library(melody, kC);
    EXPECT_EQ(one.options[0], cands.front().option) << "the best-ranked candidate leads";

    for (const int count : {2, 3, 5, 7}) {
        const HarmonizeResult r = harmonize(melody, Region {}, kC, -1, count, nullptr);
        ASSERT_FALSE(r.options.empty());
        EXPECT_LE(r.options.size(), static_cast<std::size_t>(count));
        ASSERT_GE(r.chosen, 0);
        const ProgressionOption& lead = r.options[static_cast<std::size_t>(r.chosen)];
        EXPECT_EQ(lead, cands.front().option);
        for (std::size_t i = 0; i < r.options.size(); ++i) {
            if (i < static_cast<std::size_t>(r.chosen))
                EXPECT_LE(r.options[i].complexity, lead.complexity);
            if (i > static_cast<std::size_t>(r.chosen))
                EXPECT_GE(r.options[i].complexity, lead.complexity);
            // Pairs that touch the lead are left out because the two checks above cover them. The
            // test for i > 0 has to come first, since i is unsigned and i - 1 would wrap at zero.
            if (i > 0 && i != static_cast<std::size_t>(r.chosen) && i - 1 != static_cast<std::size_t>(r.chosen))
                EXPECT_LE(r.options[i - 1].complexity, r.options[i].complexity);
            EXPECT_GE(r.options[i].fit, lead.fit - 0.4 - 1e-6);
        }
    }
    // The loop accepts fewer options than asked for; this line makes sure that a melody with
    // enough fitting rows fills the whole count.
    EXPECT_EQ(harmonize(melody, Region {}, kC, -1, 7, nullptr).options.size(), 7u);
}

TEST(Harmonize, WrittenChordsLead)
{
    const Hearing melody = everyBeat({60, 64, 67, 72, 69, 65, 62, 67}, 16);
    // The written track is 8 beats long under a melody of 16. It must come back unchanged, neither
    // repeated nor stretched as the built-in rows are.
    ChordTrack written;
    written.length = 8;
    written.key = kC;
    written.spans = {{0, 4, 0, "M7", -1}, {4, 4, 5, "M", -1}};
    const HarmonizeResult r = harmonize(melody, Region {}, kC, -1, 5, &written);
    ASSERT_GE(r.chosen, 0);
    const ProgressionOption& lead = r.options[static_cast<std::size_t>(r.chosen)];
    EXPECT_EQ(lead.id, "seed");
    EXPECT_EQ(lead.name, "as written");
    EXPECT_EQ(lead.track, written) << "the written track itself";
    EXPECT_FLOAT_EQ(lead.complexity, complexityOf(written));
    EXPECT_EQ(lead.tier, 1) << "half the time a seventh: 0.5 rounds up";
    // Options are told apart by address, which works because lead refers to an element of the same
    // vector. The seed may appear once only.
    for (const ProgressionOption& o : r.options)
        if (&o != &lead)
            EXPECT_NE(o.id, "seed");

    // A track whose one span has root -1 holds no chord, so it is passed over and the lead comes
    // from the built-in rows again.
    ChordTrack empty;
    empty.length = 8;
    empty.spans = {{0, 8, -1, "", -1}};
    const HarmonizeResult ignored = harmonize(melody, Region {}, kC, -1, 5, &empty);
    ASSERT_GE(ignored.chosen, 0);
    EXPECT_NE(ignored.options[static_cast<std::size_t>(ignored.chosen)].id, "seed");
}
