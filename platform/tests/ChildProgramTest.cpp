// A program started for its answer (the desktop's file dialog), played here by small scripts:
// its output is read back whole, a cancel and a signal come back as exit codes, its argument
// text arrives unchanged (no shell reads it), a program that cannot start is a clear failure,
// and one ended or dropped while it runs is reaped, never left a zombie. Starting one costs a
// thread writing all over locked memory (the audio callback) no page faults, where a fork
// costs it one on every page.
#include "platform/Spawn.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using jorv::platform::ChildProgram;

struct ChildProgramTest : ::testing::Test {
    jorv::test::TempDir temp;
    const fs::path& folder = temp.path();

    // An executable shell script `name` in the test's folder.
    std::string script(const std::string& name, const std::string& body) const
    {
        const fs::path file = folder / name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    }

    static std::unique_ptr<ChildProgram> start(
        const std::vector<std::string>& arguments, const ChildProgram::Options& options = {})
    {
        std::string error;
        auto child = ChildProgram::start(arguments, options, error);
        EXPECT_NE(child, nullptr) << error;
        EXPECT_TRUE(child == nullptr || error.empty());
        return child;
    }

    // Polls the child, the way its owner does, until it has ended; false after 10 s.
    static bool waitForEnd(ChildProgram& child)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (child.poll())
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }

    // Polls until the child has written `text`; false after 10 s.
    static bool waitForOutput(ChildProgram& child, const std::string& text)
    {
        for (int i = 0; i < 5000 && child.output() != text; ++i) {
            child.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return child.output() == text;
    }

    // The process is gone for good: reaped (no zombie of ours left to wait for).
    static bool reaped(pid_t pid)
    {
        errno = 0;
        return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD && ::kill(pid, 0) < 0 && errno == ESRCH;
    }
};

TEST_F(ChildProgramTest, TheAnswerExitCodeAndArgumentsComeBackAsTheChildGaveThem)
{
    const std::string marker = (folder / "ran").string();
    const std::vector<std::string> odd = {"--title=Open \"my\" project's", "$(touch " + marker + ")",
        "`touch " + marker + "`", "line one\nline two", "  spaced  out  ", "*.wav *.aif", "a;b|c&&d > e"};
    std::string oddBack;
    for (const auto& argument : odd)
        oddBack += argument + '\0';
    const fs::path startFolder = folder / "start folder";
    fs::create_directories(startFolder);
    ::setenv("WINDOWID", "1", 1);

    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> arguments;
        ChildProgram::Options options;
        std::string output;
        int exitCode;
    };
    const Case cases[] = {
        {"an answer", "printf '%s\\n' /home/me/Music/picked.jorv", {}, {}, "/home/me/Music/picked.jorv\n", 0},
        {"a cancel", "exit 1", {}, {}, "", 1},
        {"argument text with spaces, quotes, $(...) and newlines", "printf '%s\\0' \"$@\"", odd, {}, oddBack, 0},
        {"its working folder and environment", "pwd; printf '%s\\n' \"$WINDOWID\"", {},
            {startFolder.string(), {"WINDOWID=4242"}}, startFolder.string() + "\n4242\n", 0},
        {"an answer longer than the pipe holds", "head -c 300000 /dev/zero | tr '\\0' x", {}, {},
            std::string(300000, 'x'), 0},
        {"ended by a signal", "echo partial; kill -KILL $$", {}, {}, "partial\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {script("dialog", c.body)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto child = start(arguments, c.options);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(waitForEnd(*child));
        EXPECT_FALSE(child->running());
        EXPECT_EQ(child->output(), c.output);
        EXPECT_EQ(child->exitCode(), c.exitCode);
        EXPECT_TRUE(reaped(child->id()));
    }
    ::unsetenv("WINDOWID");
    EXPECT_FALSE(fs::exists(marker)) << "a shell read the argument text";
}

