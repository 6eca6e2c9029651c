/*
 * Turns facts about a loaded sound into player settings, each rule working from its arguments
 * alone with no state between calls. Both pitch rules split the shift to C into whole octaves and
 * a remainder, add the key move to the remainder and fold it with wrapSemis, so the key never
 * alters the octave part. Stored tags only fill gaps: what the new row already knows wins over
 * them, apart from the user's own fields.
 */
#include "services/project/LoadRules.h"

#include "app/Diagnostics.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/library/RowGuess.h"

#include <cmath>

namespace jorv::ui::load {

namespace {

constexpr int kLoop = static_cast<int>(PlayMode::Loop);
constexpr int kOneShot = static_cast<int>(PlayMode::OneShot);
constexpr int kSynth = static_cast<int>(PlayMode::Synth);
constexpr int kKit = static_cast<int>(PlayMode::Kit);

// A remembered synth or kit mode would put the player back into a mode the load is taking it out
// of, so loop stands in.
int loadRulesBackTo(int before)
{
    return before == kSynth || before == kKit ? kLoop : before;
}

} // namespace

int snapLoopLength(std::int64_t frames, double bpm, double rate)
{
    if (frames <= 0 || !(rate > 0.0) || !(bpm > 0.0) || !std::isfinite(rate) || !std::isfinite(bpm))
        return 0;
    // 240 is 60 seconds times 4 beats: 88200 frames at 120 bpm and 44100 Hz make 88200 × 120 /
    // (240 × 44100) = 1 bar, which snaps to 100.
    const double bars = static_cast<double>(frames) * bpm / (240.0 * rate);
    struct Snap {
        double bars;
        double within;
        int x100;
    };
    static constexpr Snap kSnaps[] = {
        {0.25, 0.005, 25}, {0.5, 0.01, 50}, {1.0, 0.02, 100}, {2.0, 0.04, 200}, {4.0, 0.0625, 400}, {8.0, 0.0625, 800}};
    // Bounds are included: a length exactly on one, give or take rounding, snaps.
    constexpr double kOnTheBound = 1e-9;
    for (const Snap& s : kSnaps)
        if (std::abs(bars - s.bars) <= s.within + kOnTheBound)
            return s.x100;
    return 0;
}

int modeAfterLoad(int mode, bool byHand, std::optional<library::Kind> kind, int modeBeforeSynth, int modeBeforeKit)
{
    // Must come before the kind test, or a known loop or one-shot would end kit mode on an
    // automatic load.
    if (!byHand && mode == kKit)
        return kKit;
    if (kind)
        return *kind == library::Kind::Loop ? kLoop : kOneShot;
    if (mode == kSynth)
        return loadRulesBackTo(modeBeforeSynth);
    if (mode == kKit)
        return loadRulesBackTo(modeBeforeKit);
    return mode;
}

bool turntableAfterLoad(int mode, int instrument, bool current)
{
    if (instrument < 0 && mode == kLoop)
        return current;
    return !(mode == kLoop && instrument >= 11 && instrument <= 17);
}

int familyOf(int instrument)
{
    static constexpr int kFamilyOf[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    return instrument >= 0 && instrument < 18 ? kFamilyOf[instrument] : -1;
}

int wrapSemis(int semis)
{
    // The C++ remainder keeps the sign, so both folds are needed: 7 gives -5 and -7 gives 5, while
    // 6 and -6 stay.
    int r = semis % 12;
    if (r >= 7)
        r -= 12;
    if (r < -6)
        r += 12;
    return r;
}

float rootedPitch(int instrument, bool hasRoot, int toC, int projectRoot, int writtenRoot)
{
    if (instrument < 10 || instrument > 17 || !hasRoot)
        return 0.0f;
    const int sign = toC > 0 ? 1 : (toC < 0 ? -1 : 0);
    // Adding 5 rounds up from 7 semitones. A shift of -8 gives octave -12 and remainder 4; a key
    // move of 3 makes 7, folded to -5, so the pitch is -17.
    const int octave = sign * 12 * ((std::abs(toC) + 5) / 12);
    const int k = wrapSemis(projectRoot - writtenRoot);
    return static_cast<float>(octave + wrapSemis(toC - octave + k));
}

int rootedToKey(int toC, int keyOffset)
{
    // A shift of 14 with key offset 5 keeps 12; the remaining 2 + 5 = 7 folds to -5, giving 7.
    const int octave = 12 * (toC / 12);
    return octave + wrapSemis(keyOffset + toC - octave);
}

void adoptStored(library::SampleTags& row, const library::SampleTags& stored)
{
    library::adoptUserFields(row, stored);
    // Judged after the user's fields are in, so a root adopted from them counts as known and
    // blocks the heard one.
    const bool heardOneShot = stored.kind.value == library::Kind::OneShot && stored.root.known()
        && stored.root.source == library::Source::Audio;
    if (!heardOneShot || row.root.known() || stored.voicing.value == library::Voicing::Poly
        || stored.instrument.value == 13)
        return;
    row.root = stored.root;
    if (!row.scale.known())
        row.scale = stored.scale;
    if (!row.voicing.known())
        row.voicing = stored.voicing;
}

std::string logLine(
    int strip, const std::string& fileName, double seconds, const library::SampleTags& row, int mode, bool turntable)
{
    const char* dot = "\xc2\xb7";
    std::string line = "load strip " + std::to_string(strip + 1) + ": " + fileName + " " + dot + " "
        + diag::fixed(seconds, 2).toStdString() + " s " + dot + " kind ";
    if (row.kind.known())
        line += std::string(library::toString(*row.kind.value)) + " (" + library::toString(row.kind.source) + ")";
    else
        line += std::string("unknown, strip keeps ") + (mode == kLoop ? "Loop" : "1-shot");
    line += std::string(" ") + dot + " " + (turntable ? "turntable" : "TS");
    return line;
}

} // namespace jorv::ui::load
