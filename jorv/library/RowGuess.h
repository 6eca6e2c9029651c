// Making a library row from a path and merging later evidence into it: the file's length,
// a measure of its audio, the AI tagger's answer, the user's fields and heard facts. What
// the user set is never overwritten by a guess.
#pragma once

#include "jorv/library/SampleTags.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jorv::library {

struct TailMeasure {
    double seconds = 0.0;
    float peak = 0.0f;
    float tailRms = 0.0f;
};

// The AI tagger's answer for one sample, in free words that are made canonical on merging.
struct AiTags {
    std::optional<Kind> kind;
    std::optional<int> bpm;
    std::optional<std::string> root;
    std::optional<std::string> scale;
    std::optional<Voicing> voicing;
    std::optional<int> instrument;
    std::optional<std::string> user_instrument;
    std::optional<std::string> genre;
    std::optional<std::string> genre2;
    std::vector<std::string> styles;
    std::optional<std::string> notes;
};

SampleTags analyzePath(const std::string& path);
// Brings a stored row up to date with the name rules; true when it changed.
bool refreshFromName(SampleTags& row);
void applyAi(SampleTags& row, const AiTags& answer);
// Copies every field the user set; true when any was copied.
bool adoptUserFields(SampleTags& row, const SampleTags& stored);
void adoptHeardFields(SampleTags& row, const SampleTags& stored);
bool askedCurrentQuestion(const SampleTags& row);
void applyDurationHint(SampleTags& row, double seconds);
TailMeasure measureTail(const float* samples, std::size_t count, double sampleRate);
void applyAudioHint(SampleTags& row, const TailMeasure& measure);
// Whether the file plays as a whole song rather than as a sample.
bool isTrack(const SampleTags& row);

namespace detail {
void mergeField(Field<std::string>& field, const std::optional<std::string>& value);
} // namespace detail

} // namespace jorv::library
