#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace jorv::platform {

namespace {

std::string describeError(int error)
{
    const char* text = ::strerrordesc_np(error);
    std::string described = text != nullptr ? text : "error " + std::to_string(error);
    if (!described.empty() && described.front() >= 'A' && described.front() <= 'Z')
        described.front() = static_cast<char>(described.front() - 'A' + 'a');
    return described;
}

// The exit status of a child that ended on its own; -1 when a signal ended it.
int exitOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// The name of an environment entry "NAME=value".
std::string_view entryName(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// Starts `arguments` with `output` as the child's standard output (-1: /dev/null), its input
// and error on /dev/null and every other descriptor closed, signals at their defaults and
// none blocked. 0, or an errno value.
int spawnChild(
    const std::vector<std::string>& arguments, int output, const ChildProgram::Options& options, pid_t& child)
{
    if (arguments.empty() || arguments.front().empty())
        return ENOENT;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Ours, with the options' entries in place of those of the same names.
    std::vector<char*> envp;
    if (!options.environment.empty()) {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            bool replaced = false;
            for (const auto& set : options.environment)
                replaced = replaced || entryName(set) == entryName(*entry);
            if (!replaced)
                envp.push_back(*entry);
        }
        for (const auto& set : options.environment)
            envp.push_back(const_cast<char*>(set.c_str()));
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0)
        return error;
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    // A signal we ignore or block would stay ignored or blocked in the child: SIGTERM among
    // them would leave it deaf to being ended.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    int error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = output >= 0 ? posix_spawn_file_actions_adddup2(&actions, output, 1)
                            : posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Every descriptor is opened close-on-exec here, but not every library we run on does.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0 && !options.folder.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    // posix_spawnp reports a program that could not be executed as its own failure: the
    // child's exec is waited for before it returns.
    if (error == 0)
        error = posix_spawnp(
            &child, argv.front(), &actions, &attributes, argv.data(), envp.empty() ? environ : envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

bool spawnDetached(const std::vector<std::string>& arguments)
{
    pid_t child = 0;
    if (spawnChild(arguments, -1, {}, child) != 0)
        return false;
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

std::string programOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    for (size_t from = 0; from <= folders.size();) {
        size_t to = folders.find(':', from);
        if (to == std::string_view::npos)
            to = folders.size();
        // An empty entry is the working folder.
        const std::string folder(to > from ? folders.substr(from, to - from) : ".");
        const std::string candidate = folder + "/" + name;
        struct stat info { };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return {};
}

std::unique_ptr<ChildProgram> ChildProgram::start(
    const std::vector<std::string>& arguments, const Options& options, std::string& error)
{
    const std::string name = arguments.empty() ? std::string() : arguments.front();
    if (name.empty()) {
        error = "nothing to start";
        return nullptr;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = "could not start " + name + ": " + describeError(errno);
        return nullptr;
    }
    // With our standard descriptors closed the pipe may take their places, where the child's
    // own would be put over it: the child's end is moved above them.
    if (ends[1] <= 2) {
        const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        const int why = errno;
        ::close(ends[1]);
        ends[1] = moved;
        if (moved < 0) {
            ::close(ends[0]);
            error = "could not start " + name + ": " + describeError(why);
            return nullptr;
        }
    }
    // Our end never waits for the child; the child's end is a plain (blocking) pipe.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    pid_t child = 0;
    const int failed = spawnChild(arguments, ends[1], options, child);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        error = "could not start " + name + ": " + describeError(failed);
        return nullptr;
    }
    return std::unique_ptr<ChildProgram>(new ChildProgram(child, ends[0]));
}

ChildProgram::ChildProgram(pid_t started, int output)
    : child(started)
    , outputPipe(output)
{
}

ChildProgram::~ChildProgram()
{
    end();
}

void ChildProgram::readAvailable()
{
    char buffer[4096];
    while (outputPipe >= 0) {
        const ssize_t got = ::read(outputPipe, buffer, sizeof buffer);
        if (got > 0) {
            collected.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The end of its output (or a pipe that cannot be read any more).
        ::close(outputPipe);
        outputPipe = -1;
    }
}

void ChildProgram::reapedWith(int exitStatus)
{
    reaped = true;
    status = exitStatus;
    // What it wrote before it ended; a program it left running may still hold the pipe, so
    // nothing more is waited for.
    readAvailable();
    if (outputPipe >= 0) {
        ::close(outputPipe);
        outputPipe = -1;
    }
}

bool ChildProgram::poll()
{
    if (reaped)
        return false;
    readAvailable();
    int waitStatus = 0;
    pid_t got = 0;
    while ((got = ::waitpid(child, &waitStatus, WNOHANG)) < 0 && errno == EINTR) { }
    if (got == child)
        reapedWith(exitOf(waitStatus));
    else if (got < 0)
        reapedWith(-1); // reaped elsewhere (ECHILD): nothing left to wait for
    return !reaped;
}

void ChildProgram::end()
{
    if (!poll())
        return;
    ::kill(child, SIGTERM);
    int waitStatus = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < giveUp) {
        const pid_t got = ::waitpid(child, &waitStatus, WNOHANG);
        if (got == child || (got < 0 && errno != EINTR)) {
            reapedWith(got == child ? exitOf(waitStatus) : -1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Deaf to SIGTERM: it is killed, as a zombie left behind would stay until we end.
    ::kill(child, SIGKILL);
    pid_t got = 0;
    while ((got = ::waitpid(child, &waitStatus, 0)) < 0 && errno == EINTR) { }
    reapedWith(got == child ? exitOf(waitStatus) : -1);
}

} // namespace jorv::platform
