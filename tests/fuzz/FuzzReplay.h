// The fuzz targets as the replay program sees them: each target's entry point by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jorv::fuzz {

struct Target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Every target of tests/fuzz/CMakeLists.txt, in the order listed there.
const std::vector<Target>& targets();

} // namespace jorv::fuzz
