/*
 * Gets the calling thread real-time scheduling where the system allows it, keeps memory resident,
 * and words the outcome as one line. raiseThisThread collects the thread's facts and tries
 * SCHED_FIFO; needsRealtimeKit tells from them whether askRealtimeKit should be tried with the
 * thread's id. lockMemory locks the whole process or, failing that, the given buffers, while the
 * prefault functions touch pages ahead of use. describe turns the three sets of facts into a
 * Report. The decision functions make no system calls, so they can be run on made-up facts.
 */
#include "platform/Realtime.h"

#include <dbus/dbus.h>
#include <elf.h>
#include <link.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace jorv::platform::realtime {

namespace {

std::string number(std::int64_t v)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// `whole` hundredths as "N" or "N.D" / "N.DD" without trailing zeros.
std::string hundredths(std::int64_t whole)
{
    // The remainder needs its leading zero: 105 gives "1.05", 150 gives "1.5" and 1200 gives "12".
    // Meant for values of zero and up, which is what its callers pass.
    std::string text = number(whole / 100);
    const auto rest = static_cast<int>(whole % 100);
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0)
            text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

std::string policyName(int policy)
{
    // SCHED_RESET_ON_FORK is a flag that may be or-ed into the policy, so it is masked off before
    // comparing.
    switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
    default:
        return "policy " + number(policy);
    }
}

std::string limitText(std::int64_t limit)
{
    return limit == kUnlimited ? "unlimited" : number(limit);
}

// The RealtimeKit half of a "not real-time" line. describe deals with a granted answer before it
// gets here, so the last text stands for a kit that was not asked.
std::string kitText(const KitAnswer& kit)
{
    switch (kit.status) {
    case KitAnswer::Status::absent:
        return "no RealtimeKit";
    case KitAnswer::Status::refused:
        return "RealtimeKit refused" + (kit.detail.empty() ? std::string() : " (" + kit.detail + ")");
    case KitAnswer::Status::silent:
        return "RealtimeKit did not answer";
    case KitAnswer::Status::notAsked:
    case KitAnswer::Status::granted:
        break;
    }
    return "RealtimeKit not asked";
}

// The soft limit, which is the one the kernel enforces. A failed query counts as 0, so callers act
// as if they had no allowance; a finite value too big for the signed result is capped.
std::int64_t readLimit(int resource)
{
    rlimit r {};
    if (::getrlimit(resource, &r) != 0)
        return 0;
    if (r.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    return static_cast<std::int64_t>(std::min<rlim_t>(r.rlim_cur, static_cast<rlim_t>(INT64_MAX)));
}

// Reads the effective set, the one the kernel checks, and pid 0 means the calling thread. Version
// 3 splits the set into 32-bit words: capability 35 would be bit 3 of word 1. A failed call counts
// as not having it.
bool hasCapability(int capability)
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto word = static_cast<std::size_t>(capability / 32);
    return word < _LINUX_CAPABILITY_U32S_3 && (data[word].effective & (1u << (capability % 32))) != 0;
}

} // namespace

// ---- The decision ----

bool isRealtimePolicy(int policy)
{
    const int p = policy & ~SCHED_RESET_ON_FORK;
    return p == SCHED_FIFO || p == SCHED_RR;
}

// The priority to ask for, or 0 when asking is pointless. CAP_SYS_NICE overrides RLIMIT_RTPRIO, so
// `mayRaise` gives the full kAudioPriority; otherwise the limit caps it, and a limit of 5 gives 5
// if kAudioPriority is higher.
int fifoPriorityFor(std::int64_t rtprioLimit, bool mayRaise)
{
    if (mayRaise || rtprioLimit == kUnlimited)
        return kAudioPriority;
    if (rtprioLimit < 1)
        return 0;
    return static_cast<int>(std::min<std::int64_t>(rtprioLimit, kAudioPriority));
}

// A JACK thread is left as the server runs it, and a thread that is already real-time needs
// nothing. For the others the kit is worth asking when SCHED_FIFO was not tried (priority 0) or
// was refused.
bool needsRealtimeKit(const ThreadFacts& thread)
{
    if (thread.jack || isRealtimePolicy(thread.policy))
        return false;
    return thread.fifoPriority <= 0 || thread.fifoError != 0;
}

