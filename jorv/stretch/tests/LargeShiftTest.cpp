#include "jorv/state/engine/SampleData.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/stretch/SignalsmithStretcher.h"
#include "jorv/stretch/kit/OnsetFlux.h"
#include "jorv/state/stretch/Bounce.h"
#include "jorv/stretch/tests/StretchProbe.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using jorv::StretchEngine;
using jorv::StretchParams;
namespace probe = jorv::stretch::probe;

namespace {

constexpr int kRate = 48000;
using Tones = std::vector<double>;
// A minor in the middle of the keyboard: A3, C4, E4. A and C lie only 41.6 Hz apart.
const Tones kChord = {220.0, 261.625565, 329.627557};

// The held chord, each side with its own phases, `seconds` long with 10 ms fades at both
// ends, each tone with a slow vibrato of `vibratoCents` either way at 4.5 Hz (its own phase
// a tone). A tone is a pure tone (so that every other frequency holds nothing) or, with
// `harmonics` above 1, that many harmonics falling as 1 / h, its partials' sum as loud as
// the pure tone's peak.
probe::Stereo heldChord(const Tones& tones, double seconds, double vibratoCents = 0.0, int harmonics = 1)
{
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    const double fade = 0.01 * kRate;
    probe::Stereo x;
    x.left.resize(frames);
    x.right.resize(frames);
    std::vector<double> phase(tones.size(), 0.0);
    double weights = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        weights += 1.0 / h;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double g
            = 0.2 / weights * std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - i) / fade});
        double l = 0.0;
        double r = 0.0;
        for (std::size_t n = 0; n < tones.size(); ++n) {
            const double wobble = std::sin(2.0 * std::numbers::pi * 4.5 * t + static_cast<double>(n));
            phase[n] += 2.0 * std::numbers::pi * tones[n] * std::exp2(vibratoCents / 1200.0 * wobble) / kRate;
            for (int h = 1; h <= harmonics; ++h) {
                const double turn = 0.3 * (h - 1);
                l += std::sin(h * phase[n] + static_cast<double>(n) + turn) / h;
                r += std::sin(h * phase[n] + 0.7 * static_cast<double>(n + 1) + turn) / h;
            }
        }
        x.left[i] = static_cast<float>(g * l);
        x.right[i] = static_cast<float>(g * r);
    }
    return x;
}

// What a shifted held chord is measured by, over `size` frames from `from`.
struct ChordFigures {
    double oldPitchDb; // the loudest old tone that is none of the new ones, over the quietest new one
    double strayDb; // everything away from the new tones, over the new tones
};

// `spread` is how far from its nominal frequency a tone's power reaches (a vibrato's
// sidebands reach four of its rates out).
ChordFigures measure(const std::vector<float>& x, std::size_t from, const Tones& tones, double ratio,
    double spread = 12.0, int size = 32768)
{
    Tones shifted;
    double quietestNew = 1e9;
    for (const double f : tones) {
        shifted.push_back(f * ratio);
        quietestNew = std::min(quietestNew, probe::toneDb(x, from, f * ratio, kRate, 4.0, size));
    }
    double loudestOld = -1e9;
    for (const double f : tones) {
        bool isNew = false; // at +7 semitones the shifted A is the E that was played
        for (const double g : shifted)
            isNew = isNew || std::fabs(f - g) < 10.0;
        if (!isNew)
            loudestOld = std::max(loudestOld, probe::toneDb(x, from, f, kRate, 4.0, size));
    }
    return {loudestOld - quietestNew, probe::strayDb(x, from, shifted, kRate, spread, size)};
}

// How far a shifted chord `out` keeps its old partials (each tone's harmonics 1 …
// `harmonics`) below their level in the chord played, `in`, at the loudest, in dB, over
// `size` frames from `from`. Only old partials that no new one could mask count: with a
// vibrato of `cents` every partial sweeps a band as wide as its frequency allows, and the
// bands must keep two main lobes of the analysis apart. Each is read over its band.
double oldPartialsDb(const std::vector<float>& out, const std::vector<float>& in, std::size_t from, const Tones& tones,
    int harmonics, double ratio, double cents, int size = 32768)
{
    const double sweep = std::exp2(cents / 1200.0) - 1.0;
    const double lobes = 8.0 * kRate / size;
    double worst = -1e9;
    for (const double f : tones) {
        for (int h = 1; h <= harmonics; ++h) {
            const double old = f * h;
            bool clear = true;
            for (const double g : tones)
                for (int j = 1; j <= harmonics; ++j) {
                    const double now = g * j * ratio;
                    clear = clear && std::fabs(old - now) > lobes + sweep * (old + now);
                }
            if (clear) {
                const double within = 4.0 + sweep * old;
                worst = std::max(worst,
                    probe::toneDb(out, from, old, kRate, within, size)
                        - probe::toneDb(in, from, old, kRate, within, size));
            }
        }
    }
    return worst;
}

