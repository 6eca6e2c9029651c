#include "jorv/library/Target.h"

namespace jorv::library {

const char* scaleFamily(std::string_view scale)
{
    static constexpr const char* kMajor = "major";
    static constexpr const char* kMinor = "minor";
    return scale == "major" || scale == "mixolydian" ? kMajor : kMinor;
}

} // namespace jorv::library
