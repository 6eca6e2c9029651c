// The listening step of mapping one sample: the note model over the whole sample, a summary
// hearing of its notes, one pitch ear over a single line when the hearing, the instrument or
// the name call for it (the pitch model, or pYIN for a bass or when there is no pitch model)
// and the sample's onsets, all in one record.
#pragma once

#include "jorv/harmony/CalcSettings.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/OnsetMap.h"
#include "jorv/harmony/PitchTrack.h"
#include "jorv/harmony/SampleMap.h"

#include <atomic>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {

class NoteModel;
class CrepeModel;

// "none", "bp", "crepe" or "pyin27"; "none" for any value outside 1-3.
const char* earName(Ear ear);

struct Ears {
    bool heard = false; // false: empty, rate missing, cancelled or the note model failed
    Hearing hearing; // the note model's notes summed up (in seconds)
    int verdict = 0; // the hearing's voicing: 0 not tonal, 1 MONO, 2 POLY
    Ear ear = Ear::none; // the ear whose notes the map uses
    std::vector<NoteEvent> notes; // the note model's notes as decoded
    PitchTrack pitch; // the line ear's track; empty for "none" and "bp"
    library::OnsetMap onsets;
    double seconds = 0.0; // frames / rate
    double rate = 0.0;
};

// Hears the sample. Only `pyinLowestHz` of the settings is read. A pitch model whose run
// fails (not cancelled) leaves the line to pYIN, and the ear is then "pyin27". `modelFailed`,
// when given, is set only when the note model's run failed, so that a caller can try again
// later rather than keep "not heard" for good.
Ears hearEars(const SampleData& sample, NoteModel& model, CrepeModel* crepe, bool bass, bool chords,
    const CalcSettings& settings, const std::atomic<bool>& cancel, bool* modelFailed = nullptr);

} // namespace jorv::harmony
