// Songs made in memory with known truth: tempo, first downbeat, music start, sections
// and key.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "jorv/track/SongAnalysisDetail.h"

namespace jorv::track::test {

// What one section plays.
enum class Style {
    groove, // kick on 1 and 3, snare on 2 and 4, closed hats on eighths, soft chords and bass
    lift, // the groove's drums with open hats on the off-beats and loud chords
    breakdown, // chords and hats only, no kick or snare
    pads, // chords alone
};

struct Section {
    int bars = 8;
    Style style = Style::groove;
};

// The defaults give 16 bars at 120 BPM in A minor, 32 s without any silence around them.
struct SongSpec {
    double bpm = 120.0;
    double leadSec = 0.0; // silence before the first downbeat
    double tailSec = 0.0; // silence after the last bar
    int sampleRate = 44100;
    // Counted in semitones from C, so 9 is A.
    int tonic = 9; // pitch class of the key
    bool minor = true;
    std::vector<Section> sections {{16, Style::groove}};
    // When false, the right channel stays empty instead of repeating the left.
    bool stereo = true;
};

struct Song {
    std::vector<float> left, right;
    double sampleRate = 44100.0;
    double barSec = 2.0;
    double firstDownbeatSec = 0.0;
    std::vector<int> sectionStarts; // bar numbers
};

// Renders the spec into one buffer: each instrument adds its samples on top of what is there, bar
// by bar, and the sum is clipped at the end. Both channels get the same samples, and the truth
// fields come from the same numbers that place the notes. The fixed noise seed makes repeated
// calls agree.
inline Song makeSong(const SongSpec& spec)
{
    Song song;
    song.sampleRate = spec.sampleRate;
    const double beatSec = 60.0 / spec.bpm;
    song.barSec = 4.0 * beatSec;
    song.firstDownbeatSec = spec.leadSec;
    int totalBars = 0;
    for (const Section& s : spec.sections) {
        // Stored before the section's own bars are added: sections of 8 and 4 bars start at bars 0
        // and 8.
        song.sectionStarts.push_back(totalBars);
        totalBars += s.bars;
    }
    const double seconds = spec.leadSec + totalBars * song.barSec + spec.tailSec;
    const auto frames = static_cast<std::size_t>(seconds * spec.sampleRate);
    std::vector<float> out(frames, 0.0f);
    const double sr = spec.sampleRate;

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> noise(1 << 16);
    for (float& v : noise)
        v = dist(rng);
    // Read position in the noise table, shared by the hits so that successive ones sound
    // different.
    std::size_t noiseAt = 0;

    // Each time is rounded to a frame on its own, so rounding errors do not pile up over a long
    // song.
    auto frameOf = [&](double sec) { return static_cast<std::size_t>(std::llround(sec * sr)); };
    auto kick = [&](double sec, float gain) {
        const std::size_t f0 = frameOf(sec);
        double phase = 0.0;
        // The second condition cuts a sound off at the end of the buffer; a song without a tail
        // needs it when a sound rings past the last bar.
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.25 * sr) && f0 + i < frames; ++i) {
            const double t = static_cast<double>(i) / sr;
            // The pitch falls from 155 Hz towards 45 Hz. Summing the phase step by step keeps the
            // wave continuous while the frequency changes.
            phase += 2.0 * std::numbers::pi * (45.0 + 110.0 * std::exp(-t / 0.03)) / sr;
            out[f0 + i] += gain * static_cast<float>(std::sin(phase) * std::exp(-t / 0.12));
        }
    };
    auto noiseHit = [&](double sec, float gain, double decaySec, double lengthSec, bool bright) {
        const std::size_t f0 = frameOf(sec);
        float prev = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t>(lengthSec * sr) && f0 + i < frames; ++i) {
            const float n = noise[(noiseAt + i) % noise.size()];
            const float v = bright ? n - prev : n; // a first difference tilts hats upwards
            prev = n;
            out[f0 + i] += gain * v * static_cast<float>(std::exp(-static_cast<double>(i) / sr / decaySec));
        }
        // An odd step shares no factor with the table's 65536 samples, so a start position comes
        // back only after 65536 hits.
        noiseAt += 7919;
    };
    // Noise plus a short 190 Hz body at half the gain.
    auto snare = [&](double sec, float gain) {
        noiseHit(sec, gain, 0.05, 0.2, false);
        const std::size_t f0 = frameOf(sec);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.1 * sr) && f0 + i < frames; ++i) {
            const double t = static_cast<double>(i) / sr;
            out[f0 + i]
                += gain * 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 190.0 * t) * std::exp(-t / 0.04));
        }
    };
    // A sustained tone of a few harmonics with soft edges.
    auto tone = [&](double sec, double lengthSec, double hz, float gain) {
        const std::size_t f0 = frameOf(sec);
        const auto len = static_cast<std::size_t>(lengthSec * sr);
        const double fadeSec = 0.01;
        for (std::size_t i = 0; i < len && f0 + i < frames; ++i) {
            const double t = static_cast<double>(i) / sr;
            // Rises over the first 10 ms and falls over the last 10 ms, which avoids clicks.
            // Chords held for a whole bar therefore dip briefly at each bar line.
            const double edge = std::min(1.0, std::min(t, lengthSec - t) / fadeSec);
            const double w = 2.0 * std::numbers::pi * hz * t;
            out[f0 + i]
                += gain * static_cast<float>(edge * (std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w)));
        }
    };
    // MIDI note 69 is 440 Hz and 12 notes are an octave, so note 57 gives 220 Hz.
    auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };

    // Chord roots as scale degrees (semitones above the tonic) and their triads.
    const int majorScale[7] = {0, 2, 4, 5, 7, 9, 11};
    const int minorScale[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = spec.minor ? minorScale : majorScale;
    // Entries are scale degrees counted from 0, used as indexes into the scale.
    const int progressionA[4] = {0, 5, 3, 4}; // i VI iv v  /  I vi IV V
    const int progressionB[4] = {3, 4, 0, 0};

    int bar = 0;
    for (const Section& s : spec.sections) {
        for (int b = 0; b < s.bars; ++b, ++bar) {
            // The bar number runs on across sections, while b restarts, so each section begins its
            // progression anew.
            const double t0 = spec.leadSec + bar * song.barSec;
            const int degree = (s.style == Style::groove ? progressionA : progressionB)[b % 4];
            const int root = 48 + spec.tonic + scale[degree];
            // The triad takes every second note of the scale, so chords stay in the key; degrees
            // past the seventh wrap round and go up an octave. In A minor, degree 5 gives root 65,
            // third 69 and fifth 72: F, A and C.
            const int third = 48 + spec.tonic + scale[(degree + 2) % 7] + ((degree + 2) >= 7 ? 12 : 0);
            const int fifth = 48 + spec.tonic + scale[(degree + 4) % 7] + ((degree + 4) >= 7 ? 12 : 0);
            const float padGain = s.style == Style::lift ? 0.09f : (s.style == Style::groove ? 0.05f : 0.08f);
            // The chord sounds an octave above the root, which leaves the lower octave to the bass
            // note.
            for (const int note : {root + 12, third + 12, fifth + 12})
                tone(t0, song.barSec, hz(note), padGain);
            // One short bass note per bar, on its first beat, marks the downbeat in the low band.
            if (s.style == Style::groove || s.style == Style::lift)
                tone(t0, beatSec * 0.4, hz(root), 0.12f);
            for (int beat = 0; beat < 4; ++beat) {
                const double tb = t0 + beat * beatSec;
                switch (s.style) {
                case Style::groove:
                    // Beats count from 0 here, so the even ones are 1 and 3.
                    if (beat % 2 == 0)
                        kick(tb, 0.7f);
                    else
                        snare(tb, 0.35f);
                    noiseHit(tb, 0.06f, 0.015, 0.05, true);
                    noiseHit(tb + beatSec / 2, 0.05f, 0.015, 0.05, true);
                    break;
                case Style::lift:
                    if (beat % 2 == 0)
                        kick(tb, 0.75f);
                    else
                        snare(tb, 0.45f);
                    noiseHit(tb + beatSec / 2, 0.12f, 0.08, 0.2, true);
                    break;
                case Style::breakdown:
                    noiseHit(tb, 0.05f, 0.015, 0.05, true);
                    break;
                case Style::pads:
                    break;
                }
            }
        }
    }
    // Overlapping sounds can add up to more than full scale.
    for (float& v : out)
        v = std::clamp(v, -1.0f, 1.0f);
    song.left = out;
    if (spec.stereo)
        song.right = out;
    return song;
}