// At least 1, the lowest real-time priority, even if the kit reports a maximum of 0 or less.
int kitPriorityFor(int kitMaximum)
{
    return std::clamp(kitMaximum, 1, kAudioPriority);
}

bool shouldLockAll(const MemoryFacts& memory)
{
    return memory.limit == kUnlimited || memory.mayLockAll;
}

// The order of the branches matters: a thread found real-time is reported as started that way,
// even under JACK, before any attempt of the program's own is considered. The kit's grant comes
// ahead of the SCHED_FIFO refusal, since a refusal followed by a grant still ends in real-time
// scheduling.
Report describe(const ThreadFacts& thread, const KitAnswer& kit, const MemoryFacts& memory)
{
    Report report;
    std::string scheduling;
    if (isRealtimePolicy(thread.policy)) {
        report.way = Way::asStarted;
        scheduling = "real-time (" + policyName(thread.policy) + " " + number(thread.priority)
            + (thread.jack ? " by JACK)" : " as the device started it)");
    } else if (thread.jack) {
        scheduling
            = "not real-time: the JACK server runs without real-time scheduling (" + policyName(thread.policy) + ")";
    } else if (thread.fifoPriority > 0 && thread.fifoError == 0) {
        report.way = Way::fifo;
        scheduling = "real-time (SCHED_FIFO " + number(thread.fifoPriority) + " by the program)";
    } else if (kit.status == KitAnswer::Status::granted) {
        report.way = Way::realtimeKit;
        scheduling = "real-time (SCHED_RR " + number(kit.priority) + " by RealtimeKit)";
    } else if (thread.fifoPriority > 0) {
        scheduling = "not real-time: SCHED_FIFO " + number(thread.fifoPriority) + " refused ("
            + errorName(thread.fifoError) + "), " + kitText(kit);
    } else {
        scheduling = "not real-time: no permission (RLIMIT_RTPRIO " + limitText(thread.rtprioLimit) + ", "
            + kitText(kit) + ")";
    }

    std::string locked;
    // Three cases: 0 means everything is locked, above 0 is the errno of a refused mlockall, and
    // below 0 reads as not tried, so the limit is named instead.
    if (memory.lockAllError == 0) {
        report.memoryLocked = true;
        locked = "memory locked";
    } else {
        locked = "memory not locked: "
            + (memory.lockAllError > 0 ? "mlockall refused (" + errorName(memory.lockAllError) + ")"
                                       : "RLIMIT_MEMLOCK " + bytesText(memory.limit));
        if (memory.wantedBytes > 0) {
            // Hundredths of a MB, rounded down: 1572864 bytes give 150, shown as "1.5 MB".
            const auto locked100 = static_cast<std::int64_t>(memory.lockedBytes * 100 / 1048576);
            const auto wanted100 = static_cast<std::int64_t>(memory.wantedBytes * 100 / 1048576);
            if (memory.lockedBytes == 0)
                locked += "; the audio buffers not locked either";
            else if (memory.lockedBytes >= memory.wantedBytes)
                locked += "; the audio buffers locked (" + hundredths(locked100) + " MB)";
            else
                locked += "; the audio buffers locked as far as it goes (" + hundredths(locked100) + " of "
                    + hundredths(wanted100) + " MB)";
        }
    }
    report.line = "audio: callback " + scheduling + " \xc2\xb7 " + locked;
    return report;
}

std::string errorName(int error)
{
    switch (error) {
    case EPERM:
        return "EPERM";
    case ENOMEM:
        return "ENOMEM";
    case EAGAIN:
        return "EAGAIN";
    case EINVAL:
        return "EINVAL";
    case ESRCH:
        return "ESRCH";
    case ENOSYS:
        return "ENOSYS";
    default:
        return "error " + number(error);
    }
}

// Below 1 MB in KB, otherwise in MB, rounded down to hundredths: 65536 gives "64 KB" and 8388608
// gives "8 MB".
std::string bytesText(std::int64_t bytes)
{
    if (bytes == kUnlimited)
        return "unlimited";
    if (bytes < 1048576)
        return hundredths(std::max<std::int64_t>(0, bytes) * 100 / 1024) + " KB";
    return hundredths(bytes * 100 / 1048576) + " MB";
}

// ---- The system ----

