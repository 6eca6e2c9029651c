// THE CALCULATOR over a small library: grooves and FX come only with their lookups, a top or
// percussion loop with a kick never reaches the list while a drum loop's kick is recorded,
// rows without a groove or a known shape use no handle, each section numbers its handles
// across its instruments and stops at its caps, a brief without a tempo describes the FX at
// 120 BPM; the loops that could lead come two per instrument and voicing (the leads in both
// passes), with their FIT only when something stays on the strips and their chords as degrees
// only when their map can be read; the hits that fit list only rows with a FIT; the blocks
// and headings stand or fall as the lines under them do; and the shown picks record each line's
// handle, path, instrument, voicing, loop and kick marks in line order.
#include "services/ai/CalculatorFacts.h"

#include "jorv/harmony/CalcKey.h"
#include "jorv/pick/tests/PickFixtures.h"
#include "services/ai/tests/ProducerFixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace jorv::ui {
namespace {

using library::Kind;
using library::Source;
using library::Voicing;

// The middle dot is written as its two UTF-8 bytes. This is a plain char pointer, so an expression
// joining it to another literal needs a std::string on one side.
constexpr const char* kDot = " \xc2\xb7 ";

// A pointer to the shared fixture function, so each call has to pass every argument. Passing
// std::nullopt for the kind gives a row that is described as "kind unknown".
constexpr auto rowOf = &::jorv::test::libraryRow;

// The voicing tag is what sorts a heard loop into the Poly or Mono pass. These rows go into
// Calculator::heard rather than into the store.
library::SampleTags heardLoop(const std::string& path, int instrument, Voicing voicing)
{
    library::SampleTags row = rowOf(path, instrument, Kind::Loop);
    row.voicing.set(voicing, 0.9f, Source::Audio);
    return row;
}

// Flattens a pick to one line in a fixed order, with the marks added only when set. The voicing
// prints as its number: 1 for Poly, 0 for Mono and -1 where the row has none, as in "T2
// /lib/drums/Drum Kick.wav 9 -1 loop kick".
std::string describe(const reply::ShownPick& p)
{
    return p.handle + " " + p.path + " " + std::to_string(p.instrument) + " " + std::to_string(p.voicing)
        + (p.isLoop ? " loop" : "") + (p.unfitForTopLoop ? " kick" : "");
}

// Comparing whole lists of strings checks the order and the count of the picks as well as their
// fields, and a mismatch prints readably.
std::vector<std::string> describe(const std::vector<reply::ShownPick>& picks)
{
    std::vector<std::string> out;
    for (const reply::ShownPick& p : picks)
        out.push_back(describe(p));
    return out;
}

// A library, its measured grooves and FX shapes, and the facts made from them.
struct Calculator {
    library::TagStore store;
    std::vector<library::SampleTags> heard;
    // Indexed by instrument number, 0 to 17, each entry holding the Poly count and then the Mono
    // count. It has to agree with the rows in heard: a loop whose count is zero gets no line, even
    // if its row is there.
    std::array<std::pair<int, int>, 18> heardCounts {};
    std::map<std::string, groove::Groove> grooves;
    std::map<std::string, fx::FxShape> shapes;
    std::optional<library::FitContext> fit;
    library::Target target;
    // These two switches leave the lookup itself unset, which is a different case from a lookup
    // that finds nothing for a path.
    bool withGrooves = true;
    bool withFx = true;
    std::vector<reply::ShownPick> shown;

    void add(std::vector<library::SampleTags> rows) { store.merge(std::move(rows)); }