// Silent measurement of `seconds` on round frame grids: onset frames of 10 ms, spectral
// frames of 40 ms, loudness blocks of 10 ms.
inline detail::Features emptyFeatures(double seconds)
{
    detail::Features f;
    // At this rate the steps are whole numbers of samples: 128 for 10 ms and 512 for 40 ms.
    f.sampleRate = 12800;
    f.seconds = seconds;
    f.hop = 0.01;
    f.chromaHop = 0.04;
    f.loudHop = 0.01;
    // The extra frame gives the very end of the song an index: 2 s make 201 onset frames and 51
    // spectral frames, but 200 loudness blocks.
    const auto frames = static_cast<std::size_t>(seconds / f.hop) + 1;
    // The onset curves share one length, so a frame index means the same time in each.
    for (auto* curve : {&f.low, &f.mid, &f.high, &f.onset, &f.onsetLowMid, &f.kick, &f.snare})
        curve->assign(frames, 0.0f);
    const auto spectra = static_cast<std::size_t>(seconds / f.chromaHop) + 1;
    for (auto* curve : {&f.bassEnergy, &f.midEnergy, &f.highEnergy})
        curve->assign(spectra, 0.0f);
    f.chroma.assign(spectra, {});
    // Rounded up, so a part block at the end still counts.
    const auto blocks = static_cast<std::size_t>(std::ceil(seconds / f.loudHop));
    f.loudness.assign(blocks, 0.0f);
    f.power.assign(blocks, 0.0f);
    return f;
}

} // namespace jorv::track::test