// Where the kit's onset finder finds hits in the channels' mix, pushed block by block.
std::vector<std::int64_t> onsetsFound(const probe::Stereo& x)
{
    jorv::stretch::kit::OnsetFlux flux;
    std::vector<std::int64_t> found;
    float mono[256];
    for (std::size_t i = 0; i < x.frames(); i += 256) {
        const std::size_t n = std::min<std::size_t>(256, x.frames() - i);
        for (std::size_t j = 0; j < n; ++j)
            mono[j] = 0.5f * (x.left[i + j] + x.right[i + j]);
        flux.push(mono, static_cast<int>(n));
        std::int64_t at = 0;
        while (flux.peek(at)) {
            found.push_back(at);
            flux.pop();
        }
    }
    return found;
}

// Onsets are counted in frames long enough to tell apart the shifted chord's closest tones
// (A and C an octave down, 20.8 Hz apart), so that their beating does not count.
constexpr int kOnsetFrames = 8192;

} // namespace

// A held A minor chord shifted by large intervals both ways, at several tempi, kit shapes
// and block sizes, still and wavering, played block by block as a player does: none of the
// old tones stays, no tone that was never played appears (a
// shifted region reading its neighbour's partial would make one), and nothing in it is an
// onset but its own entry.
TEST(LargeShifts, AHeldChordPlayedLiveLeavesNoOldPitchNoNewTonesAndNoOnsets)
{
    const struct {
        double semitones, tempo;
        int block; // output frames a block
        int kitBlock, kitHop; // 0: from the rate
        double vibratoCents = 0.0;
    } cases[] = {
        {12, 1.0, 256, 4096, 1024},
        {12, 0.8, 64, 4096, 1024},
        {12, 1.25, 1000, 4096, 1024},
        {-12, 1.0, 256, 4096, 1024},
        {-12, 1.25, 64, 4096, 1024},
        {7, 1.0, 256, 4096, 1024},
        {7, 0.8, 1000, 4096, 1024},
        {-7, 1.25, 256, 4096, 1024},
        {24, 1.0, 256, 4096, 1024},
        {24, 0.8, 64, 4096, 1024},
        {12, 1.0, 256, 0, 0},
        {-12, 0.8, 256, 0, 0},
        {12, 1.25, 256, 8192, 2048},
        // A played chord wavers: its partials' frequencies move from frame to frame.
        {12, 1.0, 256, 4096, 1024, 15.0},
        {-12, 1.0, 256, 4096, 1024, 15.0},
        {12, 0.8, 256, 0, 0, 15.0},
        {-12, 1.25, 256, 0, 0, 15.0},
    };
    const auto still = heldChord(kChord, 4.0);
    const auto wavering = heldChord(kChord, 4.0, 15.0);
    for (const auto& c : cases) {
        const auto& chord = c.vibratoCents > 0.0 ? wavering : still;
        StretchParams p;
        p.engine = StretchEngine::Signalsmith;
        p.tempoRatio = c.tempo;
        p.pitchRatio = std::exp2(c.semitones / 12.0);
        p.sigBlock = c.kitBlock;
        p.sigInterval = c.kitHop;
        jorv::SignalsmithStretcher s(kRate, p);
        const auto frames = static_cast<std::size_t>(static_cast<double>(chord.frames()) * c.tempo);
        const auto lead = static_cast<std::size_t>(s.latencyOutputFrames());
        auto out = probe::play(s, chord.left, chord.right, lead + frames + kRate / 2, c.block).left;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead));

        const auto held = measure(out, kRate, kChord, p.pitchRatio, c.vibratoCents > 0.0 ? 20.0 : 12.0);
        const char* shape = c.kitBlock == 0 ? "rate" : c.kitBlock == 4096 ? "4096" : "8192";
        EXPECT_LT(held.oldPitchDb, -40.0) << c.semitones << " st, tempo " << c.tempo << ", " << shape;
        EXPECT_LT(held.strayDb, -25.0) << c.semitones << " st, tempo " << c.tempo << ", " << shape;
        // The entry too: its first 170 ms.
        EXPECT_LT(measure(out, 0, kChord, p.pitchRatio, 12.0, 8192).oldPitchDb, -40.0)
            << c.semitones << " st, tempo " << c.tempo << ", " << shape << ", entry";
        EXPECT_LE(probe::onsetCount(out, kRate, kOnsetFrames), probe::onsetCount(chord.left, kRate, kOnsetFrames))
            << c.semitones << " st, tempo " << c.tempo << ", " << shape;
    }
}

