// Real-time scheduling for the audio callback's thread and locked memory for what it touches.
//
// The audio callback runs real-time where the system allows it. A JACK server sets its
// clients' process threads itself (real-time when the server runs real-time): the program
// only reads what the thread got. Any other device thread (JUCE's ALSA thread starts as an
// ordinary one) asks for SCHED_FIFO itself at its first block, when RLIMIT_RTPRIO or the
// right to raise priorities allows it; otherwise RealtimeKit (org.freedesktop.RealtimeKit1
// on the system bus) is asked, from another thread, to raise it by its kernel thread id.
// Memory is locked whole (mlockall, each page as it is first touched) when RLIMIT_MEMLOCK
// has no limit or the process may lock any amount; otherwise the audio buffers are locked
// one by one as far as the limit goes. Either way the buffers, the callback's stack and the
// program's own code and tables are touched before the callback needs them. The outcome is
// one log line, after the device's own.
//
// The decision is plain functions of the limits and of each attempt's outcome (tested in
// every environment); the system calls are kept apart below them. JUCE-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jorv::platform::realtime {

// The priority asked for: above the desktop's own real-time helpers, below the kernel's
// interrupt threads. Lowered to RLIMIT_RTPRIO or RealtimeKit's maximum when those are lower.
constexpr int kAudioPriority = 70;
// What a limit reads when it is RLIM_INFINITY.
constexpr std::int64_t kUnlimited = -1;

enum class Way {
    none, // not real-time
    asStarted, // the thread already ran real-time: JACK's process thread, or one started so
    fifo, // the program's own SCHED_FIFO request
    realtimeKit, // RealtimeKit raised it
};

// The callback thread at its first block: written there, without heap or locks.
struct ThreadFacts {
    long tid = 0; // the kernel's thread id
    bool jack = false; // a JACK client's process thread: its server decides its scheduling
    int policy = 0; // SCHED_OTHER, SCHED_FIFO, SCHED_RR, ... as found
    int priority = 0;
    std::int64_t rtprioLimit = 0; // RLIMIT_RTPRIO, kUnlimited for none
    bool mayRaise = false; // the process holds CAP_SYS_NICE
    int fifoPriority = 0; // the SCHED_FIFO priority asked for; 0 when it was not asked
    int fifoError = 0; // pthread_setschedparam's answer: 0 granted, else an errno value
};

// RealtimeKit's answer, asked from another thread.
struct KitAnswer {
    enum class Status { notAsked, granted, absent, refused, silent };
    Status status = Status::notAsked;
    int priority = 0; // granted
    std::string detail; // absent/refused: the bus's error name (or what was missing)
};

struct MemoryFacts {
    std::int64_t limit = 0; // RLIMIT_MEMLOCK in bytes, kUnlimited for none
    bool mayLockAll = false; // the process holds CAP_IPC_LOCK
    int lockAllError = -1; // mlockall: -1 not asked, 0 done, else an errno value
    std::uint64_t wantedBytes = 0; // the audio buffers, when locked one by one
    std::uint64_t lockedBytes = 0; // of them, locked
};

struct Report {
    Way way = Way::none;
    bool memoryLocked = false;
    std::string line; // "audio: callback real-time (...) · memory locked", and so on
};

// ---- The decision (plain functions) ----

bool isRealtimePolicy(int policy);
// The SCHED_FIFO priority to ask for with `rtprioLimit`; 0 when asking would be refused.
int fifoPriorityFor(std::int64_t rtprioLimit, bool mayRaise);
// After the first block: the thread is still ordinary and no JACK server decides for it.
bool needsRealtimeKit(const ThreadFacts& thread);
// The priority to ask RealtimeKit for, given its maximum.
int kitPriorityFor(int kitMaximum);
// Whole-process locking is safe: later allocations can never fail for the lock's sake.
bool shouldLockAll(const MemoryFacts& memory);
// The way the callback runs, and the log line that says so.
Report describe(const ThreadFacts& thread, const KitAnswer& kit, const MemoryFacts& memory);

// "ENOMEM", "EPERM", ... for the errors these calls give; "error N" otherwise. Locale-free.
std::string errorName(int error);
// "8 MB", "64 KB", "1.5 MB", "unlimited". Locale-free.
std::string bytesText(std::int64_t bytes);

// ---- The system ----

// The calling thread, at the audio callback's first block: reads its scheduling and limits
// and, unless `jack` or it already runs real-time, asks SCHED_FIFO when allowed. A few
// system calls; no heap, no locks.
ThreadFacts raiseThisThread(bool jack);

// Asks RealtimeKit to make thread `tid` of this process real-time (first setting
// RLIMIT_RTTIME to RealtimeKit's maximum, which it requires). Blocks on the bus for up to
// about `timeoutMs` a call: never on the audio thread. `busAddress` empty: the system bus.
KitAnswer askRealtimeKit(long tid, int timeoutMs, const std::string& busAddress = {});

struct Region {
    const void* start = nullptr;
    std::size_t bytes = 0;
};

// The calls lockMemory makes; the system's own unless a test gives others.
struct MemoryCalls {
    std::function<MemoryFacts()> limits; // the lock limit and right
    // mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT): 0 or an errno value. Pages are locked
    // as they are touched, so memory never touched stays out of the resident set.
    std::function<int()> lockAll;
    std::function<bool(const void* start, std::size_t bytes)> lockRegion; // mlock
};
MemoryCalls systemMemoryCalls();

// Locks memory: everything, present and future, when shouldLockAll; otherwise, or when that
// fails, each of `buffers` in turn while the limit lets it (one that does not fit may leave
// room for a smaller one after it).
MemoryFacts lockMemory(const std::vector<Region>& buffers, const MemoryCalls& calls = systemMemoryCalls());

// Touches the stack below the caller, so the first blocks find it present: the audio
// callback's first block, before its own work. kStackPrefault stays well inside the
// smallest audio thread stack (JACK's are 512 KB).
constexpr std::size_t kStackPrefault = 128 * 1024;
void prefaultStack();
// Writes every page of [start, start + bytes) with its own value, so it is present.
void prefault(void* start, std::size_t bytes);
// Fills in the page tables of the program's own image (its code, its constant tables and its
// static data; not the shared libraries'), so that code the callback runs for the first time
// long after it started (a voice's first note, a rarely taken branch) or a table it first
// reads then finds its page present instead of faulting on a page no thread had reached yet.
// Memory locked whole keeps the pages from then on. Read-only parts are filled in for
// reading; writable ones for writing (each page's private copy made, its contents kept), or
// for reading where the system refuses that. Returns the bytes filled in.
std::size_t prefaultProgram();

} // namespace jorv::platform::realtime
