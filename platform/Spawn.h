// Starting another program beside the running one, without a shell and without copying the
// program's memory.
//
// A fork makes every page of the program copy-on-write until the child has started its own
// program; the audio callback then faults once on each page it writes, and the next blocks run
// long. posix_spawn starts the child on the program's own memory instead (the parent waits the
// moment until the child has started), so nothing the callback touches changes. The argument
// list reaches the program as it is: no shell ever reads it.
//
// A program whose answer is wanted (a desktop's file dialog) is a `ChildProgram`: its output
// comes over a pipe that is read without blocking. Its owner polls it, a few times a second
// while it waits for the answer and not at all otherwise, rather than a thread of its own
// waiting on it: the answer is wanted on the owner's thread anyway, nothing runs while no
// child does, and one thread alone touches the child (reading, reaping, ending), so a child
// reaped can never be signalled under a process id handed to another program since.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace jorv::platform {

// Starts arguments[0], looked up on PATH, with the given argument list. Its standard input,
// output and error are /dev/null and it inherits no other descriptor; it is reaped in the
// background. False when the list is empty or the program could not be started.
bool spawnDetached(const std::vector<std::string>& arguments);

// The full path of an executable `name` in a folder of PATH, or empty when there is none.
std::string programOnPath(const std::string& name);

// A started program whose standard output is collected. Its standard input and error are
// /dev/null, and it inherits no other descriptor of ours. One thread owns it: nothing here
// blocks but `end`, which waits for the child to go.
class ChildProgram {
public:
    struct Options {
        std::string folder; // the child's working folder; empty: ours
        std::vector<std::string> environment; // "NAME=value": set for the child, over ours
    };

    // Starts arguments[0] (looked up on PATH unless it holds a '/'). Null, with the reason in
    // `error`, when the list is empty or the program could not be started.
    static std::unique_ptr<ChildProgram> start(
        const std::vector<std::string>& arguments, const Options& options, std::string& error);

    // Ends a child still running (as `end`).
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Collects what the child has written since and reaps it when it has ended. Never
    // blocks. True while the child runs.
    bool poll();
    bool running() const { return !reaped; }
    // Everything the child has written to its output up to the last `poll`.
    const std::string& output() const { return collected; }
    // The child's exit status once it has ended on its own; -1 while it runs or when a signal
    // ended it.
    int exitCode() const { return status; }
    pid_t id() const { return child; }

    // Asks a running child to end (SIGTERM), waits for it (at most a second before it is
    // killed) and reaps it: no zombie is left behind. What it wrote before is kept.
    void end();

private:
    ChildProgram(pid_t started, int output);
    void readAvailable();
    void reapedWith(int exitStatus);

    pid_t child;
    int outputPipe; // the read end, non-blocking; -1 once the child's output has closed
    bool reaped = false;
    int status = -1;
    std::string collected;
};

} // namespace jorv::platform
