#include "engine/core/memory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glom {

namespace {
constexpr int kThresholdBytes = 128 * 1024;  // glibc's own starting value for both
// A block above the threshold is mapped on its own and never grows a heap; glibc allows the
// threshold up to 32 MB, and a thread's heap is 64 MB at most.
constexpr std::size_t kMaxReserve = 24u << 20;
std::atomic<bool> thresholdsFixed{false};
std::mutex reserving;  // the threshold is the process's: one reservation at a time
}  // namespace

void keepReturningFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
    thresholdsFixed = true;
#endif
}

void reserveThreadHeap(std::size_t bytes) {
#if defined(__GLIBC__)
    if (!thresholdsFixed || bytes <= static_cast<std::size_t>(kThresholdBytes)) return;
    bytes = std::min(bytes, kMaxReserve);
    std::lock_guard<std::mutex> lock(reserving);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes + (1u << 20)));
    // Through a volatile pointer: a block allocated and freed unused may be left out altogether.
    void* volatile block = std::malloc(bytes);
    // Freed at the heap's top, the room goes back at once (advised away, not unmapped), and the
    // heap keeps its reach: growing into it later needs no further step.
    std::free(block);
    mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
#else
    (void)bytes;
#endif
}

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

long long residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long long size = 0, resident = 0;
    int n = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace glom
