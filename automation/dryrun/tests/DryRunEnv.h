// The environment variables that steer the dry run and its fake model, set or unset for the life
// of a test, for the dry run's and the fake model's tests.
#pragma once

#include "services/ai/tests/AiTestSupport.h"

#include <optional>
#include <string>

namespace jorv::test {

// Sets `name` to `value` for the life of the object; a null value unsets it.
class DryEnv : public ScopedEnv {
public:
    DryEnv(const char* name, const char* value)
        : ScopedEnv(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt)
    {
    }
};

// The four variables that steer the fake model's answers, unset.
struct QuietEnv {
    DryEnv prog {"JORV_AI_PROG", nullptr};
    DryEnv anchor {"JORV_AI_ANCHOR", nullptr};
    DryEnv chordLoop {"JORV_AI_CHORD_LOOP", nullptr};
    DryEnv band {"JORV_AI_BAND", nullptr};
};

// Every variable that steers a dry run, unset.
struct PlainDryEnv {
    QuietEnv quiet;
    DryEnv song {"JORV_CREATE_SONG", nullptr};
    DryEnv energy {"JORV_SONG_ENERGY", nullptr};
    DryEnv keep {"JORV_AI_KEEP_LOOP", nullptr};
    DryEnv measure {"JORV_GROOVE_MEASURE", nullptr};
};

} // namespace jorv::test