TEST_F(ChildProgramTest, AProgramThatCannotStartIsAClearFailure)
{
    std::ofstream(folder / "plain") << "not a program\n";
    const std::string dialog = script("dialog", "echo hello");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ChildProgram::Options options;
        std::string error;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "nothing to start"},
        {"an empty name", {""}, {}, "nothing to start"},
        {"a program on no folder of PATH", {"jorv-no-such-program-anywhere"}, {},
            "could not start jorv-no-such-program-anywhere: no such file or directory"},
        {"a path to nothing", {(folder / "missing").string()}, {},
            "could not start " + (folder / "missing").string() + ": no such file or directory"},
        {"a file that is not executable", {(folder / "plain").string()}, {},
            "could not start " + (folder / "plain").string() + ": permission denied"},
        {"a working folder that is gone", {dialog}, {(folder / "gone").string(), {}},
            "could not start " + dialog + ": no such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ChildProgram::start(c.arguments, c.options, error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST_F(ChildProgramTest, EndedOrDroppedWhileRunningTheChildIsReaped)
{
    struct Case {
        const char* name;
        std::string body;
        bool drop; // the handle destroyed rather than ended
    };
    const Case cases[] = {
        {"a dialog ended", "echo ready; exec sleep 30", false},
        {"a dialog dropped", "echo ready; exec sleep 30", true},
        {"one deaf to SIGTERM, ended", "trap '' TERM; echo ready; exec sleep 30", false},
        {"one deaf to SIGTERM, dropped", "trap '' TERM; echo ready; exec sleep 30", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({script("dialog", c.body)});
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(waitForOutput(*child, "ready\n"));
        const pid_t pid = child->id();
        EXPECT_TRUE(child->running());
        if (c.drop) {
            child.reset();
        } else {
            child->end();
            EXPECT_FALSE(child->running());
            EXPECT_FALSE(child->poll());
            EXPECT_EQ(child->output(), "ready\n");
            EXPECT_EQ(child->exitCode(), -1);
        }
        EXPECT_TRUE(reaped(pid));
    }
}

TEST_F(ChildProgramTest, TheChildGetsOnlyItsOwnDescriptorsAndDefaultSignals)
{
    int leak[2] = {-1, -1};
    ASSERT_EQ(::pipe(leak), 0); // not close-on-exec: a fork and exec would hand both on
    // A signal ignored or blocked here would stay so in the child, SIGTERM among them.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldTerm { };
    struct sigaction oldPipe { };
    ::sigaction(SIGTERM, &ignore, &oldTerm);
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t blocked;
    sigset_t oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);

    // Descriptors 3-9 are tried one by one (a redirection onto a closed one fails); the shell
    // keeps its own, for the redirections of its output, at 10 and up. The signals are read
    // by a program the shell hands over to, as the shell clears its blocked signals.
    const auto child = start({script("dialog",
        "for fd in 3 4 5 6 7 8 9; do if (eval \"true >&$fd\") 2>/dev/null; then echo \"open $fd\"; fi; done\n"
        "echo \"0=$(readlink /proc/$$/fd/0)\"; echo \"1=$(readlink /proc/$$/fd/1 | cut -c1-5)\"\n"
        "echo \"2=$(readlink /proc/$$/fd/2)\"; exec grep -E '^Sig(Blk|Ign)' /proc/self/status")});

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::close(leak[0]);
    ::close(leak[1]);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForEnd(*child));
    const std::string& output = child->output();
    const std::string descriptors = "0=/dev/null\n1=pipe:\n2=/dev/null\n";
    EXPECT_EQ(output.substr(0, descriptors.size()), descriptors);
    // The standard signals 1-31 (the C library keeps its own, above them, as it sees fit).
    const auto standard = [&output](const std::string& line) {
        const size_t at = output.find(line + ":\t");
        uint64_t mask = ~uint64_t {0};
        if (at != std::string::npos)
            std::from_chars(output.data() + at + line.size() + 2, output.data() + output.size(), mask, 16);
        return mask & 0x7fffffffu;
    };
    EXPECT_EQ(standard("SigBlk"), 0u) << output;
    EXPECT_EQ(standard("SigIgn"), 0u) << output;
}

// The audio callback's stand-in: writes to every page of a locked 64 MB buffer, round after
// round, and counts its own minor page faults from the end of its first round (every page
// present) to the end of the first whole round after it is asked to stop.
class PageWriter {
public:
    static constexpr size_t kBytes = size_t {64} << 20;

    PageWriter()
    {
        void* mapped = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        memory = static_cast<unsigned char*>(mapped);
        locked = ::mlock(memory, kBytes) == 0; // the test's result holds either way
        thread = std::thread([this] { run(); });
    }
    ~PageWriter()
    {
        stopAndCount();
        if (memory != nullptr)
            ::munmap(memory, kBytes);
    }
    bool ready() const { return memory != nullptr; }
    bool isLocked() const { return locked; }

    // Waits until the writer has written every page once more since the call; false after 10 s.
    bool wroteEveryPage() const
    {
        const uint64_t target = rounds.load() + 2;
        for (int i = 0; i < 10000 && rounds.load() < target; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return rounds.load() >= target;
    }

    // Stops the writer after one more whole round: the minor faults it took.
    long stopAndCount()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        return counted;
    }

private:
    static long threadFaults()
    {
        rusage usage {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    void run()
    {
        const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        volatile unsigned char* bytes = memory;
        long first = -1;
        for (;;) {
            const bool last = stop.load();
            for (size_t at = 0; at < kBytes; at += page)
                bytes[at] = static_cast<unsigned char>(bytes[at] + 1);
            if (first < 0)
                first = threadFaults();
            rounds.fetch_add(1);
            if (last)
                break;
        }
        counted = threadFaults() - first;
    }

    unsigned char* memory = nullptr;
    bool locked = false;
    std::atomic<bool> stop {false};
    std::atomic<uint64_t> rounds {0};
    long counted = -1;
    std::thread thread;
};

TEST_F(ChildProgramTest, StartingChildrenCostsAWritingThreadNoPageFaultsThreads)
{
    constexpr int kStarts = 20;
    const long pages = static_cast<long>(PageWriter::kBytes / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    struct Case {
        const char* name;
        std::function<bool()> startOne;
        bool faults;
    };
    const Case cases[] = {
        {"started by the launcher",
            [] {
                std::string error;
                const auto child = ChildProgram::start({"true"}, {}, error);
                return child != nullptr && waitForEnd(*child) && child->exitCode() == 0;
            },
            false},
        // The control: the way the framework starts a program. Each fork turns every page
        // copy-on-write, and the writer's next write to each faults.
        {"forked",
            [] {
                const pid_t pid = ::fork();
                if (pid == 0)
                    ::_exit(0);
                int status = 0;
                return pid > 0 && ::waitpid(pid, &status, 0) == pid;
            },
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter writer;
        ASSERT_TRUE(writer.ready());
        ASSERT_TRUE(writer.wroteEveryPage());
        for (int i = 0; i < kStarts; ++i) {
            ASSERT_TRUE(c.startOne());
            ASSERT_TRUE(writer.wroteEveryPage());
        }
        const long faults = writer.stopAndCount();
        std::cout << c.name << ": " << faults << " minor faults over " << kStarts << " starts ("
                  << (writer.isLocked() ? "locked" : "not locked") << ", " << pages << " pages)\n";
        if (c.faults)
            EXPECT_GE(faults, kStarts * pages / 2);
        else
            EXPECT_LT(faults, kStarts);
    }
}

} // namespace
