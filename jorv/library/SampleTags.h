// One row of the sample library: a file path and its guessed fields, each carrying where
// its value came from and how sure that source was, so that stronger evidence can replace
// weaker evidence while whatever the user set survives.
#pragma once

#include "jorv/library/Instruments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

// Where a field's value came from; the numbers and words are stored in the library file.
enum class Source : std::int32_t {
    Default = 0, // nothing has set the field
    Folder = 1,
    Filename = 2,
    Duration = 3,
    Ai = 4,
    User = 5,
    Audio = 6,
};

enum class Kind : std::int32_t { Loop = 0, OneShot = 1 };
enum class Voicing : std::int32_t { Mono = 0, Poly = 1 };
enum class PlayAs : std::int32_t { Auto = 0, Track = 1, Sample = 2 };

// Confidence from which a guess counts as settled even when the user did not set it.
inline constexpr float kSettledConfidence = 0.9f;

template <typename T> struct Field {
    std::optional<T> value;
    float confidence = 0.0f;
    Source source = Source::Default;

    bool known() const { return value.has_value(); }
    // Settled values are only replaced by stronger kinds of evidence.
    bool settled() const { return known() && (source == Source::User || confidence >= kSettledConfidence); }
    void set(T v, float conf, Source src)
    {
        value = std::move(v);
        confidence = conf;
        source = src;
    }
    bool operator==(const Field&) const = default;
};

struct SampleTags {
    std::string path;
    Field<Kind> kind;
    Field<int> bpm;
    Field<std::string> root;
    Field<std::string> scale;
    Field<Voicing> voicing;
    Field<int> instrument;
    Field<std::string> user_instrument;
    Field<std::string> genre;
    Field<std::string> genre2;
    Field<std::string> style;
    Field<std::string> notes;
    Field<float> bright;
    Field<float> distorted;
    Field<float> seconds;
    Field<PlayAs> play_as;
    int asked = 0;
    int heard = 0;

    // The style words as stored, split at single spaces with empty pieces dropped.
    std::vector<std::string> styleTags() const;
    bool hasStyle(std::string_view word) const;

    bool operator==(const SampleTags&) const = default;
};

// "?" for a value outside the seven sources.
const char* toString(Source source);
// Whole-word, case-sensitive; leaves `out` alone when the text is no source word.
bool parseSource(std::string_view text, Source& out);
// "loop" for a loop, "one-shot" for anything else.
const char* toString(Kind kind);

} // namespace jorv::library
