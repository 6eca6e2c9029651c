// Mapping one library sample: the gate that decides whether a row is mapped at all, the two
// records the hearing pass builds from a row, and the road from a decoded sample through the
// ears, the note clean-up and the map builder to a sample map, or a few words on why the
// sample gets none ("fx / ambience", "drums", "no instrument and no key in the name",
// "heard no pitch", "not heard").
#pragma once

#include "jorv/harmony/CalcSettings.h"
#include "jorv/harmony/Ears.h"
#include "jorv/harmony/SampleFacts.h"
#include "jorv/harmony/SampleMap.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jorv {
struct SampleData;
}

namespace jorv::library {
struct SampleTags;
}

namespace jorv::harmony {

class NoteModel;
class CrepeModel;

struct MusicalAnswer {
    bool musical = false;
    std::string why;

    friend bool operator==(const MusicalAnswer&, const MusicalAnswer&) = default;
};

// What mapping one sample gives.
struct MapOutcome {
    bool musical = false; // the verdict after hearing; false when nothing was heard
    std::string why; // the reason
    std::optional<SampleMap> map; // present only when musical
    Ears ears; // what the ears heard
    bool notHeard = false; // true only when the ears heard nothing
};

MapInfo mapInfoOf(
    const library::SampleTags& row, std::int64_t size, std::int64_t mtimeMs, std::string id, std::string made);
FiledBpm filedOf(const library::SampleTags& row);

// The verdict from the instrument word, whether pitch was heard (when known) and whether the
// name holds a key.
MusicalAnswer musicalBy(std::string_view instrument, std::optional<bool> heardPitch, bool nameHasKey);
// Whether a row is mapped at all, before it is heard.
MusicalAnswer wantsMap(const MapInfo& info);

// Maps a decoded sample on the caller's worker. `crepe` may be null (lines go to pYIN).
// `modelFailed`, when given, is set only when the note model's run failed: the outcome then
// says "not heard", but the caller may try again later rather than keep that for good.
MapOutcome mapSample(const SampleData& sample, const MapInfo& info, const FiledBpm& filed, NoteModel& model,
    CrepeModel* crepe, const CalcSettings& settings, const std::atomic<bool>& cancel, bool* modelFailed = nullptr);

} // namespace jorv::harmony
