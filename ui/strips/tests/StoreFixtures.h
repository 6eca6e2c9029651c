// Small helpers of the store tests: files written byte for byte (names and contents that are
// not UTF-8 included), their times set, and a store folder inside the test's own HOME.
#pragma once

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace jorv::test::stores {

namespace fs = std::filesystem;

inline fs::path pathOf(const juce::File& f)
{
    return fs::path(f.getFullPathName().toStdString());
}

inline void putBytes(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}

inline std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets a file's modification time to `minutesAgo` minutes before now.
inline void ageFile(const fs::path& file, int minutesAgo)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

// The names of the regular files in a folder, sorted.
inline std::vector<std::string> fileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test with its own HOME and so its own support folder.
struct StoreTest : ::testing::Test {
    ScopedHome home;
    juce::File support = ui::supportFolder();
};

} // namespace jorv::test::stores
