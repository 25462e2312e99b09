#include "engine/core/memory.h"

#include <unistd.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glom {

namespace {
constexpr int kThresholdBytes = 128 * 1024;  // glibc's own starting value for both
}

void keepReturningFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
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
