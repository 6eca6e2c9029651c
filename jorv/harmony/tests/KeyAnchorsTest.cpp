// Where library rows meet the key calculator: the project key from a root and any spelling of
// a scale word or from a brief, the key a deck lands the project in, the key a pitched row is
// moved from and by how much, which slots rank by fit (pitched, no kit pad, no fixed key
// root), and how well a loop fits a chord track (including a track shorter than a beat, which
// has nothing to read), and a row's FIT line and weighted mean against the band, leaving out
// its own map and maps without a measure.
#include "jorv/harmony/KeyAnchors.h"

#include "jorv/harmony/CalcFit.h"
#include "jorv/harmony/CalcVocabulary.h"
#include "jorv/harmony/SongKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jorv;
using namespace jorv::library;
namespace calculator = jorv::harmony::calculator;

namespace {

// Builds a loop row as if its tags came from the file name. A null root or an empty scale leaves
// that tag unset, which differs from setting an empty word. The source argument applies to the
// root alone. The fixed path matters to the band test, whose map lookup recognises it.
SampleTags pitchedRow(const char* root, std::optional<const char*> scale, Source source = Source::Filename,
    int instrument = 11)
{
    SampleTags r;
    r.path = "/packs/bass.wav";
    r.kind.set(Kind::Loop, 0.9f, Source::Filename);
    r.instrument.set(instrument, 0.9f, Source::Filename);
    if (root)
        r.root.set(root, 0.9f, source);
    if (scale)
        r.scale.set(*scale, 0.9f, Source::Filename);
    return r;
}

// A note in beats, which loop() turns into seconds.
struct Played {
    double start; // beats at 120 BPM
    double length;
    int pitch;
};

// A one-bar loop at 120 BPM with its own key answer when `tonic` is 0 or more.
harmony::SampleMap loop(const std::vector<Played>& notes, int tonic = -1, const char* mode = "major")
{
    // Length and tempo must agree: four beats at 120 BPM last 4 * 0.5 = 2.0 seconds. Every map
    // made here has the id "loop", so a test that needs distinct samples must overwrite it.
    harmony::SampleMap m;
    m.id = "loop";
    m.name = "loop.wav";
    m.seconds = 2.0;
    m.tempo.bpm = 120;
    m.tempo.bars = 1;
    m.tempo.beats = 4;
    m.tempo.lengthOk = true;
    harmony::MapBar bar;
    bar.beats.resize(4);
    m.bars.push_back(bar);
    // Half a second per beat: a note at beat 2 lasting 2 beats starts at 1.0 s and runs for 1.0 s.
    for (const Played& p : notes)
        m.notes.push_back({p.start * 0.5, p.length * 0.5, p.pitch, 0.8, 0});
    // The default tonic of -1 leaves the map without a key answer. 0 is C and has to count as a
    // key.
    if (tonic >= 0) {
        harmony::KeyAnswer k;
        k.tonic = tonic;
        k.modeWord = mode;
        k.mode.name = std::string(harmony::calc::pcName(tonic)) + " " + mode;
        m.key = k;
    }
    return m;
}

harmony::ChordTrack chords(std::vector<harmony::ChordSpan> spans, double length)
{
    // The length is given apart from the spans and not worked out from them, so a caller must keep
    // the two in step.
    harmony::ChordTrack t;
    t.length = length;
    t.spans = std::move(spans);
    return t;
}

calculator::Key key(int root, const char* mode)
{
    // Dereferences the result unchecked, so pass a root from 0 to 11 and a mode word that
    // projectKey accepts.
    return *calculator::projectKey(root, mode);
}

} // namespace

