// The rules of the per-player control row that need no widget: loop-length and slice-grid
// words, which tempo the BPM field shows and whether it may be edited, which field drives a
// turntable player's rate, the turntable default of a mode pill, the value texts of the
// row's knobs and fields, and the record-loop pill's dress. PlayerControls applies them; the
// tests drive them directly.
#pragma once

#include "services/players/LoopLengths.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace jorv::ui {

// The slice-grid choices in 32nds of a bar, from 32 bars down to a 32nd.
inline constexpr std::array<std::int32_t, 11> kSliceGrids {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1};

// The play modes' words, in mode order (0 LOOP ... 4 KIT).
inline constexpr std::array<const char*, 5> kModeWords {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};

// "Free", "All", "1 bar", "3 bars", "1.50 bar".
juce::String loopLengthLabel(int hundredths);
// "FREE", "ALL", "1", "3/4", "1/2", "1/4", "1.5".
juce::String loopLengthShort(int hundredths);
// The bar-length list's index for a length, -1 when the list has no item for it.
int loopLengthIndex(int hundredths);
// "1/2" ... "1/32" below a bar, "1 bar" ... "32 bars" for whole bars.
juce::String sliceGridLabel(int div32);
// The slice-grid list's index for a grid, -1 when the list has no item for it.
int sliceGridIndex(int div32);

// A half rounded away from zero, written with exactly `decimals` digits after the point.
juce::String roundedText(double value, int decimals);

namespace controls {

constexpr int kLoop = 0;
constexpr int kOneShot = 1;
constexpr int kSlice = 2;
constexpr int kSynth = 3;
constexpr int kKit = 4;

// What the row reads of a player for its tempo rules.
struct TempoFacts {
    int mode = kLoop;
    bool pitchMode = false;
    bool poly = false;
    bool bpmManual = false;
};

// The BPM field shows the project tempo rather than the sample's.
bool followsProjectTempo(const TempoFacts& p);
// The BPM field takes no edits: the player's rate follows the project tempo.
bool bpmInert(const TempoFacts& p);
// An edit of the BPM field is stored as the sample's tempo.
bool bpmEditWrites(const TempoFacts& p);
// The value the BPM field shows: the larger of the tempo and 20, held to 40-300.
float bpmShown(double tempo);

// The pitch-follows-speed flag after LOOP, 1-SHOT or SLICE was pressed (`mode` the new mode,
// `instrument` the row's instrument, -1 for none): a loop of a tonal instrument (bass to fx)
// time-stretches, a loop with no instrument keeps its flag, every other case resamples.
bool turntableDefault(int mode, int instrument, bool pitchModeNow);

// Which of the BPM and pitch fields sets a turntable player's playback rate.
struct RateDrive {
    bool inert = false; // the BPM field takes no edits
    bool tempoDrives = false; // the tempo moves the rate (and so the pitch)
    bool pitchDrives = false; // the pitch moves the rate (and so the tempo)
    float bpmCaptionAlpha = 0.65f; // multiplied into the blue of the captions
    float pitchCaptionAlpha = 0.65f;
};
RateDrive rateDrive(const TempoFacts& p, float pitchSemitones, float detuneCents);

// The BPM field's text: a TRACK shows its song's tempo ("–" without one, a whole number
// when within 0.005 of one, else two decimals); any other player the value with 1 decimal.
juce::String bpmText(bool isTrack, double trackBpm, float value);
// The tempo a TRACK's field holds: its song's, 120 without one, held to 40-300.
float trackBpmShown(double trackBpm);

juce::String msText(float ms); // whole milliseconds, "12ms"
juce::String releaseText(float ms); // "60ms", then "1.5s" from a second
juce::String cutsText(float cuts); // the whole number
juce::String pitchText(float semitones, bool signedForm); // "1.50st" or "+1.50st"

// The loop-record pill: "LOOP" in blue while a bound loop player (lit by the loop-take
// option), else "OVR" in green or "REP" in red (lit by the overdub option).
struct RecLoopDress {
    juce::String word;
    int colour = 0; // 0 blue, 1 green, 2 red
    bool lit = false;
};
RecLoopDress recLoopDress(bool bound, int mode, bool loopTake, bool overdub);

// The Play mode list's shown text in the plain look: the word and " ▾".
juce::String modeListText(int mode, bool isTrack);

} // namespace controls

} // namespace jorv::ui