// The same chord as a seamless loop, bounced offline the way a player's loop is: a pass
// holds none of the old tones, no new ones and no onset.
TEST(LargeShifts, AHeldChordBouncedOfflineLeavesNoOldPitchNoNewTonesAndNoOnsets)
{
    // The loop is three seconds of the chord's middle, its tones tuned to whole numbers of
    // cycles in it so that it plays on seamlessly and has no onset but its entry.
    const int start = kRate / 2;
    const int end = start + 3 * kRate;
    Tones tones;
    for (const double f : kChord)
        tones.push_back(std::round(f * 3.0) / 3.0);
    const auto chord = heldChord(tones, 4.0);
    auto sample = std::make_shared<jorv::SampleData>();
    sample->left = chord.left;
    sample->right = chord.right;
    sample->frames = static_cast<std::int32_t>(chord.frames());
    sample->sampleRate = static_cast<float>(kRate);
    const std::vector<float> loop(chord.left.begin() + start, chord.left.begin() + end);

    const struct {
        double semitones, tempo;
    } cases[] = {{12, 1.0}, {-12, 1.0}, {7, 0.8}, {24, 1.25}};
    for (const auto& c : cases) {
        jorv::RenderSig sig;
        sig.sample = sample.get();
        sig.start = start;
        sig.end = end;
        sig.rate = kRate;
        sig.params.engine = StretchEngine::Signalsmith;
        sig.params.tempoRatio = c.tempo;
        sig.params.pitchRatio = std::exp2(c.semitones / 12.0);
        const auto bounce = jorv::renderBounce(sig, sample, nullptr, 0, nullptr);
        ASSERT_NE(bounce, nullptr) << c.semitones;
        const std::vector<float>& out = bounce->left;

        const auto held = measure(out, 0, tones, sig.params.pitchRatio);
        EXPECT_LT(held.oldPitchDb, -40.0) << c.semitones << " st, tempo " << c.tempo;
        EXPECT_LT(held.strayDb, -25.0) << c.semitones << " st, tempo " << c.tempo;
        EXPECT_LE(probe::onsetCount(out, kRate, kOnsetFrames), probe::onsetCount(loop, kRate, kOnsetFrames))
            << c.semitones << " st, tempo " << c.tempo;
    }
}

// Drum hits over the held chord: the bins that take a hit's own content are only those the
// hit itself raised, so the chord's old tones, steady in bins the shift fills from below or
// above, do not sound again with every hit.
TEST(LargeShifts, DrumHitsOverAHeldChordDoNotBringBackItsOldPitch)
{
    const auto chord = heldChord(kChord, 4.0);
    const auto drums = jorv::test::drumLoop(120.0, 2, kRate, 3, 2);
    auto left = chord.left;
    auto right = chord.right;
    for (std::size_t i = 0; i < left.size() && i < drums.audio.frames(); ++i) {
        left[i] += 0.5f * drums.audio.channels[0][i];
        right[i] += 0.5f * drums.audio.channels[1][i];
    }
    for (const double semitones : {12.0, -12.0, 7.0}) {
        StretchParams p;
        p.engine = StretchEngine::Signalsmith;
        p.pitchRatio = std::exp2(semitones / 12.0);
        jorv::SignalsmithStretcher s(kRate, p);
        const auto lead = static_cast<std::size_t>(s.latencyOutputFrames());
        auto out = probe::play(s, left, right, lead + left.size(), 256).left;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead));
        // Three hats, a kick and a snare fall in the frames measured.
        EXPECT_LT(measure(out, kRate, kChord, p.pitchRatio).oldPitchDb, -45.0) << semitones << " st";
    }
}

