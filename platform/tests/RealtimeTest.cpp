// Real-time scheduling and locked memory: the decision from the limits and each attempt's
// outcome (which way the callback runs and the log line that says so, in every environment),
// the ladder's steps (which SCHED_FIFO priority, when RealtimeKit is asked, when memory is
// locked whole and how the buffers fall back), a SCHED_FIFO request that a thread of this
// process makes where the permission exists (as root), the whole process locked where it may
// be (as root: what is touched is locked, nothing else filled in), the program's own image
// filled in so that a table first read late faults on nothing, and RealtimeKit asked over a
// private bus of its own, answered by a stand-in service in this process.
#include "platform/Realtime.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace rt = jorv::platform::realtime;
using Kit = rt::KitAnswer;
using rt::kUnlimited;

// Signed 64-bit like the limits it is compared with; halves stay exact, so 3 * kMB + kMB / 2 is
// 3670016 bytes and reads as 3.5 MB.
constexpr std::int64_t kMB = 1048576;

// Builds the facts by hand, so a decision can be tested without touching a real thread. `policy`
// and `priority` are what the thread started with; `fifo` is the SCHED_FIFO priority the program
// then asked for, 0 when it did not ask, and `error` is the errno of that request, 0 when it was
// granted.
rt::ThreadFacts thread(bool jack, int policy, int priority, std::int64_t limit, int fifo, int error)
{
    rt::ThreadFacts t;
    t.tid = 4242;
    t.jack = jack;
    t.policy = policy;
    t.priority = priority;
    t.rtprioLimit = limit;
    t.fifoPriority = fifo;
    t.fifoError = error;
    return t;
}

// The priority counts for a grant and the detail for a refusal; the other statuses are passed
// without either.
Kit kit(Kit::Status status, int priority = 0, std::string detail = {})
{
    Kit k;
    k.status = status;
    k.priority = priority;
    k.detail = std::move(detail);
    return k;
}

// `lockAll` has three meanings: 0 when mlockall succeeded, an errno when it was refused, -1 when
// it was not asked. The two byte counts describe the fallback, the audio buffers locked one by
// one, and stay 0 where the whole process is locked.
rt::MemoryFacts memory(std::int64_t limit, int lockAll, std::uint64_t wanted = 0, std::uint64_t locked = 0)
{
    rt::MemoryFacts m;
    m.limit = limit;
    m.lockAllError = lockAll;
    m.wantedBytes = wanted;
    m.lockedBytes = locked;
    return m;
}

