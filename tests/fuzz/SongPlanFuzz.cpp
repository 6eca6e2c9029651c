// Song plans, the text a scene-grid row's running order is stored as in project files, on
// any bytes: the reader returns; every step it keeps has a column of 0 or more and 1-128
// bars; the plan, written, reads back to the same plan; and the song's step arithmetic
// answers within the plan for every step and bar.
#include "jorv/state/engine/SongPlan.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const jorv::SongPlan plan = jorv::parseSongPlan(text);
    for (const jorv::SongStep& step : plan.steps) {
        require(step.col >= 0, "a column of 0 or more");
        require(step.bars >= jorv::kMinSectionBars && step.bars <= jorv::kMaxSectionBars, "1-128 bars");
    }
    require(jorv::parseSongPlan(jorv::formatSongPlan(plan)) == plan, "a written plan reads back the same");

    const int steps = static_cast<int>(plan.steps.size());
    for (int step = -1; step <= steps && step < 64; ++step) {
        const int next = jorv::songNextStep(plan, step);
        require(steps == 0 ? next == -1 : next >= 0 && next < steps, "the next step is a step");
        for (const std::int64_t bar : {std::int64_t {-1}, std::int64_t {0}, std::int64_t {129}, INT64_MIN, INT64_MAX}) {
            const int within = jorv::songBarInStep(plan, step, bar);
            require(within >= 0 && within < jorv::kMaxSectionBars, "a bar within its step");
        }
        if (step >= 0 && step < steps) {
            const int named = jorv::songStepNaming(plan, plan.steps[static_cast<std::size_t>(step)].col, step);
            require(named >= 0 && named < steps, "a column a step plays is found");
        }
    }
    return 0;
}
