// Whole-file replacement and capped reads: bytes are written exactly as given through a
// sibling moved over the file (the file keeps its old bytes when the write fails), and a
// read refuses files longer than its cap, folders and missing files.
#include "jorv/library/LibraryFiles.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace jorv::library;
namespace fs = std::filesystem;

TEST(LibraryFiles, ReplaceFileWritesTheBytesAsGiven)
{
    jorv::test::TempDir dir;
    const fs::path file = dir / "deep" / "down" / "doc.json";
    std::string error;
    const std::string bytes = std::string("{\"a\":1}\n\r\n", 10) + std::string("\0x", 2);
    ASSERT_TRUE(replaceFile(file, bytes, ".tmp", error)) << error;
    EXPECT_EQ(readFileUpTo(file, 1024), bytes);
    EXPECT_FALSE(fs::exists(dir / "deep" / "down" / "doc.json.tmp"));

    ASSERT_TRUE(replaceFile(file, "short", ".tmp", error));
    EXPECT_EQ(readFileUpTo(file, 1024), "short") << "replaced whole";

    fs::create_directories(dir / "taken");
    EXPECT_FALSE(replaceFile(dir / "taken", "x", ".tmp", error));
    EXPECT_NE(error.find("folder"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "taken"));

    // A sibling that cannot be made leaves the file as it was.
    fs::create_directories(dir / "locked.json.tmp" / "inside");
    ASSERT_TRUE(replaceFile(dir / "locked.json", "old", ".writing", error));
    EXPECT_FALSE(replaceFile(dir / "locked.json", "new", ".tmp", error));
    EXPECT_EQ(readFileUpTo(dir / "locked.json", 1024), "old");

    EXPECT_FALSE(replaceFile(fs::path(), "x", ".tmp", error));
}

TEST(LibraryFiles, ReadsAreCapped)
{
    jorv::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(replaceFile(dir / "ten", "0123456789", ".tmp", error));
    EXPECT_EQ(readFileUpTo(dir / "ten", 10), "0123456789");
    EXPECT_FALSE(readFileUpTo(dir / "ten", 9));
    EXPECT_FALSE(readFileUpTo(dir / "none", 100));
    EXPECT_FALSE(readFileUpTo(dir.path(), 100));
    ASSERT_TRUE(replaceFile(dir / "empty", "", ".tmp", error));
    EXPECT_EQ(readFileUpTo(dir / "empty", 0), "");
}

TEST(LibraryFiles, TextFilesStillStoreCrLf)
{
    jorv::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(replaceTextFile(dir / "t.txt", "a\nb\n", ".tmp", error));
    EXPECT_EQ(readFileUpTo(dir / "t.txt", 100), "a\r\nb\r\n");
}