// Feeds hand-made facts to describe() and compares the complete line, so a change of wording or
// punctuation fails here. The separator is written as escaped bytes, which keeps the comparison
// independent of how this source is encoded.
TEST(RealtimeDecision, TellsTheWayAndSaysItInOneLine)
{
    // Shared by the rows that are about scheduling, so that their memory half reads the same and a
    // difference in the line comes from the thread or the kit.
    const rt::MemoryFacts locked = memory(kUnlimited, 0);
    struct Case {
        const char* name;
        rt::ThreadFacts thread;
        Kit kit;
        rt::MemoryFacts memory;
        rt::Way way;
        const char* line;
    };
    // The rows cover both halves of the line. Scheduling: started real-time, raised by the
    // program, raised by RealtimeKit, or not real-time with the reason. Memory: locked whole, or
    // not, with the limit or the errno, then how far the buffers got. With 2 of 5 MB locked the
    // line gives both numbers, with 3.5 of 3.5 MB just one, and with 0 of 5 MB it says they are
    // not locked either.
    const Case cases[] = {
        {"a real-time JACK server", thread(true, SCHED_FIFO, 65, 0, 0, 0), kit(Kit::Status::notAsked), locked,
            rt::Way::asStarted, "audio: callback real-time (SCHED_FIFO 65 by JACK) \xc2\xb7 memory locked"},
        {"a JACK server without real-time", thread(true, SCHED_OTHER, 0, 95, 0, 0), kit(Kit::Status::notAsked), locked,
            rt::Way::none,
            "audio: callback not real-time: the JACK server runs without real-time scheduling (SCHED_OTHER) "
            "\xc2\xb7 memory locked"},
        {"ALSA, the audio group's limits", thread(false, SCHED_OTHER, 0, 95, 70, 0), kit(Kit::Status::notAsked), locked,
            rt::Way::fifo, "audio: callback real-time (SCHED_FIFO 70 by the program) \xc2\xb7 memory locked"},
        {"ALSA, a low RLIMIT_RTPRIO", thread(false, SCHED_OTHER, 0, 20, 20, 0), kit(Kit::Status::notAsked), locked,
            rt::Way::fifo, "audio: callback real-time (SCHED_FIFO 20 by the program) \xc2\xb7 memory locked"},
        {"ALSA, RealtimeKit grants it", thread(false, SCHED_OTHER, 0, 0, 0, 0), kit(Kit::Status::granted, 20), locked,
            rt::Way::realtimeKit, "audio: callback real-time (SCHED_RR 20 by RealtimeKit) \xc2\xb7 memory locked"},
        {"a thread already real-time", thread(false, SCHED_RR, 10, 0, 0, 0), kit(Kit::Status::notAsked), locked,
            rt::Way::asStarted,
            "audio: callback real-time (SCHED_RR 10 as the device started it) \xc2\xb7 memory locked"},
        {"nothing allowed, a default desktop", thread(false, SCHED_OTHER, 0, 0, 0, 0), kit(Kit::Status::absent),
            memory(8 * kMB, -1, 3 * kMB + kMB / 2, 3 * kMB + kMB / 2), rt::Way::none,
            "audio: callback not real-time: no permission (RLIMIT_RTPRIO 0, no RealtimeKit) \xc2\xb7 memory not "
            "locked: RLIMIT_MEMLOCK 8 MB; the audio buffers locked (3.5 MB)"},
        {"SCHED_FIFO and RealtimeKit both refuse", thread(false, SCHED_OTHER, 0, 20, 20, EPERM),
            kit(Kit::Status::refused, 0, "org.freedesktop.DBus.Error.AccessDenied"), locked, rt::Way::none,
            "audio: callback not real-time: SCHED_FIFO 20 refused (EPERM), RealtimeKit refused "
            "(org.freedesktop.DBus.Error.AccessDenied) \xc2\xb7 memory locked"},
        {"RealtimeKit silent", thread(false, SCHED_OTHER, 0, 0, 0, 0), kit(Kit::Status::silent), locked, rt::Way::none,
            "audio: callback not real-time: no permission (RLIMIT_RTPRIO 0, RealtimeKit did not answer) \xc2\xb7 "
            "memory locked"},
        {"mlockall refused, the buffers partly locked", thread(true, SCHED_FIFO, 65, 0, 0, 0),
            kit(Kit::Status::notAsked), memory(kUnlimited, ENOMEM, 5 * kMB, 2 * kMB), rt::Way::asStarted,
            "audio: callback real-time (SCHED_FIFO 65 by JACK) \xc2\xb7 memory not locked: mlockall refused (ENOMEM); "
            "the audio buffers locked as far as it goes (2 of 5 MB)"},
        {"a limit too small for any buffer", thread(true, SCHED_FIFO, 65, 0, 0, 0), kit(Kit::Status::notAsked),
            memory(64 * 1024, -1, 5 * kMB, 0), rt::Way::asStarted,
            "audio: callback real-time (SCHED_FIFO 65 by JACK) \xc2\xb7 memory not locked: RLIMIT_MEMLOCK 64 KB; the "
            "audio buffers not locked either"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rt::Report r = rt::describe(c.thread, c.kit, c.memory);
        EXPECT_EQ(r.way, c.way);
        EXPECT_EQ(r.line, c.line);
        // True for a successful mlockall alone: the default desktop row has its 3.5 MB of buffers
        // locked in full and must still report false.
        EXPECT_EQ(r.memoryLocked, c.memory.lockAllError == 0);
    }
}

// fifoPriorityFor() turns the RLIMIT_RTPRIO value into the priority to request, where 0 means do
// not ask. A request above the limit would be refused by the kernel, so the limit caps it.
TEST(RealtimeDecision, AsksSchedFifoOnlyWhereItWouldBeGranted)
{
    struct Case {
        std::int64_t limit;
        bool mayRaise;
        int priority;
    };
    // The program's own wish is 70: limits of 95 and unlimited give 70, while 20 and 1 give
    // themselves. A limit of 0 gives 0, unless the process may raise priorities regardless of the
    // limit, which gives 70 again.
    for (const Case& c : {Case {0, false, 0}, Case {0, true, 70}, Case {kUnlimited, false, 70}, Case {95, false, 70},
             Case {20, false, 20}, Case {1, false, 1}}) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.mayRaise ? " with CAP_SYS_NICE" : ""));
        EXPECT_EQ(rt::fifoPriorityFor(c.limit, c.mayRaise), c.priority);
    }
}

// RealtimeKit is the last step of the ladder, asked after the program's own SCHED_FIFO request has
// failed or could not be made.
TEST(RealtimeDecision, AsksRealtimeKitOnlyForAnOrdinaryThreadNoServerDecidesFor)
{
    struct Case {
        const char* name;
        rt::ThreadFacts thread;
        bool ask;
    };
    // The second row matters most: a JACK thread without real-time is left alone although it is
    // ordinary. The last two rows differ in how the program's own attempt ended, never made
    // (priority 0) or refused (20 with EPERM), and both lead to RealtimeKit; 70 with error 0 was
    // granted and does not.
    const Case cases[] = {
        {"JACK decides, real-time", thread(true, SCHED_FIFO, 65, 0, 0, 0), false},
        {"JACK decides, not real-time", thread(true, SCHED_OTHER, 0, 0, 0, 0), false},
        {"already real-time", thread(false, SCHED_FIFO, 50, 0, 0, 0), false},
        {"SCHED_FIFO granted", thread(false, SCHED_OTHER, 0, 95, 70, 0), false},
        {"SCHED_FIFO not allowed", thread(false, SCHED_OTHER, 0, 0, 0, 0), true},
        {"SCHED_FIFO refused", thread(false, SCHED_OTHER, 0, 20, 20, EPERM), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rt::needsRealtimeKit(c.thread), c.ask);
    }
    EXPECT_EQ(rt::kitPriorityFor(20), 20); // RealtimeKit's usual maximum
    // The maximum RealtimeKit reports is capped at the program's own priority and raised to at
    // least 1, the lowest real-time priority: 99 comes down to kAudioPriority and 0 goes up to 1.
    EXPECT_EQ(rt::kitPriorityFor(99), rt::kAudioPriority);
    EXPECT_EQ(rt::kitPriorityFor(0), 1);
}

