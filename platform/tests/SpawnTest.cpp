// Starting another program: the argument list reaches the program as it is (no shell reads
// it), a program that cannot be started is a failure and not a success, and the child
// inherits none of the program's descriptors beyond the standard three, which all lead to
// /dev/null.
#include "platform/Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct SpawnTest : ::testing::Test {
    fs::path folder;
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("jorv-spawn-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The file's text once the child has written it and moved it into place; empty after 10 s.
    static std::string waitForText(const fs::path& file)
    {
        for (int i = 0; i < 1000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SpawnTest, ArgumentsArriveAsTheyAre)
{
    const fs::path out = folder / "out";
    // The shell here is the program started; our argument with a quote, a dollar and a
    // semicolon is one positional parameter, never read as shell text.
    const std::string odd = "a'b $HOME; c";
    ASSERT_TRUE(jorv::platform::spawnDetached(
        {"sh", "-c", "printf '%s' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"", "sh", odd, out.string()}));
    EXPECT_EQ(waitForText(out), odd);
}

TEST_F(SpawnTest, NothingStartedIsAFailure)
{
    EXPECT_FALSE(jorv::platform::spawnDetached({}));
    EXPECT_FALSE(jorv::platform::spawnDetached({""}));
    EXPECT_FALSE(jorv::platform::spawnDetached({"jorv-no-such-program-anywhere"}));
    EXPECT_FALSE(jorv::platform::spawnDetached({(folder / "missing").string()}));
}

TEST_F(SpawnTest, TheChildInheritsOnlyDevNull)
{
    int leak[2] = {-1, -1};
    ASSERT_EQ(::pipe(leak), 0); // not close-on-exec: a fork and exec would hand both on
    const fs::path out = folder / "fds";
    // Descriptors 3-9 are tried one by one (a redirection onto a closed one fails); the
    // shell keeps its own, for the redirections of its output, at 10 and up.
    const bool started = jorv::platform::spawnDetached({"sh", "-c",
        "{ for fd in 3 4 5 6 7 8 9; do if (eval \"true >&$fd\") 2>/dev/null; then echo \"open $fd\"; fi; done; "
        "echo \"0=$(readlink /proc/$$/fd/0)\"; echo \"2=$(readlink /proc/$$/fd/2)\"; } > \"$1.part\" "
        "&& mv \"$1.part\" \"$1\"",
        "sh", out.string()});
    ::close(leak[0]);
    ::close(leak[1]);
    ASSERT_TRUE(started);
    EXPECT_EQ(waitForText(out), "0=/dev/null\n2=/dev/null\n");
}

} // namespace
