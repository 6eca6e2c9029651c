// Whole-file replacement and capped reads: bytes are written exactly as given through a
// sibling moved over the file (the file keeps its old bytes when the write fails), and a
// read refuses files longer than its cap, folders and missing files. What is written is the
// user's own: every file ends up readable by its owner alone (0600), also one that was open to
// others before, folders made for it are 0700, and the temporary is created exclusively, so a
// link or file planted at its name is never written through.
#include "jorv/library/LibraryFiles.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

int modeOf(const fs::path& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The umask of a usual desktop (group and others may read what is made) for one test.
class LooseUmask {
public:
    LooseUmask()
        : was_(::umask(022))
    {
    }
    ~LooseUmask() { ::umask(was_); }

private:
    mode_t was_;
};

std::size_t filesIn(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(LibraryFiles, EveryWriterLeavesAFileOnlyItsOwnerReads)
{
    const LooseUmask loose;
    jorv::test::TempDir dir;
    std::string error;
    struct Writer {
        const char* name;
        std::function<bool(const fs::path&, const std::string&)> write;
    };
    const Writer writers[] = {
        {"replaceFile", [&](const fs::path& f, const std::string& b) { return replaceFile(f, b, ".tmp", error); }},
        {"replaceTextFile",
            [&](const fs::path& f, const std::string& b) { return replaceTextFile(f, b, kWritingSuffix, error); }},
        {"replaceFileThroughHiddenSibling",
            [&](const fs::path& f, const std::string& b) { return replaceFileThroughHiddenSibling(f, b, error); }},
        {"writeOrRemoveTextFile",
            [&](const fs::path& f, const std::string& b) { return writeOrRemoveTextFile(f, b, error); }},
        {"appendToFile", [&](const fs::path& f, const std::string& b) { return appendToFile(f, b, error); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path folder = dir / w.name;
        const fs::path file = folder / "sub" / "doc.txt";
        if (std::string(w.name) == "appendToFile")
            fs::create_directories(file.parent_path());
        ASSERT_TRUE(w.write(file, "first")) << error;
        EXPECT_EQ(modeOf(file), 0600) << "after the first write";
        if (std::string(w.name) != "appendToFile") {
            EXPECT_EQ(modeOf(folder), 0700) << "a folder made for the file";
            EXPECT_EQ(modeOf(file.parent_path()), 0700);
        }

        // A file an older version left open to others.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        ASSERT_TRUE(w.write(file, "second")) << error;
        EXPECT_EQ(modeOf(file), 0600) << "after rewriting a file that was 0644";
        EXPECT_EQ(filesIn(file.parent_path()), 1u) << "no temporary is left behind";
    }

    const fs::path copy = dir / "copy.txt";
    ASSERT_TRUE(copyFile(dir / "replaceFile" / "sub" / "doc.txt", copy, ".tmp", error)) << error;
    EXPECT_EQ(readFileUpTo(copy, 100), "second");
    EXPECT_EQ(modeOf(copy), 0600);
}

TEST(LibraryFiles, AnythingPlantedAtTheTemporarysNameIsNeverWrittenThrough)
{
    jorv::test::TempDir dir;
    std::string error;
    const fs::path victim = dir / "victim.txt";
    const auto plantVictim = [&] {
        std::ofstream(victim, std::ios::binary | std::ios::trunc) << "not yours";
        ::chmod(victim.c_str(), 0644);
    };
    for (const char* suffix : {".tmp", ".writing"}) {
        SCOPED_TRACE(suffix);
        const fs::path file = dir / "tags.csv";
        fs::path temporary = file;
        temporary += suffix;

        // A link to another file at the temporary's name: the file is written, the link's
        // target is left as it was.
        plantVictim();
        fs::create_symlink(victim, temporary);
        ASSERT_TRUE(replaceFile(file, "mine", suffix, error)) << error;
        EXPECT_EQ(readFileUpTo(victim, 100), "not yours");
        EXPECT_EQ(modeOf(victim), 0644);
        EXPECT_EQ(readFileUpTo(file, 100), "mine");
        EXPECT_EQ(modeOf(file), 0600);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));

        // A dangling link (where the write would create a file of the planter's choosing).
        const fs::path elsewhere = dir / "planted-by-someone";
        fs::create_symlink(elsewhere, temporary);
        ASSERT_TRUE(replaceFile(file, "again", suffix, error)) << error;
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
        EXPECT_EQ(readFileUpTo(file, 100), "again");

        // A second name of another file (a hard link): that file keeps its bytes and mode.
        plantVictim();
        fs::create_hard_link(victim, temporary);
        ASSERT_TRUE(replaceFile(file, "third", suffix, error)) << error;
        EXPECT_EQ(readFileUpTo(victim, 100), "not yours");
        EXPECT_EQ(modeOf(victim), 0644);
        EXPECT_EQ(readFileUpTo(file, 100), "third");
        EXPECT_EQ(modeOf(file), 0600);
    }

    // The log is appended to, never through a link.
    plantVictim();
    const fs::path log = dir / "diagnostics.log";
    fs::create_symlink(victim, log);
    EXPECT_FALSE(appendToFile(log, "entry\n", error));
    EXPECT_EQ(readFileUpTo(victim, 100), "not yours");
    EXPECT_FALSE(error.empty());
}
