// The arpeggio line of a project file on any bytes: a line that is read gives a shape with
// every field in its range, and writing that shape and reading it again gives it back.
#include "services/ai/ArpText.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto shape = jorv::ui::arptext::fromText(line);
    if (!shape)
        return 0;
    require(shape->rate <= 2 && shape->order <= 3, "rate and order");
    require(shape->stepCount >= 0 && shape->stepCount <= 16, "at most sixteen steps");
    for (int i = 0; i < shape->stepCount; ++i)
        require(shape->steps[static_cast<std::size_t>(i)] >= -1 && shape->steps[static_cast<std::size_t>(i)] <= 23,
            "steps");
    require(shape->octaves >= 1 && shape->octaves <= 3, "octaves");
    require(shape->gate >= 0.05f && shape->gate <= 1.0f, "gate");
    require(
        shape->colour >= 0.0f && shape->colour <= 1.0f && shape->passing >= 0.0f && shape->passing <= 1.0f, "shares");
    require(shape->bars == 1 || shape->bars == 2 || shape->bars == 4 || shape->bars == 8, "bars");
    require(jorv::ui::arptext::fromText(jorv::ui::arptext::toText(*shape)) == shape, "written and read back");
    return 0;
}