TEST(KeyAnchors, ProjectKeyFromARootAndAWord)
{
    struct Case {
        int root;
        const char* word;
        int mode; // -1: no key
    };
    // Matching ignores case, and "harmonic" alone is enough for harmonic minor. An empty word and
    // the unlisted "lydian" both end up as minor, mode 1, so an unknown scale does not cost the
    // project its key; a root outside 0 to 11 does.
    const Case cases[] = {
        {0, "", 1},
        {9, "Harmonic Minor", 5},
        {9, "harmonic", 5},
        {2, "lydian", 1},
        {0, "MAJOR", 0},
        {7, "Dorian", 2},
        {4, "phrygian", 3},
        {5, "mixolydian", 4},
        {12, "major", -1},
        {-1, "major", -1},
    };
    for (const Case& c : cases) {
        const auto k = projectKeyOf(c.root, c.word);
        ASSERT_EQ(k.has_value(), c.mode >= 0) << c.root << " " << c.word;
        if (k) {
            EXPECT_EQ(k->root, c.root);
            EXPECT_EQ(k->mode, c.mode) << c.word;
        }
    }

    // One brief is changed step by step, so the order matters: "H" is tried while the scale is
    // still "major", which shows that the root name alone makes it fail.
    Target brief;
    EXPECT_FALSE(projectKeyOf(brief)) << "no root named";
    brief.root = "F#";
    EXPECT_EQ(projectKeyOf(brief)->mode, 1) << "minor unless the brief says otherwise";
    EXPECT_EQ(projectKeyOf(brief)->root, 6);
    brief.root = "Db";
    brief.scale = "major";
    EXPECT_EQ(projectKeyOf(brief), key(1, "major"));
    brief.root = "H";
    EXPECT_FALSE(projectKeyOf(brief));
}