    // Gathers the inputs afresh on each call, so a test can change a field and call again to see
    // the effect. The inputs point into this object, and the fixed seed keeps repeated calls
    // comparable.
    std::string facts()
    {
        calcfacts::Inputs in;
        in.target = &target;
        in.seed = 7;
        in.fit = fit ? &*fit : nullptr;
        // An unset function drops the whole section, while a function returning nullopt drops just
        // the row asked about. The tests need both, so the lookup is assigned only when wanted.
        if (withGrooves)
            in.grooveOf = [this](const std::string& path) {
                const auto it = grooves.find(path);
                return it == grooves.end() ? std::nullopt : std::optional<groove::Groove>(it->second);
            };
        if (withFx)
            in.fxOf = [this](const std::string& path) {
                const auto it = shapes.find(path);
                return it == shapes.end() ? std::nullopt : std::optional<fx::FxShape>(it->second);
            };
        in.heardRows = &heard;
        in.heardLoopCounts = &heardCounts;
        // The list is a member that outlives the call, so it is emptied first; otherwise the picks
        // of an earlier call could be mistaken for those of this one.
        shown.clear();
        return calcfacts::facts(in, store, shown);
    }
};

groove::Groove grooveWith(bool kick)
{
    return ::jorv::test::measuredGroove(kick, 0.87);
}

// Lasts 4.0 seconds with its peak at 3.9, the figures that the expected FX lines spell out.
fx::FxShape shapeOf(fx::Kind kind)
{
    return ::jorv::test::fxShape(kind, 4.0, 3.9);
}

const std::string kGroovesHeading
    = "THE GROOVES (the ears measured these loops; the TOP LOOP is the groove the band locks to \xe2\x80\x94 no kick "
      "\xe2\x80\x94 and a second DRUM LOOP swings with it):\n";
const std::string kFxHeading
    = "THE FX (measured by their shape; an FX strip's pick sits on every seam of its kind \xe2\x80\x94 a rise before "
      "the drop, a hit on its one, a fall after it, an atmosphere under the breakdown):\n";
const std::string kLoopsHeading
    = "THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this brief), each with its "
      "chords as degrees in its own key:\n";
// Expected when the fit context has something to rank against; with a context whose list is empty,
// the plain heading above is expected instead.
const std::string kRankedLoopsHeading
    = "THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this brief, ranked with their "
      "FIT against what stays on the strips, A minor), each with its chords as degrees in its own key:\n";
const std::string kHitsHeading
    = "THE HITS THAT FIT what stays on the strips (A minor), 0-100, MOVE the semitones a sample is moved by:\n";

TEST(CalculatorFactsTest, GroovesAndFx)
{
    Calculator c;
    // This row carries its own tempo and genre tags, so its line shows 122 bpm twice: once from
    // the tag and once, marked "(stated)", from the measured groove.
    library::SampleTags top = rowOf("/lib/top/Top A.wav", 8, Kind::Loop);
    top.bpm.set(122, 0.9f, Source::Filename);
    top.genre.set("house", 0.8f, Source::Folder);
    const library::SampleTags topKick = rowOf("/lib/top/Top Kick.wav", 8, Kind::Loop);
    const library::SampleTags percKick = rowOf("/lib/perc/Perc Kick.wav", 4, Kind::Loop);
    const library::SampleTags drumKick = rowOf("/lib/drums/Drum Kick.wav", 9, Kind::Loop);
    // Gets no entry in the grooves, so it must be missing from the list although a drum loop with
    // a kick is allowed there.
    const library::SampleTags drumPlain = rowOf("/lib/drums/Drum Plain.wav", 9, Kind::Loop);
    const library::SampleTags rise = rowOf("/lib/fx/Rise.wav", 17, Kind::OneShot);
    const library::SampleTags noise = rowOf("/lib/fx/Noise.wav", 17, Kind::OneShot);
    const library::SampleTags odd = rowOf("/lib/fx/Odd.wav", 17, std::nullopt);
    c.add({top, topKick, percKick, drumKick, drumPlain, rise, noise, odd});
    c.grooves[top.path] = grooveWith(false);
    c.grooves[topKick.path] = grooveWith(true);
    c.grooves[percKick.path] = grooveWith(true);
    // A default groove with just the kick set: unknown tempo, straight swing of 50, no hits and no
    // confidence. It is still listed, so a confidence of 0 does not keep a row out.
    c.grooves[drumKick.path] = groove::Groove {};
    c.grooves[drumKick.path].kick = true;
    c.shapes[rise.path] = shapeOf(fx::Kind::rise);
    // A shape of kind none counts as no shape, so this row is left out just like the noise row,
    // which has no entry at all.
    c.shapes[odd.path] = shapeOf(fx::Kind::none);

    // Handles run on from one instrument to the next: the top loop is T1 and the drum loop T2. The
    // top and percussion loops with a kick take no number, so there is no gap.
    const std::string grooves = kGroovesHeading + "  T1: top-loops" + kDot + "loop" + kDot + "122 bpm" + kDot + "house"
        + kDot + "122 bpm (stated)" + kDot + "swing 8ths 54 16ths 58" + kDot + "no kick" + kDot + "9 hits a bar" + kDot
        + "sure 0.87\n" + "  T2: drum-loops" + kDot + "loop" + kDot + "tempo unknown" + kDot + "swing 8ths 50 16ths 50"
        + kDot + "kick" + kDot + "0 hits a bar" + kDot + "sure 0.00\n";
    // At 120 BPM, 4.0 seconds hold 8 beats, which is 2.0 bars of four.
    const std::string effects = kFxHeading + "  F1: rise" + kDot + "4.0 s (2.0 bars at 120)" + kDot + "peak at 3.9 s"
        + kDot + "not tonal" + kDot + "sure 0.80\n";
    EXPECT_EQ(c.facts(), grooves + effects);
    EXPECT_EQ(describe(c.shown),
        (std::vector<std::string> {"T1 /lib/top/Top A.wav 8 -1 loop", "T2 /lib/drums/Drum Kick.wav 9 -1 loop kick",
            "F1 /lib/fx/Rise.wav 17 -1"}));

    // A brief with a tempo describes the FX at it.
    c.target.bpm = 90;
    // At 90 BPM the same 4.0 seconds hold 6 beats, or 1.5 bars.
    EXPECT_NE(c.facts().find("F1: rise" + std::string(kDot) + "4.0 s (1.5 bars at 90)"), std::string::npos);

    // Without their lookups the sections are left out; a fit context without a map lookup
    // adds nothing.
    c.fit = library::test::fitContext({}, {}, 0.6);
    c.fit->mapOf = nullptr;
    // Clears the tempo of 90 set above, so the FX text is again the one written for 120 and can be
    // compared whole.
    c.target = {};
    c.withGrooves = false;
    EXPECT_EQ(c.facts(), effects);
    c.withFx = false;
    EXPECT_EQ(c.facts(), "");
    EXPECT_TRUE(c.shown.empty());
    c.withGrooves = true;
    EXPECT_EQ(c.facts(), grooves);
}

TEST(CalculatorFactsTest, SectionsStopAtTheirCaps)
{
    // There are four loops for each of two instruments and seven FX. Three loops per instrument
    // and five FX are expected, so every group offers more than its cap.
    Calculator c;
    for (int i = 0; i < 4; ++i) {
        const library::SampleTags top = rowOf("/lib/top/Top " + std::to_string(i) + ".wav", 8, Kind::Loop);
        const library::SampleTags drums = rowOf("/lib/drums/Drums " + std::to_string(i) + ".wav", 9, Kind::Loop);
        c.add({top, drums});
        // The top loops must have no kick, or they would be left out before any cap was reached;
        // the drum loops may have one.
        c.grooves[top.path] = grooveWith(false);
        c.grooves[drums.path] = grooveWith(true);
    }
    for (int i = 0; i < 7; ++i) {
        const library::SampleTags fx = rowOf("/lib/fx/Fx " + std::to_string(i) + ".wav", 17, Kind::OneShot);
        c.add({fx});
        c.shapes[fx.path] = shapeOf(fx::Kind::hit);
    }
    // The text is ignored here; the call is made to fill c.shown.
    c.facts();
    std::vector<std::string> handles;
    std::vector<int> instruments;
    for (const reply::ShownPick& p : c.shown) {
        handles.push_back(p.handle);
        instruments.push_back(p.instrument);
    }
    EXPECT_EQ(handles, (std::vector<std::string> {"T1", "T2", "T3", "T4", "T5", "T6", "F1", "F2", "F3", "F4", "F5"}));
    EXPECT_EQ(instruments, (std::vector<int> {8, 8, 8, 9, 9, 9, 17, 17, 17, 17, 17}));
}

// A loop whose bars play the chords (root, quality) given, in A minor.
std::shared_ptr<const harmony::SampleMap> chordLoop(
    const std::string& path, const std::vector<std::pair<int, std::string>>& bars)
{
    // Starts from a copy of the shared in-key map, so the fields not set below keep that map's
    // values. Only the bars and the lengths that depend on them are replaced.
    harmony::SampleMap m = *library::test::inKey(path);
    m.bars.clear();
    for (const auto& [root, quality] : bars) {
        harmony::MapBar bar;
        // Bars count from 1: the size is read before the push, so the first bar gets 0 + 1.
        bar.bar = static_cast<int>(m.bars.size()) + 1;
        bar.root = root;
        bar.q = quality;
        // Each of the four beats repeats the bar's chord, so the beats and the bar never disagree.
        for (int b = 0; b < 4; ++b) {
            harmony::MapBeat beat;
            beat.root = root;
            beat.q = quality;
            bar.beats.push_back(beat);
        }
        m.bars.push_back(bar);
    }
    // The lengths follow the number of bars. Four bars give 16 beats and 8.0 seconds, which is 120
    // BPM and matches the tempo tag on the keys row.
    m.tempo.bars = static_cast<int>(bars.size());
    m.tempo.beats = 4 * m.tempo.bars;
    m.seconds = 2.0 * m.tempo.bars;
    return std::make_shared<const harmony::SampleMap>(std::move(m));
}

// The keys loop's bars as the calculator writes them.
std::string degreesOfKeys()
{
    // The first two Am bars run together as "x2", but the last one stands after F and so starts a
    // token of its own.
    return "Am i x2 | F VI | Am i";
}

// Heard keys and leads (the leads heard both ways), and bass rows for the hits.
struct LeadingLoops : ::testing::Test {
    Calculator c;
    library::SampleTags keys = heardLoop("/heard/keys.wav", 12, Voicing::Poly);
    // Has no entry in the maps, so its line never shows chords; the mono lead has a map without
    // chords and reads "N.C.".
    library::SampleTags leadPoly = heardLoop("/heard/lead poly.wav", 14, Voicing::Poly);
    library::SampleTags leadMono = heardLoop("/heard/lead mono.wav", 14, Voicing::Mono);
    library::SampleTags bassHit = rowOf("/lib/bass/Bass B.wav", 11, std::nullopt);
    library::SampleTags bassShot = rowOf("/lib/bass/Bass Shot.wav", 11, Kind::OneShot);
    library::SampleTags bassLoop = rowOf("/lib/bass/Bass Loop.wav", 11, Kind::Loop);
    std::map<std::string, std::shared_ptr<const harmony::SampleMap>> maps;

