/*
 * Turns one sample into a record of its notes, pitch line and onsets. The note model runs first,
 * and its voicing verdict, together with the bass and chords flags, picks at most one line tracker
 * to run after it. Cancellation is checked between stages, and a cancelled hearing comes back as a
 * default record with heard still false.
 */
#include "jorv/harmony/Ears.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/CrepeModel.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/harmony/Pyin.h"

#include <utility>

namespace jorv::harmony {

const char* earName(Ear ear)
{
    switch (ear) {
    case Ear::bp:
        return "bp";
    case Ear::crepe:
        return "crepe";
    case Ear::pyin27:
        return "pyin27";
    default:
        return "none";
    }
}

Ears hearEars(const SampleData& sample, NoteModel& model, CrepeModel* crepe, bool bass, bool chords,
    const CalcSettings& settings, const std::atomic<bool>& cancel, bool* modelFailed)
{
    // Cleared before the first return, so an empty or cancelled hearing leaves it false.
    if (modelFailed != nullptr)
        *modelFailed = false;
    const auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };

    // A sample without a rate cannot be resampled, so it is not heard.
    if (!(sample.sampleRate > 0.0f))
        return {};
    const double rate = sample.sampleRate;
    const double seconds = sample.frames > 0 ? sample.frames / rate : 0.0;

    const std::vector<float> mono = detail::monoAt22050(sample);
    if (mono.empty() || cancelled())
        return {};
    Posteriorgram pg;
    const bool ran = model.run(mono.data(), mono.size(), pg, cancel);
    // Checked before the run's result, so a run stopped by cancellation is not reported as a model
    // failure.
    if (cancelled())
        return {};
    if (!ran) {
        if (modelFailed != nullptr)
            *modelFailed = true;
        return {};
    }

    Ears ears;
    ears.seconds = seconds;
    ears.rate = rate;
    ears.notes = detail::notesFromPosteriorgram(pg, 0.5f, 0.3f, 5);
    ears.hearing = detail::finishHearing(ears.notes, seconds, false);
    ears.verdict = ears.hearing.voicing;

    // A POLY verdict outranks the bass flag, while a bass with verdict 0 still gets pYIN.
    // Ear::crepe is chosen only when crepe is non-null, which the dereference below relies on.
    if (ears.verdict == 2 || (ears.verdict == 1 && chords))
        ears.ear = Ear::bp;
    else if (bass)
        ears.ear = Ear::pyin27;
    else if (ears.verdict == 1)
        ears.ear = crepe != nullptr ? Ear::crepe : Ear::pyin27;
    else
        ears.ear = Ear::none;

    if (ears.ear == Ear::crepe || ears.ear == Ear::pyin27) {
        const std::vector<float> line = mono16k(sample);
        if (ears.ear == Ear::crepe) {
            ears.pitch = crepeTrack(line, *crepe, cancel);
            if (cancelled())
                return {};
            // A pitch model whose run failed leaves the line to pYIN, as the line tracker does,
            // rather than keep the sample unheard for good.
            if (ears.pitch.f0.empty())
                ears.ear = Ear::pyin27;
        }
        if (ears.ear == Ear::pyin27)
            ears.pitch = pyinTrack(line, settings.pyinLowestHz);
        if (cancelled())
            return {};
    }

    ears.onsets = library::analyzeOnsets(sample);
    // Set last, so no early return can carry it.
    ears.heard = true;
    return ears;
}

} // namespace jorv::harmony