// Runs lockMemory() with fake system calls, so the order of its steps can be checked without the
// right to lock anything. Whole locking is tried first where it is permitted; the buffers are
// locked one by one when it was not tried or was refused.
TEST(RealtimeDecision, LocksWholeOnlyWithoutALimitAndFallsBackToTheBuffers)
{
    // Buffers of 4, 6 and 2 MB; the fake mlock keeps to the limit as the kernel does.
    std::vector<char> a(4 * kMB), b(6 * kMB), c(2 * kMB);
    // The null, empty region stands for a buffer that does not exist; it must add nothing to the
    // total of 12 MB and must not end the walk before the last buffer.
    const std::vector<rt::Region> buffers {
        {a.data(), a.size()}, {b.data(), b.size()}, {nullptr, 0}, {c.data(), c.size()}};
    // `lockAllAnswer` is what the fake mlockall returns if it is called; `lockAllAsked` tells
    // whether it should be called at all. The last row would succeed if asked, so it shows that
    // the limit alone keeps the call from being made.
    struct Case {
        const char* name;
        std::int64_t limit;
        bool mayLockAll;
        int lockAllAnswer;
        bool lockAllAsked;
        std::uint64_t locked;
        const char* memoryText;
    };
    // With a limit of 8 MB the 4 MB buffer fits, the 6 MB one would make 10 and is refused, and
    // the 2 MB one still fits, so 6 of 12 MB end up locked. A refusal therefore must not stop the
    // loop over the regions.
    const Case cases[] = {
        {"no limit", kUnlimited, false, 0, true, 0, "memory locked"},
        {"CAP_IPC_LOCK beside a limit", 8 * kMB, true, 0, true, 0, "memory locked"},
        {"no limit, but mlockall refused", kUnlimited, false, ENOMEM, true, 12 * kMB,
            "memory not locked: mlockall refused (ENOMEM); the audio buffers locked (12 MB)"},
        {"a limit of 8 MB", 8 * kMB, false, 0, false, 6 * kMB,
            "memory not locked: RLIMIT_MEMLOCK 8 MB; the audio buffers locked as far as it goes (6 of 12 MB)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bool asked = false;
        // Counts what the fake has locked so far; declared inside the loop so that every case
        // starts with nothing locked.
        std::int64_t used = 0;
        rt::MemoryCalls calls;
        // The three fakes capture this iteration's variables by reference, which holds because
        // lockMemory() is called before the iteration ends.
        calls.limits = [&] {
            rt::MemoryFacts m;
            m.limit = k.limit;
            m.mayLockAll = k.mayLockAll;
            return m;
        };
        // Reports failure by returning the errno itself, unlike the C function mlockall, which
        // returns -1 and sets errno.
        calls.lockAll = [&] {
            asked = true;
            return k.lockAllAnswer;
        };
        // A refused region leaves `used` unchanged, as a failed mlock should not use up the
        // allowance; that is what lets a smaller buffer fit later. An exact fit is accepted.
        calls.lockRegion = [&](const void*, std::size_t bytes) {
            if (k.limit != kUnlimited && used + static_cast<std::int64_t>(bytes) > k.limit)
                return false;
            used += static_cast<std::int64_t>(bytes);
            return true;
        };
        const rt::MemoryFacts m = rt::lockMemory(buffers, calls);
        EXPECT_EQ(asked, k.lockAllAsked);
        // After a successful whole lock this stays 0: the buffers are covered already and are not
        // locked a second time.
        EXPECT_EQ(m.lockedBytes, k.locked);
        // The thread is one JACK made real-time, so an empty kit answer is enough and the first
        // half of the line does not contain the word "memory". Cutting from its first occurrence
        // leaves exactly the memory half.
        const std::string line = rt::describe(thread(true, SCHED_FIFO, 65, 0, 0, 0), {}, m).line;
        EXPECT_EQ(line.substr(line.find("memory")), k.memoryText);
    }
}

// Sizes go up to megabytes from 1 MB, with a point before the fraction, and stay in kilobytes
// below that, zero included. The unlimited value is a marker and must be caught before it is
// formatted as a number.
TEST(RealtimeDecision, NamesSizesAndErrorsWithoutTheLocale)
{
    EXPECT_EQ(rt::bytesText(8 * kMB), "8 MB");
    EXPECT_EQ(rt::bytesText(kMB + kMB / 2), "1.5 MB");
    EXPECT_EQ(rt::bytesText(64 * 1024), "64 KB");
    EXPECT_EQ(rt::bytesText(0), "0 KB");
    EXPECT_EQ(rt::bytesText(kUnlimited), "unlimited");
    EXPECT_EQ(rt::errorName(EPERM), "EPERM");
    EXPECT_EQ(rt::errorName(ENOMEM), "ENOMEM");
    // A number without a known name is still printed, so a log line never loses the error.
    EXPECT_EQ(rt::errorName(9999), "error 9999");
}

// ---- The system ----

TEST(RealtimeThreads, AThreadOfThisProcessGetsSchedFifoWhereThePermissionExists)
{
    // Written by the thread and read after join(), which orders the two, so neither variable needs
    // a lock.
    rt::ThreadFacts facts;
    int policy = -1;
    // raiseThisThread() changes the thread that calls it. A thread of its own keeps the test
    // runner ordinary; threads started later would otherwise inherit its real-time policy.
    std::thread t([&] {
        facts = rt::raiseThisThread(false);
        // Passing 0 asks about the calling thread, so this must run inside it, after the raise.
        policy = ::sched_getscheduler(0);
    });
    t.join();
    // `facts.policy` is the policy found before the request and `policy` the one in force after
    // it, which is why the two are expected to differ further down.
    EXPECT_EQ(facts.policy, SCHED_OTHER) << "a new thread starts ordinary";
    // Priority 0 means the limits ruled the request out, EPERM that the kernel refused it; both
    // depend on the machine. Another error is not skipped and fails the next check.
    if (facts.fifoPriority == 0 || facts.fifoError == EPERM)
        GTEST_SKIP() << "no permission for SCHED_FIFO here (RLIMIT_RTPRIO " << facts.rtprioLimit << ")";
    EXPECT_EQ(facts.fifoError, 0);
    EXPECT_EQ(policy, SCHED_FIFO);
    // The memory facts are made up, since this test is about scheduling; the kit answer is empty
    // because SCHED_FIFO was granted before RealtimeKit would be asked.
    const rt::Report r = rt::describe(facts, {}, memory(kUnlimited, 0));
    EXPECT_EQ(r.way, rt::Way::fifo);
    // rfind() with position 0 matches at the start alone, a prefix test. The number after it is
    // left open because a limit below 70 lowers the priority that is granted.
    EXPECT_EQ(r.line.rfind("audio: callback real-time (SCHED_FIFO ", 0), 0u) << r.line;
    EXPECT_NE(r.line.find(" by the program)"), std::string::npos) << r.line;

    // A JACK client's thread is left as its server made it.
    rt::ThreadFacts jack;
    // The same call with `jack` true, in a new ordinary thread on a machine where SCHED_FIFO was
    // just granted. That the policy stays SCHED_OTHER is therefore a decision of the code and not
    // a lack of permission.
    std::thread j([&] {
        jack = rt::raiseThisThread(true);
        policy = ::sched_getscheduler(0);
    });
    j.join();
    // 0 tells that no request was made, not that one failed.
    EXPECT_EQ(jack.fifoPriority, 0);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(rt::describe(jack, {}, memory(kUnlimited, 0)).way, rt::Way::none);
}

// There is no value to check: a prefault that reached below the end of the stack would hit the
// guard page and crash the whole test program. Returning from the thread is the proof.
TEST(RealtimeThreads, StackPrefaultLeavesTheThreadWell)
{
    // A thread of JACK's stack size survives the prefault at its first block.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Must be set before the thread is created. 512 KB is far below the usual 8 MB default, so a
    // prefault sized for an ordinary thread would overrun it.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t t;
    // An assertion that ends the test here, because `t` has no value to join if the creation
    // failed.
    ASSERT_EQ(pthread_create(
                  &t, &attr,
                  [](void*) -> void* {
                      rt::prefaultStack();
                      return nullptr;
                  },
                  nullptr),
        0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// The pages of [start, start + bytes) that are resident.
std::size_t residentPages(void* start, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore writes one byte for each page, so the length is rounded up to whole pages: with
    // 4096-byte pages, 4097 bytes need two entries. `start` must lie on a page boundary, as the
    // addresses from mmap do.
    std::vector<unsigned char> present((bytes + page - 1) / page);
    // A failed call counts as nothing resident, so a caller needs an expectation above zero as
    // well to notice it.
    if (::mincore(start, bytes, present.data()) != 0)
        return 0;
    std::size_t count = 0;
    // The lowest bit alone tells residency; the other bits are reserved and are masked off.
    for (const unsigned char p : present)
        count += p & 1;
    return count;
}

// The resident and the locked kilobytes of the mapping that holds `address`, from
// /proc/self/smaps; -1 each when it is not found.
std::pair<long, long> residentAndLocked(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    // Handles one field line: "Rss:    12 kB" has the name at its start, the blanks are skipped
    // because from_chars does not accept them, and 12 is stored. A line with another name leaves
    // `value` as it was, so -1 survives when the field does not turn up.
    const auto field = [](const std::string& line, const char* name, long& value) {
        const std::size_t length = std::strlen(name);
        if (line.compare(0, length, name) != 0)
            return;
        const std::size_t digits = line.find_first_not_of(' ', length);
        if (digits != std::string::npos)
            std::from_chars(line.data() + digits, line.data() + line.size(), value);
    };
    long rss = -1;
    long locked = -1;
    // Set by each header and valid for the field lines below it, up to the next header.
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's header ("start-end perms offset ...") starts with its range; its fields
        // ("Rss:    12 kB") with a name and a colon.
        const std::size_t colon = line.find(':');
        const std::size_t space = line.find(' ');
        // Tells headers from fields by which comes first. A header has a blank after its range and
        // a colon later, in the device number; a field such as "Rss:" has its colon before the
        // first blank.
        if (colon == std::string::npos || space < colon) {
            std::uintptr_t first = 0;
            std::uintptr_t last = 0;
            const char* text = line.data();
            const auto dash = std::from_chars(text, text + line.size(), first, 16).ptr;
            // The range is hexadecimal without a prefix and its end is exclusive, so an address
            // equal to `last` belongs to the next mapping. A line that does not parse as a range
            // counts as not holding the address.
            inside = dash < text + line.size() && *dash == '-'
                && std::from_chars(dash + 1, text + line.size(), last, 16).ec == std::errc() && first <= at
                && at < last;
            continue;
        }
        if (!inside)
            continue;
        field(line, "Rss:", rss);
        field(line, "Locked:", locked);
    }
    return {rss, locked};
}

// Compares a reservation made before the lock with one made after it. Locking present and future
// mappings normally fills them in at once; the test demands that pages are locked as they are
// touched instead, which keeps untouched reservations from costing memory.
TEST(RealtimeMemory, LockingWholeLocksWhatIsTouchedAndFillsInNothingElse)
{
    // The real system calls this time, so the lock applies to the whole test process until
    // munlockall.
    const rt::MemoryCalls calls = rt::systemMemoryCalls();
    if (!rt::shouldLockAll(calls.limits()))
        GTEST_SKIP() << "no right to lock the whole process here (RLIMIT_MEMLOCK, CAP_IPC_LOCK)";

    // Reservations like a thread's stack or an allocator's arena: one made before the lock, one
    // after; neither touched but for one page of the second.
    constexpr std::size_t kBytes = 32 * kMB;
    // Maps 32 MB without touching it and turns mmap's MAP_FAILED into null, so that callers have
    // one value to check.
    const auto reserve = [] {
        void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return static_cast<void*>(nullptr);
        ::madvise(p, kBytes, MADV_NOHUGEPAGE); // one touched page stays one page
        return p;
    };
    void* before = reserve();
    ASSERT_NE(before, nullptr);
    // Has to sit between the two reservations: the first shows what the lock does to mappings that
    // exist, the second what it does to later ones.
    ASSERT_EQ(calls.lockAll(), 0);
    void* after = reserve();
    ASSERT_NE(after, nullptr);
    // The volatile write cannot be optimised away, and being a write it gives the mapping a page
    // of its own.
    static_cast<volatile char*>(after)[0] = 1;

    // All measurements are taken before munlockall and munmap, since unlocking would bring the
    // locked figure back to 0 and unmapping would take the ranges away. The expectations follow
    // the cleanup and use the saved values.
    const std::size_t beforePages = residentPages(before, kBytes);
    const std::size_t afterPages = residentPages(after, kBytes);
    const auto [rss, locked] = residentAndLocked(after);
    ::munlockall();
    ::munmap(before, kBytes);
    ::munmap(after, kBytes);

    // Filled in whole, the two would be 64 MB resident: the process would grow by all it
    // reserves and the start would wait for it.
    EXPECT_EQ(beforePages, 0u) << "a reservation made before the lock was filled in";
    EXPECT_EQ(afterPages, 1u) << "a reservation made after the lock was filled in";
    // The touched page is locked (its mapping may have merged with the first).
    EXPECT_GT(rss, 0);
    // Both are kilobytes of the same mapping, so equality means that what is resident there is
    // locked. Two missing values would also be equal at -1; the check above excludes that.
    EXPECT_EQ(locked, rss) << "the touched page is not locked";
}

// A table of this program's constants that nothing reads but the test below: more pages than
// the kernel maps around one fault (fault_around_bytes, 64 KB by default).
alignas(4096) const unsigned char kUnreadTable[64 * 4096] = {1};

// The pages of the program's own file mappings (its code, constants and data) that have no
// page table entry: /proc/self/pagemap's "present" bit, for each page /proc/self/maps gives
// the executable's path. -1 when either cannot be read.
long absentPagesOfTheProgram()
{
    char exe[4096];
    // readlink does not end the text with a zero, so the returned length is used to build the
    // string below.
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe);
    std::ifstream maps("/proc/self/maps");
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (length <= 0 || pagemap < 0 || !maps) {
        if (pagemap >= 0)
            ::close(pagemap);
        // -1 stays apart from a count of 0, which means that every page is present.
        return -1;
    }
    const std::string program(exe, static_cast<std::size_t>(length));
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    long absent = 0;
    // Stops early once `absent` turns negative, so a failed read is not overwritten by later
    // counts.
    for (std::string line; std::getline(maps, line) && absent >= 0;) {
        // "start-end perms offset dev inode   path"
        if (line.size() < program.size() || line.compare(line.size() - program.size(), program.size(), program) != 0)
            continue;
        std::uintptr_t first = 0;
        std::uintptr_t last = 0;
        const char* text = line.data();
        // A matching line begins with two hexadecimal addresses joined by a dash, hence base 16
        // and the step over one character.
        const auto dash = std::from_chars(text, text + line.size(), first, 16).ptr;
        std::from_chars(dash + 1, text + line.size(), last, 16);
        // pagemap holds one 8-byte entry for each virtual page, in address order. With 4096-byte
        // pages, address 0x402000 is page 1026 and its entry starts at byte 8208.
        for (std::uintptr_t at = first; at < last && absent >= 0; at += page) {
            // The top bit of the entry tells whether the page is present, so shifting by 63 leaves
            // just that bit. A short read ends both loops with -1.
            std::uint64_t entry = 0;
            if (::pread(pagemap, &entry, sizeof entry, static_cast<off_t>(at / page * sizeof entry)) != sizeof entry)
                absent = -1;
            else if ((entry >> 63) == 0)
                ++absent;
        }
    }
    ::close(pagemap);
    return absent;
}

// Measures in two ways: the page faults taken while reading a table for the first time, and the
// program's pages still without an entry afterwards. The first case expects none of either, the
// control expects some of both.
TEST(RealtimeMemory, CodeAndTablesFirstReachedLongAfterTheStartFaultOnNothingOnceTheProgramIsFilledIn)
{
    // In a child made by fork, whose page tables hold none of the program's pages that were
    // never written (the kernel fills those in on demand rather than copy them), as in a
    // program whose callback reaches a function or a table no thread had reached before.
    struct Case {
        const char* name;
        bool filledIn;
    };
    for (const Case c : {Case {"filled in", true}, Case {"as it is (the control)", false}}) {
        SCOPED_TRACE(c.name);
        // The child has its own copy of the memory, so its counts can come back through the pipe
        // but not through variables.
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit: returning would run the remaining tests a second
        // time, and a normal exit would run the parent's exit handlers and flush copied output
        // buffers.
        if (pid == 0) {
            ::close(answer[0]);
            // In order: faults during the table read, pages still absent, bytes filled in. The
            // last stays 0 in the control, which skips the prefault.
            std::array<long, 3> counts {-1, -1, 0};
            if (c.filledIn)
                counts[2] = static_cast<long>(rt::prefaultProgram());
            // This frame's stack and the counting call are touched before the count starts.
            rusage before {};
            rusage after {};
            ::getrusage(RUSAGE_THREAD, &after);
            ::getrusage(RUSAGE_THREAD, &before);
            // Volatile makes the compiler perform the reads; the table is constant and its sum
            // could otherwise be worked out without touching memory.
            const auto* table = static_cast<const volatile unsigned char*>(kUnreadTable);
            unsigned sum = 0;
            // One read for each 4096 bytes, 64 in all over 256 KB. The first byte is 1 and the
            // others read are 0, so the sum must be 1.
            for (std::size_t at = 0; at < sizeof kUnreadTable; at += 4096)
                sum += table[at];
            ::getrusage(RUSAGE_THREAD, &after);
            // Minor and major faults are added because it does not matter here whether the page
            // was in memory already or had to come from disk.
            counts[0] = (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt);
            // Counted after the fault figures are taken, so the files opened for it cannot disturb
            // them. A wrong sum gives -2 and an unreadable page map -1, which the parent rejects
            // alike.
            counts[1] = sum == 1 ? absentPagesOfTheProgram() : -2;
            const bool sent = ::write(answer[1], counts.data(), sizeof counts) == sizeof counts;
            ::_exit(sent ? 0 : 1);
        }
        ::close(answer[1]);
        std::array<long, 3> counts {-1, -1, -1};
        // The parent closed its copy of the write end first, so if the child dies without
        // answering this read returns at the end of the pipe instead of waiting for ever.
        const bool read = ::read(answer[0], counts.data(), sizeof counts) == sizeof counts;
        ::close(answer[0]);
        int status = -1;
        // Reaps the child before its exit status is judged, so no zombie is left when the next
        // assertion fails.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not answer";
        const auto [faults, absent, filled] = counts;
        ASSERT_GE(absent, 0) << "the table read wrong, or the page map could not be read";
        if (c.filledIn) {
            // The table is part of the image, so the bytes filled in must exceed its 262144.
            EXPECT_GT(filled, static_cast<long>(sizeof kUnreadTable));
            EXPECT_EQ(faults, 0) << "reading a table the program had never read faulted";
            EXPECT_EQ(absent, 0) << "pages of the program's own image were left out";
        } else {
            // Shows the child reaches pages not filled in: else the first case proves nothing.
            EXPECT_GT(faults, 0);
            EXPECT_GT(absent, 0);
        }
    }
}

// A private bus (dbus-daemon with the session configuration) and a stand-in RealtimeKit on
// it, answering from a thread of this process: its two properties, and MakeThreadRealtime,
// which it records (with the process's RLIMIT_RTTIME at the time) and grants or refuses.
class StandInKit {
public:
    // Returns once the service thread has tried to take its name, or after 10 seconds. The caller
    // must check ready() before asking anything, since a failure is not reported here.
    StandInKit(std::string address, int maximum, std::int64_t rttime, std::string refuseWith)
        : address_(std::move(address))
        , maximum_(maximum)
        , rttime_(rttime)
        , refuseWith_(std::move(refuseWith))
    {
        // Started in the body and not in the initialiser list: the atomic flags that run() uses
        // are declared after `thread_` and would not be initialised yet.
        thread_ = std::thread([this] { run(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag must be set before the join, or run() would not leave its loop. It is noticed after
    // at most about 20 ms of waiting on the bus.
    ~StandInKit()
    {
        stop_ = true;
        thread_.join();
    }
    // `ready_` says the attempt is over, `named_` that it succeeded. run() sets them in the
    // opposite order, so a true `ready_` comes with the final `named_`.
    bool ready() const { return ready_ && named_; }

    // Guards the recorded fields below it, which the service thread writes; a test must hold it
    // while reading them.
    std::mutex lock;
    int calls = 0;
    std::uint64_t tid = 0;
    std::uint32_t priority = 0;
    rlim_t rttimeSoft = 0, rttimeHard = 0;

private:
    // The service thread's whole life: connect, take the name, answer until told to stop,
    // disconnect. The connection is used from this thread alone.
    void run()
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* c = dbus_connection_open_private(address_.c_str(), &error);
        // Registering must come before the name request, as the bus accepts no other call first.
        // Without queueing, a name owned by someone else makes this fail at once.
        if (c != nullptr && dbus_bus_register(c, &error))
            named_ = dbus_bus_request_name(c, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        // Set after a failure too, so that the constructor stops waiting and ready() can report it
        // through `named_`.
        ready_ = true;
        while (c != nullptr && !stop_) {
            // Waits at most 20 ms for traffic, which bounds how long a stop goes unseen.
            dbus_connection_read_write(c, 20);
            // One read may bring in several messages, so the queue is emptied before waiting
            // again; a popped message belongs to this loop and must be released.
            while (DBusMessage* m = dbus_connection_pop_message(c)) {
                answer(c, m);
                dbus_message_unref(m);
            }
        }
        // A private connection has to be closed explicitly before its last reference is dropped.
        if (c != nullptr) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
    }

    // Answers a property read and MakeThreadRealtime. Other messages, such as the bus's own
    // signals, get no reply.
    void answer(DBusConnection* c, DBusMessage* m)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(m, DBUS_INTERFACE_PROPERTIES, "Get")) {
            const char* interface = nullptr;
            const char* name = nullptr;
            // The two strings point into the message and stay valid as long as it does; they are
            // not freed here.
            dbus_message_get_args(m, &error, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
            reply = dbus_message_new_method_return(m);
            DBusMessageIter top;
            DBusMessageIter variant;
            dbus_message_iter_init_append(reply, &top);
            // The property types differ: the maximum priority is a 32-bit integer and the other
            // value a 64-bit one. The variant's signature must match what is appended. A name that
            // could not be read takes the second branch.
            if (name != nullptr && std::strcmp(name, "MaxRealtimePriority") == 0) {
                const dbus_int32_t v = maximum_;
                dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
            } else {
                const dbus_int64_t v = rttime_;
                dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &v);
            }
            dbus_message_iter_close_container(&top, &variant);
        } else if (dbus_message_is_method_call(m, "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
            dbus_uint64_t t = 0;
            dbus_uint32_t p = 0;
            dbus_message_get_args(m, &error, DBUS_TYPE_UINT64, &t, DBUS_TYPE_UINT32, &p, DBUS_TYPE_INVALID);
            // Works because the service lives in the process that asks: its own limit is the
            // caller's limit at the moment of the call.
            rlimit r {};
            ::getrlimit(RLIMIT_RTTIME, &r);
            {
                // The block ends before the reply goes out, so once the caller has its answer the
                // record is complete.
                std::lock_guard<std::mutex> hold(lock);
                ++calls;
                tid = t;
                priority = p;
                rttimeSoft = r.rlim_cur;
                rttimeHard = r.rlim_max;
            }
            reply = refuseWith_.empty() ? dbus_message_new_method_return(m)
                                        : dbus_message_new_error(m, refuseWith_.c_str(), "not for you");
        }
        dbus_error_free(&error);
        if (reply != nullptr) {
            // Sending queues the message with a reference of its own; the flush writes it out now,
            // and this function then drops its reference.
            dbus_connection_send(c, reply, nullptr);
            dbus_connection_flush(c);
            dbus_message_unref(reply);
        }
    }

    // These four are set before the thread starts and do not change afterwards, so run() reads
    // them without the lock.
    std::string address_;
    int maximum_;
    std::int64_t rttime_;
    std::string refuseWith_;
    std::thread thread_;
    // Shared between the constructing thread and the service thread without the mutex, hence
    // atomic.
    std::atomic<bool> ready_ {false};
    std::atomic<bool> named_ {false};
    std::atomic<bool> stop_ {false};
};

// Gives each test a bus of its own and puts the RLIMIT_RTTIME found at the start back afterwards,
// since asking RealtimeKit lowers it for the whole process.
class RealtimeKitThreads : public ::testing::Test {
protected:
    std::string address;
    // Stays 0 until a bus runs. TearDown checks it because kill with 0 would signal the test's own
    // process group.
    pid_t daemon = 0;
    rlimit rttimeBefore {};

    // The limit is saved first, before a skip or a failed assertion can leave: TearDown runs in
    // those cases too and would otherwise set a limit of zero.
    void SetUp() override
    {
        ::getrlimit(RLIMIT_RTTIME, &rttimeBefore);
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "no dbus-daemon (scripts/setup.sh installs it)";
        // Both values go to standard output, the address on the first line and the process id on
        // the second. With --fork the started command ends and the bus lives on, so pclose does
        // not wait for it.
        FILE* out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
        ASSERT_NE(out, nullptr);
        char line[512] = {};
        // fgets keeps the newline, which would become part of the address; strcspn gives the
        // length without it.
        if (std::fgets(line, sizeof line, out) != nullptr)
            address = std::string(line, std::strcspn(line, "\n"));
        // Text that is no number gives 0, which the assertion below rejects.
        if (std::fgets(line, sizeof line, out) != nullptr)
            daemon = static_cast<pid_t>(std::atoi(line));
        ::pclose(out);
        ASSERT_FALSE(address.empty());
        ASSERT_GT(daemon, 0);
    }
    void TearDown() override
    {
        if (daemon > 0)
            ::kill(daemon, SIGTERM);
        ::setrlimit(RLIMIT_RTTIME, &rttimeBefore);
    }
};

TEST_F(RealtimeKitThreads, AskedByThreadIdAfterRlimitRttimeIsSetItsAnswerIsKept)
{
    const long tid = static_cast<long>(::syscall(SYS_gettid));
    struct Case {
        const char* name;
        std::string refuse;
        Kit::Status status;
        std::string detail;
    };
    const Case cases[] = {
        {"granted", "", Kit::Status::granted, ""},
        {"refused", "org.freedesktop.DBus.Error.AccessDenied", Kit::Status::refused,
            "org.freedesktop.DBus.Error.AccessDenied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setrlimit(RLIMIT_RTTIME, &rttimeBefore);
        // A new service for each case, with a maximum priority of 20 and a time limit of 200000
        // microseconds, 0.2 seconds. The previous one has been destroyed by then, so the name is
        // free again.
        StandInKit kit(address, 20, 200000, c.refuse);
        ASSERT_TRUE(kit.ready());
        const Kit answer = rt::askRealtimeKit(tid, 5000, address);
        EXPECT_EQ(answer.status, c.status) << answer.detail;
        EXPECT_EQ(answer.detail, c.detail);
        // Declared after `kit`, so it is released first; the destructor joins a thread that may
        // want this lock.
        std::lock_guard<std::mutex> hold(kit.lock);
        EXPECT_EQ(kit.calls, 1);
        EXPECT_EQ(kit.tid, static_cast<std::uint64_t>(tid));
        EXPECT_EQ(kit.priority, 20u); // RealtimeKit's maximum is below the program's own
        EXPECT_EQ(kit.rttimeHard, 200000u); // RealtimeKit refuses a process with more
        EXPECT_EQ(kit.rttimeSoft, 200000u);
        // The priority has a meaning only when it was granted, so the refused case does not
        // compare it.
        if (c.status == Kit::Status::granted)
            EXPECT_EQ(answer.priority, 20);
    }
}

TEST_F(RealtimeKitThreads, NoServiceOnTheBusOrNoBusIsNoRealtimeKit)
{
    EXPECT_EQ(rt::askRealtimeKit(1, 2000, address).status, Kit::Status::absent);
    EXPECT_EQ(rt::askRealtimeKit(1, 2000, "unix:path=/nonexistent/jorv-no-bus").status, Kit::Status::absent);
    // Joins the real answer to made-up thread facts, to show that an absent service reaches the
    // line as "no RealtimeKit".
    const rt::Report r = rt::describe(
        thread(false, SCHED_OTHER, 0, 0, 0, 0), rt::askRealtimeKit(1, 2000, address), memory(kUnlimited, 0));
    EXPECT_EQ(r.line,
        "audio: callback not real-time: no permission (RLIMIT_RTPRIO 0, no RealtimeKit) \xc2\xb7 memory "
        "locked");
}

} // namespace