    // Fills the rows, counts and maps before a test body runs, which fitAgainst relies on because
    // it hands the maps to the fit context.
    void SetUp() override
    {
        keys.root.set("A", 0.8f, Source::Filename);
        keys.scale.set("minor", 0.8f, Source::Filename);
        keys.bpm.set(120, 0.8f, Source::Filename);
        bassHit.root.set("B", 0.8f, Source::Filename);
        bassHit.scale.set("minor", 0.8f, Source::Filename);
        bassShot.root.set("A", 0.8f, Source::Filename);
        c.heard = {keys, leadPoly, leadMono};
        c.heardCounts[12] = {1, 0};
        c.heardCounts[14] = {1, 1};
        c.add({bassHit, bassShot, bassLoop});
        // Am, Am, F, Am: "Am i x2 | F VI | Am i".
        maps[keys.path] = chordLoop(keys.path, {{9, "m"}, {9, "m"}, {5, ""}, {9, "m"}});
        maps[leadMono.path] = library::test::inKey(leadMono.path);
        // The notes 47, 50 and 54 are B, D and F sharp, a B minor triad. Moved down two semitones
        // they become 45, 48 and 52, which are A, C and E, hence the MOVE -2 expected against the
        // A minor bed.
        maps[bassHit.path] = library::test::loopMap(bassHit.path, {{0, 1, 47}, {1, 1, 50}, {2, 1, 54}}, 11, "minor");
        maps[bassShot.path] = library::test::inKey(bassShot.path);
        maps[bassLoop.path] = library::test::inKey(bassLoop.path);
        // With both lookups off, the expected texts hold nothing but the loops and the hits.
        c.withGrooves = false;
        c.withFx = false;
    }