ThreadFacts raiseThisThread(bool jack)
{
    ThreadFacts f;
    f.tid = static_cast<long>(::syscall(SYS_gettid));
    f.jack = jack;
    sched_param param {};
    int policy = SCHED_OTHER;
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) == 0) {
        f.policy = policy;
        f.priority = param.sched_priority;
    }
    f.rtprioLimit = readLimit(RLIMIT_RTPRIO);
    f.mayRaise = hasCapability(CAP_SYS_NICE);
    // The facts are complete enough for describe here; fifoPriority is left unset, as nothing was
    // attempted.
    if (jack || isRealtimePolicy(f.policy))
        return f;
    f.fifoPriority = fifoPriorityFor(f.rtprioLimit, f.mayRaise);
    if (f.fifoPriority > 0) {
        sched_param wanted {};
        wanted.sched_priority = f.fifoPriority;
        // pthread_setschedparam returns its error code and does not set errno, so the result is
        // stored as it is and 0 means raised.
        f.fifoError = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &wanted);
    }
    return f;
}

namespace {

constexpr const char* kKitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kKitPath = "/org/freedesktop/RealtimeKit1";

// One private connection, closed when it goes; the process never exits with the bus.
struct Bus {
    DBusConnection* connection = nullptr;

    // An empty address means the system bus. dbus_bus_get_private registers with the bus itself,
    // while a connection opened by address has to be registered by hand before it can call a
    // service.
    Bus(const std::string& address, DBusError& error)
    {
        if (address.empty()) {
            connection = ::dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        } else {
            connection = ::dbus_connection_open_private(address.c_str(), &error);
            if (connection != nullptr && !::dbus_bus_register(connection, &error)) {
                ::dbus_connection_close(connection);
                ::dbus_connection_unref(connection);
                // Already closed and released, so the destructor must find null here.
                connection = nullptr;
            }
        }
        // libdbus ends the process by default when a bus connection drops, so this is turned off.
        if (connection != nullptr)
            ::dbus_connection_set_exit_on_disconnect(connection, FALSE);
    }
    // A private connection has to be closed before its last reference is dropped.
    ~Bus()
    {
        if (connection == nullptr)
            return;
        ::dbus_connection_close(connection);
        ::dbus_connection_unref(connection);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

// Owns one reference to a message, sent or received, so each early return releases it. Null is
// allowed: it is what a failed allocation or a call without a reply gives.
struct Message {
    DBusMessage* message = nullptr;
    explicit Message(DBusMessage* m)
        : message(m)
    {
    }
    ~Message()
    {
        if (message != nullptr)
            ::dbus_message_unref(message);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

// The error of a failed call as an answer: a missing service (or bus) is absent, a time-out
// silent, anything else refused.
KitAnswer failed(const DBusError& error)
{
    KitAnswer answer;
    const std::string name = error.name != nullptr ? error.name : "";
    if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER || name == DBUS_ERROR_NO_SERVER
        || name == DBUS_ERROR_FILE_NOT_FOUND || name == DBUS_ERROR_DISCONNECTED || name == DBUS_ERROR_BAD_ADDRESS) {
        answer.status = KitAnswer::Status::absent;
    } else if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT || name == DBUS_ERROR_TIMED_OUT) {
        answer.status = KitAnswer::Status::silent;
    } else {
        answer.status = KitAnswer::Status::refused;
        answer.detail = name;
    }
    return answer;
}

// RealtimeKit's property `name` (an integer of either width); false with `answer` set when the
// call fails.
bool kitProperty(DBusConnection* bus, const char* name, std::int64_t& value, int timeoutMs, KitAnswer& answer)
{
    Message call(::dbus_message_new_method_call(kKitName, kKitPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    if (call.message == nullptr) {
        answer.status = KitAnswer::Status::refused;
        answer.detail = "no memory for the call";
        return false;
    }
    const char* interface = kKitName;
    ::dbus_message_append_args(call.message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    ::dbus_error_init(&error);
    Message reply(::dbus_connection_send_with_reply_and_block(bus, call.message, timeoutMs, &error));
    if (reply.message == nullptr) {
        // failed() copies the error's name, so the error can be freed straight after.
        answer = failed(error);
        ::dbus_error_free(&error);
        return false;
    }
    DBusMessageIter top;
    DBusMessageIter variant;
    if (!::dbus_message_iter_init(reply.message, &top) || ::dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_VARIANT) {
        answer.status = KitAnswer::Status::refused;
        answer.detail = std::string("an unreadable ") + name;
        return false;
    }
    ::dbus_message_iter_recurse(&top, &variant);
    const int type = ::dbus_message_iter_get_arg_type(&variant);
    if (type == DBUS_TYPE_INT32) {
        dbus_int32_t v = 0;
        ::dbus_message_iter_get_basic(&variant, &v);
        value = v;
        return true;
    }
    if (type == DBUS_TYPE_INT64) {
        dbus_int64_t v = 0;
        ::dbus_message_iter_get_basic(&variant, &v);
        value = v;
        return true;
    }
    answer.status = KitAnswer::Status::refused;
    answer.detail = std::string("an unreadable ") + name;
    return false;
}

} // namespace

// Makes up to three blocking calls of `timeoutMs` each, so it does not belong on the audio thread;
// the thread is named by `tid`, so another thread can ask for it. Both properties are read first,
// and a failure of either ends the request with its answer, before the process's limits are
// touched.
KitAnswer askRealtimeKit(long tid, int timeoutMs, const std::string& busAddress)
{
    DBusError error;
    ::dbus_error_init(&error);
    Bus bus(busAddress, error);
    if (bus.connection == nullptr) {
        KitAnswer answer;
        answer.status = KitAnswer::Status::absent;
        answer.detail = "no system bus";
        ::dbus_error_free(&error);
        return answer;
    }

    KitAnswer answer;
    std::int64_t maximum = 0;
    std::int64_t rttime = 0;
    if (!kitProperty(bus.connection, "MaxRealtimePriority", maximum, timeoutMs, answer)
        || !kitProperty(bus.connection, "RTTimeUSecMax", rttime, timeoutMs, answer))
        return answer;

    // RealtimeKit raises only a process that cannot hog the processor: its real-time time
    // without a blocking call must be bounded by RLIMIT_RTTIME, at most RealtimeKit's maximum.
    rlimit r {};
    // The limit belongs to the whole process, and an unprivileged process cannot raise a hard
    // limit again once lowered. With a kit maximum of 200000, an unlimited hard limit becomes
    // 200000 while one of 100000 stays; the soft limit is then set equal to it.
    if (::getrlimit(RLIMIT_RTTIME, &r) == 0 && rttime > 0) {
        const auto most = static_cast<rlim_t>(rttime);
        if (r.rlim_max == RLIM_INFINITY || r.rlim_max > most)
            r.rlim_max = most;
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_RTTIME, &r);
    }

    Message call(::dbus_message_new_method_call(kKitName, kKitPath, kKitName, "MakeThreadRealtime"));
    if (call.message == nullptr) {
        answer.status = KitAnswer::Status::refused;
        answer.detail = "no memory for the call";
        return answer;
    }
    const auto thread = static_cast<dbus_uint64_t>(tid);
    // Capped while still 64 bits wide, so a huge maximum cannot wrap when it is narrowed to int.
    const auto priority
        = static_cast<dbus_uint32_t>(kitPriorityFor(static_cast<int>(std::min<std::int64_t>(maximum, kAudioPriority))));
    ::dbus_message_append_args(call.message, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID);
    Message reply(::dbus_connection_send_with_reply_and_block(bus.connection, call.message, timeoutMs, &error));
    if (reply.message == nullptr) {
        answer = failed(error);
        ::dbus_error_free(&error);
        return answer;
    }
    answer.status = KitAnswer::Status::granted;
    answer.priority = static_cast<int>(priority);
    return answer;
}

// The real system behind lockMemory, which reaches it through these three functions alone, so
// others can be put in their place.
MemoryCalls systemMemoryCalls()
{
    MemoryCalls calls;
    calls.limits = [] {
        MemoryFacts m;
        m.limit = readLimit(RLIMIT_MEMLOCK);
        m.mayLockAll = hasCapability(CAP_IPC_LOCK);
        return m;
    };
    // Locked as it is touched, not filled in whole: the process reserves far more than it uses
    // (every thread's stack, the allocator's arenas, mapped files), and filling all of it in
    // would nearly double the resident memory and hold up the start. What the callback touches
    // is touched before it runs (prefault, prefaultStack) and so is locked from then on.
    calls.lockAll = [] { return ::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0 ? 0 : errno; };
    calls.lockRegion = [](const void* start, std::size_t bytes) { return ::mlock(start, bytes) == 0; };
    return calls;
}

// If the process cannot be locked whole, each buffer is tried in the order given, and one that
// fails does not stop the rest. With 64 KB to spare, page-aligned buffers of 40, 40 and 16 KB end
// with 56 of 96 KB locked. Empty regions do not count as wanted.
MemoryFacts lockMemory(const std::vector<Region>& buffers, const MemoryCalls& calls)
{
    MemoryFacts m = calls.limits();
    // Later allocations are locked too, so only without a limit they could run into.
    if (shouldLockAll(m)) {
        m.lockAllError = calls.lockAll();
        if (m.lockAllError == 0)
            return m;
    }
    for (const Region& r : buffers) {
        if (r.start == nullptr || r.bytes == 0)
            continue;
        m.wantedBytes += r.bytes;
        if (calls.lockRegion(r.start, r.bytes))
            m.lockedBytes += r.bytes;
    }
    return m;
}

// Kept out of line so the array gets a frame of its own, which is given back on return while its
// touched pages stay mapped for later calls. The thread's stack must have room for kStackPrefault
// bytes. The writes are volatile, or they could be dropped as unused.
__attribute__((noinline)) void prefaultStack()
{
    volatile unsigned char region[kStackPrefault];
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    for (std::size_t i = 0; i < kStackPrefault; i += page)
        region[i] = 0;
    region[kStackPrefault - 1] = 0;
}

// Writes each page's own byte back, which gives it real memory and leaves the contents alone. No
// other thread may write the range meanwhile, as its change could be overwritten.
void prefault(void* start, std::size_t bytes)
{
    if (start == nullptr || bytes == 0)
        return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    auto* p = static_cast<volatile unsigned char*>(start);
    for (std::size_t i = 0; i < bytes; i += page)
        p[i] = p[i];
    // Reaches a last page the steps can miss. With 4096-byte pages, 5000 bytes starting 4000 into
    // a page are touched at 4000 and 8096, yet end at 8999 on a third page.
    p[bytes - 1] = p[bytes - 1];
}

// Brings the main program's own loaded segments into memory and returns how many bytes were
// filled, in whole pages. A segment that could not be filled is left out of the sum.
std::size_t prefaultProgram()
{
    const auto fill = [](dl_phdr_info* image, std::size_t, void* data) -> int {
        auto& filled = *static_cast<std::size_t*>(data);
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
        for (ElfW(Half) i = 0; i < image->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = image->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || segment.p_memsz == 0)
                continue;
            const std::uintptr_t start = image->dlpi_addr + segment.p_vaddr;
            // madvise needs a page-aligned start, so the range is widened to whole pages: with
            // 0x1000-byte pages, 0x1000 bytes at 0x1200 become 0x1000 up to 0x3000.
            const std::uintptr_t first = start & ~(page - 1);
            const std::uintptr_t last = (start + segment.p_memsz + page - 1) & ~(page - 1);
            auto* at = reinterpret_cast<void*>(first);
            const std::size_t bytes = last - first;
            // Written by other threads meanwhile, so the kernel fills a writable page in (its
            // copy made under the page's lock), never a read and write-back of our own. A
            // segment made read-only after relocation refuses writing and is read.
            bool done = (segment.p_flags & PF_W) != 0 && ::madvise(at, bytes, MADV_POPULATE_WRITE) == 0;
            if (!done)
                done = ::madvise(at, bytes, MADV_POPULATE_READ) == 0;
            if (!done && (segment.p_flags & PF_W) == 0) {
                // A kernel without MADV_POPULATE_READ (before 5.14): a read of each page.
                const auto* p = reinterpret_cast<const volatile unsigned char*>(first);
                // The volatile reads cannot be dropped although their values go unused.
                for (std::size_t offset = 0; offset < bytes; offset += page)
                    static_cast<void>(p[offset]);
                done = true;
            }
            if (done)
                filled += bytes;
        }
        return 1; // the first image is the program; the libraries follow
    };
    std::size_t filled = 0;
    ::dl_iterate_phdr(fill, &filled);
    return filled;
}

} // namespace jorv::platform::realtime
