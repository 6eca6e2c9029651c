#include "tests/support/RealtimeGuard.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

// Plain thread-locals in the executable: reading them never allocates, so the
// hooks can use them from inside malloc.
thread_local int tDepth = 0;
thread_local std::uint64_t tAllocs = 0;
thread_local std::uint64_t tFrees = 0;

std::atomic<std::uint64_t> gAllocs{0};
std::atomic<std::uint64_t> gFrees{0};

inline void noteAllocation()
{
    if (tDepth > 0) {
        ++tAllocs;
        gAllocs.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void noteFree(const volatile void* p)
{
    if (p != nullptr && tDepth > 0) {
        ++tFrees;
        gFrees.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

#if defined(JORV_SANITIZER)

// The sanitizers own malloc; they offer hooks instead of interposition.
#include <sanitizer/allocator_interface.h>

namespace {
void mallocHook(const volatile void*, std::size_t) { noteAllocation(); }
void freeHook(const volatile void* p) { noteFree(p); }
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace

#else

// glibc lets an executable replace malloc by symbol interposition; the replacements
// count and forward to glibc's own allocator. operator new and delete reach these
// through libstdc++.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t n)
{
    noteAllocation();
    return __libc_malloc(n);
}

void free(void* p)
{
    noteFree(p);
    __libc_free(p);
}

void* calloc(std::size_t count, std::size_t n)
{
    noteAllocation();
    return __libc_calloc(count, n);
}

void* realloc(void* p, std::size_t n)
{
    // Growing or shrinking a block is both an allocation and a free.
    noteAllocation();
    noteFree(p);
    return __libc_realloc(p, n);
}

void* memalign(std::size_t alignment, std::size_t n)
{
    noteAllocation();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    noteAllocation();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteAllocation();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t n)
{
    noteAllocation();
    return __libc_valloc(n);
}

void* pvalloc(std::size_t n)
{
    noteAllocation();
    return __libc_pvalloc(n);
}
} // extern "C"

#endif

namespace jorv::test {

RealtimeSection::RealtimeSection()
    : start_{tAllocs, tFrees}
{
    ++tDepth;
}

RealtimeSection::~RealtimeSection() { --tDepth; }

HeapCounts RealtimeSection::counts() const
{
    return {tAllocs - start_.allocations, tFrees - start_.frees};
}

HeapCounts realtimeViolations()
{
    return {gAllocs.load(std::memory_order_relaxed), gFrees.load(std::memory_order_relaxed)};
}

void resetRealtimeViolations()
{
    gAllocs.store(0, std::memory_order_relaxed);
    gFrees.store(0, std::memory_order_relaxed);
}

} // namespace jorv::test