    // A context is made in either case. With nothing staying its list is empty but its maps are
    // still there, so the loops keep their chords while the FIT and the hits go.
    void fitAgainst(bool somethingStays)
    {
        std::vector<library::FitAgainst> against;
        if (somethingStays)
            against.push_back({library::test::aMinorBed(), 1.0, "bed"});
        c.fit = library::test::fitContext(maps, against, 0.6);
    }

    // Call fitAgainst first, since this dereferences c.fit. The expected FIT comes from the same
    // scoring the facts use, so the tests check where it appears, not the score itself.
    std::string fitOf(const library::SampleTags& row) const { return calcfacts::fitText(library::rowFit(row, *c.fit)); }
};

TEST_F(LeadingLoops, RankedAgainstWhatStays)
{
    fitAgainst(true);
    const std::string text = c.facts();
    // Stops the test at once, because with an empty FIT the hit would have no reason to be listed
    // and the comparison below would tell little.
    ASSERT_FALSE(fitOf(bassHit).empty()) << "the fixture's hit must have a FIT";
    EXPECT_NE(fitOf(bassHit).find(std::string(kDot) + "MOVE -2"), std::string::npos) << fitOf(bassHit);
    // Of the three bass rows in the store, only the B minor one is expected under the hits. The
    // chords follow the FIT on a loop's line and are missing for L2, which has no map.
    const std::string expected = kRankedLoopsHeading + "  L1: keys/piano POLY" + kDot + "loop" + kDot + "120 bpm" + kDot
        + "A minor" + fitOf(keys) + kDot + "in A minor: " + degreesOfKeys() + "\n" + "  L2: leads POLY" + kDot + "loop"
        + fitOf(leadPoly) + "\n" + "  L3: leads MONO" + kDot + "loop" + fitOf(leadMono) + kDot + "in A minor: N.C.\n"
        + kHitsHeading + "bass:\n" + "  P1: kind unknown" + kDot + "B minor" + fitOf(bassHit) + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(describe(c.shown),
        (std::vector<std::string> {"L1 /heard/keys.wav 12 1 loop", "L2 /heard/lead poly.wav 14 1 loop",
            "L3 /heard/lead mono.wav 14 0 loop", "P1 /lib/bass/Bass B.wav 11 -1"}));
}

TEST_F(LeadingLoops, WithNothingStayingThereIsNoFitAndNoHits)
{
    fitAgainst(false);
    EXPECT_EQ(c.facts(),
        kLoopsHeading + "  L1: keys/piano POLY" + kDot + "loop" + kDot + "120 bpm" + kDot + "A minor" + kDot
            + "in A minor: " + degreesOfKeys() + "\n" + "  L2: leads POLY" + kDot + "loop\n" + "  L3: leads MONO" + kDot
            + "loop" + kDot + "in A minor: N.C.\n");
}

TEST_F(LeadingLoops, BlocksStandOnlyWithTheirLines)
{
    // Hits but no loop that could lead: the loops heading stands alone ahead of the hits.
    fitAgainst(true);
    // The heard rows stay in place; clearing the counts alone is enough to take every loop line
    // away.
    c.heardCounts = {};
    const std::string hitsOnly = c.facts();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the two headings and the first hit.
    EXPECT_EQ(hitsOnly.rfind(kRankedLoopsHeading + kHitsHeading + "bass:\n  P1: ", 0), 0u) << hitsOnly;

    // Neither: nothing of either block, only what the other sections give.
    c.store = {};
    EXPECT_EQ(c.facts(), "");
    c.withFx = true;
    const library::SampleTags rise = rowOf("/lib/fx/Rise.wav", 17, Kind::OneShot);
    c.add({rise});
    c.shapes[rise.path] = shapeOf(fx::Kind::rise);
    EXPECT_EQ(c.facts().rfind(kFxHeading, 0), 0u);
}

TEST(CalculatorFactsTest, RowDescriptions)
{
    library::SampleTags row = rowOf("/a.wav", 11, std::nullopt);
    EXPECT_EQ(calcfacts::rowDescription(row), "kind unknown");
    row.kind.set(Kind::OneShot, 0.9f, Source::Folder);
    row.scale.set("minor", 0.8f, Source::Filename); // never shown without its root
    EXPECT_EQ(calcfacts::rowDescription(row), "one-shot");
    row.kind.set(Kind::Loop, 0.9f, Source::Folder);
    row.bpm.set(124, 0.9f, Source::Filename);
    row.root.set("F#", 0.8f, Source::Filename);
    row.genre.set("techno", 0.8f, Source::Folder);
    // An empty style adds neither a field nor a trailing dot to the line.
    row.style.set("", 0.8f, Source::Ai);
    EXPECT_EQ(
        calcfacts::rowDescription(row), std::string("loop") + kDot + "124 bpm" + kDot + "F# minor" + kDot + "techno");
    row.style.set("dark warm", 0.8f, Source::Ai);
    // With the scale gone the root is still written, as "F#" alone.
    row.scale = {};
    EXPECT_EQ(calcfacts::rowDescription(row),
        std::string("loop") + kDot + "124 bpm" + kDot + "F#" + kDot + "techno" + kDot + "dark warm");
}

TEST(CalculatorFactsTest, FitTexts)
{
    // The fit is rounded to a whole number, so 81.5 reads 82 and 81.4 reads 81. A move carries its
    // sign and is left out at 0, while a fit of 0 is still written. With no fit, or one that is
    // not a number, the move is dropped as well.
    const struct {
        std::optional<double> fit;
        int move;
        std::string text;
    } cases[] = {
        {81.5, -3, std::string(kDot) + "FIT 82" + kDot + "MOVE -3"},
        {81.4, 2, std::string(kDot) + "FIT 81" + kDot + "MOVE +2"},
        {100.0, 0, std::string(kDot) + "FIT 100"},
        {0.0, 0, std::string(kDot) + "FIT 0"},
        {std::nullopt, 4, ""},
        {std::numeric_limits<double>::quiet_NaN(), 1, ""},
    };
    for (const auto& c : cases) {
        library::RowFit measured;
        measured.fit = c.fit;
        measured.move = c.move;
        EXPECT_EQ(calcfacts::fitText(measured), c.text);
    }
}

TEST(CalculatorFactsTest, DegreeTokensRunTogether)
{
    // Sets just the chord and the numeral of each bar, the two parts a token is made of.
    const auto mapOf = [](std::vector<std::pair<std::string, std::string>> bars) {
        harmony::calculator::DegreeMap map;
        for (const auto& [chord, numeral] : bars) {
            harmony::calculator::DegreeBar bar;
            bar.chord = chord;
            bar.numeral = numeral;
            map.bars.push_back(bar);
        }
        return map;
    };
    // Neighbours join only when chord and numeral both match, so "C III" and a C without a numeral
    // stay apart. A bar without a numeral is written as its chord alone, and a map without bars
    // gives an empty text.
    const struct {
        std::vector<std::pair<std::string, std::string>> bars;
        std::string tokens;
    } cases[] = {
        {{}, ""},
        {{{"Am", "i"}, {"Am", "i"}, {"F", "VI"}, {"Am", "i"}}, "Am i x2 | F VI | Am i"},
        {{{"N.C.", ""}, {"N.C.", ""}, {"N.C.", ""}}, "N.C. x3"},
        {{{"C", "III"}, {"C", ""}}, "C III | C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calcfacts::degreeTokens(mapOf(c.bars)), c.tokens);
}

} // namespace
} // namespace jorv::ui