TEST(KeyAnchors, LandingKeyOfADeck)
{
    const track::SongKey eMinor {4, true, 0.5f};
    const track::SongKey eMajor {4, false, 0.5f};
    const track::SongKey none {-1, true, 0.0f};
    using Landed = std::optional<std::pair<int, std::string>>;
    struct Case {
        int root;
        const char* word;
        track::SongKey song;
        float shift;
        Landed landed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The deck lands on the song's tonic plus the rounded shift, wrapped to 12, and nothing is
    // returned when the project is already there. E minor shifted by 2.4 gives 4 + 2 = 6; -1.5
    // rounds to -2 and gives 2. Unlike projectKeyOf, the word is matched by case, so "Major" reads
    // as minor and differs from an E major song. Mixolydian counts as major and dorian as minor.
    // The shift 3e9 is held to 1000000, which is 4 modulo 12, so 4 + 4 = 8.
    const Case cases[] = {
        {4, "minor", none, 0.0f, std::nullopt},
        {4, "minor", {12, true, 0.5f}, 0.0f, std::nullopt},
        {4, "minor", eMinor, 0.0f, std::nullopt},
        {4, "", eMinor, 0.0f, std::nullopt}, // empty reads as minor
        {4, "minor", eMinor, 2.4f, Landed {{6, "minor"}}},
        {4, "minor", eMinor, -1.5f, Landed {{2, "minor"}}}, // halves away from zero
        {4, "Major", eMinor, 0.0f, std::nullopt}, // a capital M is not major
        {4, "Major", eMajor, 0.0f, Landed {{4, "major"}}},
        {4, "mixolydian", eMajor, 0.0f, std::nullopt},
        {4, "dorian", eMajor, 12.0f, Landed {{4, "major"}}},
        {9, "minor", eMinor, nan, Landed {{4, "minor"}}}, // no shift from a broken value
        {4, "minor", eMinor, inf, std::nullopt},
        {4, "minor", eMinor, 3e9f, Landed {{8, "minor"}}}, // held to a million semitones
    };
    for (const Case& c : cases)
        EXPECT_EQ(landingKey(c.root, c.word, c.song, c.shift), c.landed)
            << c.root << " " << c.word << " song " << c.song.tonic << " shift " << c.shift;
}

TEST(KeyAnchors, KeyARowIsMovedFrom)
{
    // Without a scale tag the row is taken as minor, and the name keeps the flat spelling of the
    // tag instead of turning into C#.
    const auto dbMinor = keyForMove(pitchedRow("Db", std::nullopt), nullptr);
    ASSERT_TRUE(dbMinor);
    EXPECT_EQ(dbMinor->tonic, 1);
    EXPECT_EQ(dbMinor->mode, 1);
    EXPECT_EQ(dbMinor->name, "Db minor");
    EXPECT_EQ(dbMinor->p, 0.0);

    const auto gMajor = keyForMove(pitchedRow("G", "mixolydian"), nullptr);
    ASSERT_TRUE(gMajor);
    EXPECT_EQ(gMajor->mode, 0) << "mixolydian is of the major family";
    EXPECT_EQ(gMajor->name, "G major");

    // The map's key is used when its tonic equals the row's root, here 1 for both, and it brings a
    // finer mode than the tags have. The next map has tonic 2, so the row's own tags win and the
    // mode falls back to minor.
    const harmony::SampleMap dorian = loop({{0, 4, 61}}, 1, "dorian");
    const auto fromMap = keyForMove(pitchedRow("Db", std::nullopt), &dorian);
    ASSERT_TRUE(fromMap);
    EXPECT_EQ(fromMap->mode, 2) << "the map's own key, which has the same home";
    const harmony::SampleMap elsewhere = loop({{0, 4, 62}}, 2, "dorian");
    EXPECT_EQ(keyForMove(pitchedRow("Db", std::nullopt), &elsewhere)->mode, 1);

    EXPECT_FALSE(keyForMove(pitchedRow("C", "major", Source::Filename, 9), nullptr)) << "a drum loop";
    EXPECT_FALSE(keyForMove(pitchedRow("C", "major", Source::Audio), nullptr)) << "a root heard from audio";
    EXPECT_FALSE(keyForMove(pitchedRow(nullptr, "major"), nullptr));
    EXPECT_FALSE(keyForMove(pitchedRow("Cm", "major"), nullptr)) << "no note name";
    SampleTags noInstrument = pitchedRow("C", "major");
    noInstrument.instrument = {};
    EXPECT_FALSE(keyForMove(noInstrument, nullptr));

    // The move is the distance from the row's key to the project's, C to D being 2. A 0 can mean
    // either that the row has no usable key or that it is already home, so callers cannot tell the
    // two apart from this number.
    EXPECT_EQ(moveFor(pitchedRow(nullptr, std::nullopt), nullptr, key(2, "major")), 0);
    EXPECT_EQ(moveFor(pitchedRow("C", "major"), nullptr, key(2, "major")), 2);
    EXPECT_EQ(moveFor(pitchedRow("D", "major"), nullptr, key(2, "major")), 0);
}

TEST(KeyAnchors, WhichSlotsRankByFit)
{
    const auto slot = [](int instrument, int pad) {
        Slot s;
        s.instrument = instrument;
        s.pad = pad;
        return s;
    };
    EXPECT_TRUE(fitRanks(slot(11, -1)));
    EXPECT_TRUE(fitRanks(slot(17, -1)));
    EXPECT_FALSE(fitRanks(slot(9, -1)));
    // Pad 0 is a real pad and -1 means none, so a test for non-zero would let the first pad
    // through.
    EXPECT_FALSE(fitRanks(slot(11, 0)));
    EXPECT_FALSE(fitRanks(slot(18, -1)));
    EXPECT_FALSE(fitRanks(slot(-1, -1)));
    Slot fixedKey = slot(12, -1);
    // Root 0 is C, a valid fixed root, which is why the check has to be against -1 and not for a
    // non-zero value.
    fixedKey.keyRoot = 0;
    EXPECT_FALSE(fitRanks(fixedKey)) << "a strip fixed to a key root is not fitted";
    fixedKey.keyRoot = -1;
    EXPECT_TRUE(fitRanks(fixedKey));
}

TEST(KeyAnchors, FitOfALoopToAChordTrack)
{
    const calculator::Key cMajor = key(0, "major");
    const harmony::ChordTrack cChord = chords({{0, 4, 0, "M", -1}}, 4);
    const harmony::SampleMap chordTones = loop({{0, 4, 60}, {0, 4, 64}, {0, 4, 67}}, 0, "major");
    EXPECT_NEAR(*fitToTrack(chordTones, cChord, cMajor), 100.0, 1e-9);
    EXPECT_NEAR(*fitToTrack(chordTones, chords({{0, 4, 0, "", -1}}, 4), cMajor), 100.0, 1e-9) << "no word: major";

    // C# against C: out of the key and a semitone off a chord tone on every beat.
    const harmony::SampleMap rub = loop({{0, 4, 61}}, 0, "major");
    // The parts add up to 65 points: 30 for staying in key, 30 for avoiding clashes and 5 more. C#
    // loses both thirties and keeps the 5, about 7.7 percent.
    EXPECT_NEAR(*fitToTrack(rub, cChord, cMajor), 5.0 * 100.0 / 65.0, 1e-9);

    // A D held over C: in the key, clashing with nothing (C and E are a tone away).
    const harmony::SampleMap second = loop({{0, 4, 62}}, 0, "major");
    EXPECT_NEAR(*fitToTrack(second, cChord, cMajor), 100.0, 1e-9);

    // Half the time off the key: s = (0.5 - 0.7) / 0.3 < 0 counts 0; the beats with F# rub G.
    const harmony::SampleMap half = loop({{0, 2, 64}, {2, 2, 66}}, 0, "major");
    // Beats one and three weigh 1.5, two and four weigh 1.0. F# fills the last two, so 2.5 of 5.0
    // clash and the share left is 0.5. The fit is then (15 + 5) * 100 / 65, about 30.8.
    const double clashes = 1.0 - (1.5 + 1.0) / (1.5 + 1.0 + 1.5 + 1.0);
    EXPECT_NEAR(*fitToTrack(half, cChord, cMajor), (30.0 * clashes + 5.0) * 100.0 / 65.0, 1e-9);

    // A missing answer differs from a fit of 0: with nothing to measure the result is empty, so a
    // caller must check it before use. A span whose root is -1 carries no chord.
    EXPECT_FALSE(fitToTrack(loop({}, 0, "major"), cChord, cMajor)) << "no notes";
    EXPECT_FALSE(fitToTrack(chordTones, harmony::ChordTrack {}, cMajor)) << "an empty track";
    EXPECT_FALSE(fitToTrack(chordTones, chords({{0, 4, -1, "", -1}}, 4), cMajor)) << "no chord";
    EXPECT_FALSE(fitToTrack(chordTones, chords({{0, 1e-10, 0, "M", -1}}, 1e-10), cMajor))
        << "a track shorter than a beat has no beat to read";
    // Half a beat is enough to be read, unlike the 1e-10 above, so a track need not last a whole
    // beat.
    EXPECT_TRUE(fitToTrack(chordTones, chords({{0, 0.5, 0, "M", -1}}, 0.5), cMajor));
    harmony::SampleMap waltz = chordTones;
    waltz.meter = harmony::Meter {"3/4", 3, 4};
    EXPECT_FALSE(fitToTrack(waltz, cChord, cMajor)) << "kept out of the calculator by its meter";
    harmony::SampleMap noTempo = chordTones;
    noTempo.tempo = {};
    EXPECT_FALSE(fitToTrack(noTempo, cChord, cMajor)) << "no timed notes";
}

TEST(KeyAnchors, RowFitAgainstTheBand)
{
    const calculator::Key aMinor = key(9, "minor");
    auto own = std::make_shared<const harmony::SampleMap>(loop({{0, 2, 57}, {2, 2, 60}}, 9, "minor"));
    // Master and bass get ids of their own because loop() gives every map the same one, and a map
    // sharing the row's id is left out of the comparison. The twin keeps that id on purpose: it is
    // a separate object, so comparing pointers would not catch it.
    harmony::SampleMap masterMap = loop({{0, 4, 45}, {0, 4, 52}, {0, 4, 57}}, 9, "minor");
    masterMap.id = "master";
    harmony::SampleMap bassMap = loop({{0, 1, 33}, {1, 1, 35}, {2, 1, 36}, {3, 1, 38}}, 9, "minor");
    bassMap.id = "bass";
    harmony::SampleMap twinMap = *own; // another copy of the row's own sample
    const auto master = std::make_shared<const harmony::SampleMap>(masterMap);
    const auto bass = std::make_shared<const harmony::SampleMap>(bassMap);
    const auto twin = std::make_shared<const harmony::SampleMap>(twinMap);

    // Works out the expected percentage from the calculator's own parts, so this test pins how
    // rowFit combines the fits and not what a single fit is worth. The division needs at least one
    // part with weight.
    const auto percent = [&](const harmony::SampleMap& other) {
        const calculator::Fit f = calculator::fit(*own, other, aMinor, {}, {});
        double score = 0.0;
        double most = 0.0;
        for (const calculator::FitPart& p : f.parts) {
            score += p.score;
            most += p.weight;
        }
        return 100.0 * score / most;
    };

    FitContext context;
    context.key = aMinor;
    // The lambda holds own by reference, and the copies of the context made further down share
    // that reference, so own must outlive them all.
    context.mapOf = [&](const std::string& path) { return path == "/packs/bass.wav" ? own : nullptr; };
    context.against = {{master, 2.0, "master"}, {nullptr, 1.0, "nothing"}, {own, 1.0, "itself"},
        {twin, 1.0, "the same id"}, {bass, 1.0, "bass"}, {bass, 1.5, "bass again"}};

    const SampleTags row = pitchedRow("A", "minor");
    const RowFit r = rowFit(row, context);
    EXPECT_TRUE(r.calculable);
    EXPECT_EQ(r.move, 0);
    const double m = percent(masterMap);
    const double b = percent(bassMap);
    // Entries follow the order of the band. A weight of 1 is not shown, and 1.5 appears as x1
    // although the mean below counts it in full. The separator is a middle dot in UTF-8.
    EXPECT_EQ(r.line,
        std::to_string(std::lround(m)) + " vs master (x2) \xC2\xB7 " + std::to_string(std::lround(b)) + " vs bass \xC2\xB7 "
            + std::to_string(std::lround(b)) + " vs bass again (x1)");
    ASSERT_TRUE(r.fit);
    // The weights that count are 2.0 + 1.0 + 1.5 = 4.5; the null map, the row itself and its twin
    // add nothing to either side. The mean uses the unrounded percentages, not those printed in
    // the line.
    EXPECT_NEAR(*r.fit, (2.0 * m + 1.0 * b + 1.5 * b) / 4.5, 1e-9);

    // Moved into another key, the row says by how much.
    FitContext inC = context;
    // From A (9) up to C (0) is 0 - 9 = -9, which wraps to 3, the shorter way round.
    inC.key = key(0, "minor");
    EXPECT_EQ(rowFit(row, inC).move, 3);

    SampleTags shot = row;
    shot.kind.set(Kind::OneShot, 0.9f, Source::Filename);
    const RowFit one = rowFit(shot, inC);
    EXPECT_FALSE(one.calculable);
    EXPECT_FALSE(one.fit);
    EXPECT_EQ(one.move, 3) << "a one-shot gets only its move";
    EXPECT_EQ(one.line, "");

    FitContext noLookup = context;
    // An empty std::function throws when called, so rowFit has to test the lookup first and treat
    // the row as one without a map.
    noLookup.mapOf = nullptr;
    const RowFit unmapped = rowFit(row, noLookup);
    EXPECT_FALSE(unmapped.calculable);
    EXPECT_FALSE(unmapped.fit);

    FitContext onlySelf = context;
    // Calculable speaks of the row's own map and not of the band, so it stays true here while the
    // fit is empty.
    onlySelf.against = {{own, 1.0, "itself"}};
    const RowFit alone = rowFit(row, onlySelf);
    EXPECT_TRUE(alone.calculable);
    EXPECT_FALSE(alone.fit) << "nothing to compare with";

    // Made as a non-const copy so that its meter can be changed without touching own, which the
    // other contexts still use. A 3/4 map is found by the lookup yet cannot be calculated with, so
    // having a map is not enough.
    auto waltz = std::make_shared<harmony::SampleMap>(*own);
    waltz->meter = harmony::Meter {"3/4", 3, 4};
    FitContext threeFour = context;
    threeFour.mapOf = [&](const std::string&) { return waltz; };
    EXPECT_FALSE(rowFit(row, threeFour).calculable);
}