// Noise has no partials: shifted up, the gaps between its regions are filled from their
// neighbours, so it keeps its level but for what an ideal shifter loses above the top (white
// noise a factor r up keeps 1 / r of its power).
TEST(LargeShifts, NoisePitchedUpKeepsItsLevel)
{
    const auto left = jorv::test::noise(3.0, 5, kRate, 0.2f, 1).channels[0];
    const auto right = jorv::test::noise(3.0, 6, kRate, 0.2f, 1).channels[0];
    const double in = probe::energy(left, kRate, 2 * kRate);
    for (const double semitones : {7.0, 12.0, 24.0}) {
        StretchParams p;
        p.engine = StretchEngine::Signalsmith;
        p.pitchRatio = std::exp2(semitones / 12.0);
        jorv::SignalsmithStretcher s(kRate, p);
        const long lead = s.latencyOutputFrames();
        const auto out = probe::play(s, left, right, static_cast<std::size_t>(lead) + left.size(), 256).left;
        const double levelDb = 10.0 * std::log10(probe::energy(out, lead + kRate, lead + 2 * kRate) / in);
        EXPECT_GT(levelDb, 10.0 * std::log10(1.0 / p.pitchRatio) - 1.0) << semitones << " st";
    }
}

// A close-voiced chord of rich tones (ten harmonics each) an octave down and up, still and
// wavering: its partials beat against each other (and, wavering, glide), the old ones that
// no new one covers stay 40 dB under their level in the chord played from the entry on, and
// no onset appears beyond the chord's own.
TEST(LargeShifts, AChordOfRichTonesShiftedAnOctaveLeavesNoOldPartialsAndNoOnsets)
{
    const struct {
        double semitones, vibratoCents;
    } cases[] = {{-12, 0.0}, {12, 0.0}, {-12, 15.0}, {12, 15.0}};
    for (const auto& c : cases) {
        const auto chord = heldChord(kChord, 4.0, c.vibratoCents, 10);
        StretchParams p;
        p.engine = StretchEngine::Signalsmith;
        p.pitchRatio = std::exp2(c.semitones / 12.0);
        p.sigBlock = 4096;
        p.sigInterval = 1024;
        jorv::SignalsmithStretcher s(kRate, p);
        const auto lead = static_cast<std::size_t>(s.latencyOutputFrames());
        auto out = probe::play(s, chord.left, chord.right, lead + chord.frames() + kRate / 2, 256).left;
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead));

        EXPECT_LT(oldPartialsDb(out, chord.left, kRate, kChord, 10, p.pitchRatio, c.vibratoCents), -40.0)
            << c.semitones << " st, vibrato " << c.vibratoCents;
        EXPECT_LT(oldPartialsDb(out, chord.left, 0, kChord, 10, p.pitchRatio, c.vibratoCents, 8192), -40.0)
            << c.semitones << " st, vibrato " << c.vibratoCents << ", entry";
        EXPECT_LE(probe::onsetCount(out, kRate, kOnsetFrames), probe::onsetCount(chord.left, kRate, kOnsetFrames))
            << c.semitones << " st, vibrato " << c.vibratoCents;
    }
}

// The kit's onset finder on held chords, pure and rich, still and wavering: their partials
// beat against each other, which is no hit; the chord's entry is, and so is every drum hit
// over a chord (each within a few milliseconds, none in between).
TEST(HeldChordOnsets, BeatingPartialsAreNoHitsButDrumsOverThemAre)
{
    for (const int harmonics : {1, 10}) {
        for (const double cents : {0.0, 15.0}) {
            const auto found = onsetsFound(heldChord(kChord, 4.0, cents, harmonics));
            ASSERT_EQ(found.size(), 1u) << harmonics << " harmonics, vibrato " << cents;
            EXPECT_LT(found[0], 512) << harmonics << " harmonics, vibrato " << cents;
        }
    }
    const auto drums = jorv::test::drumLoop(120.0, 2, kRate, 3, 2);
    auto mix = heldChord(kChord, 4.0, 15.0, 10);
    for (std::size_t i = 0; i < mix.frames() && i < drums.audio.frames(); ++i) {
        mix.left[i] += 0.5f * drums.audio.channels[0][i];
        mix.right[i] += 0.5f * drums.audio.channels[1][i];
    }
    const auto found = onsetsFound(mix);
    ASSERT_EQ(found.size(), drums.hats.size()); // a hat starts every hit, the chord's entry with the first
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(static_cast<double>(found[i]), static_cast<double>(drums.hats[i]), 256.0) << i;
}
