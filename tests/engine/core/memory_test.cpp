// Freed memory goes back to the system, as a long game run needs.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/memory.h"
#include "engine/core/schema.h"
#include "engine/scene/json_reader.h"

namespace glom {
namespace {

// A level's text parsed on the reader's threads, then the text and the tree freed (as a level
// load frees them): the memory both took goes back, although freeing the text (a block mapped on
// its own) raises glibc's own give-back threshold above what each parsing thread's heap holds.
TEST(Memory, ALevelTreeParsedOnThreadsAndFreedIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings an allocator of its own";
#else
    keepReturningFreedMemory();
    const long long before = residentBytes();
    ASSERT_GT(before, 0);
    long long grown = 0;
    {
        std::string text = "{\"objects\":[";
        constexpr int kObjects = 40000;
        for (int i = 0; i < kObjects; ++i) {
            if (i) text += ',';
            text += "{\"name\":\"Object" + std::to_string(i) +
                    "\",\"position\":[1.5,2.25,-3.125],\"components\":[{\"type\":\"BoxCollider\",\"size\":[1,2,3]},"
                    "{\"type\":\"MeshRenderer\",\"mesh\":\"cube\",\"material\":\"Pickup\"}]}";
        }
        text += "]}";
        Json tree = readJson(text);
        ASSERT_EQ(tree["objects"].size(), std::size_t(kObjects));
        grown = residentBytes() - before;
        std::string().swap(text);
        // Freed on a thread of its own, then handed back, as the scene loader does.
        std::thread([t = std::move(tree)]() mutable {
            t = Json();
            giveBackFreedMemory();
        }).join();
    }
    const long long kept = residentBytes() - before;
    ASSERT_GT(grown, 40ll << 20) << "the tree must be large enough to show where its memory goes";
    EXPECT_LT(kept, grown / 10) << "of " << (grown >> 20) << " MB, " << (kept >> 20) << " MB stay resident";
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
// The writable stretch of the mapping holding `p`, from /proc/self/maps (0 if none holds it).
std::size_t writableMappingAround(const void* p) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &from, &to, perms) != 3) continue;
        if (at >= from && at < to) return perms[0] == 'r' && perms[1] == 'w' ? static_cast<std::size_t>(to - from) : 0;
    }
    return 0;
}
#endif

// A parsing thread's heap grown at once: it reaches the whole share from the start (later growth
// needs no further step), holds no memory for it, and large blocks are mapped on their own again
// afterwards (the fixed threshold is back).
TEST(Memory, AThreadHeapReservedAtOnceReachesItsShareAndHoldsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings an allocator of its own";
#else
    keepReturningFreedMemory();
    constexpr std::size_t kShare = 20u << 20;
    std::size_t reach = 0;
    long long heldBefore = 0, heldAfter = 0;
    std::thread([&] {
        void* volatile first = std::malloc(64);  // the thread's own heap, before the reservation
        heldBefore = residentBytes();
        reserveThreadHeap(kShare);
        heldAfter = residentBytes();
        void* volatile probe = std::malloc(64);
        reach = writableMappingAround(probe);
        std::free(probe);
        std::free(first);
    }).join();
    EXPECT_GE(reach, kShare) << "the heap reaches " << (reach >> 10) << " KB";
    EXPECT_LT(heldAfter - heldBefore, 1ll << 20) << "the reserved room must not stay resident";

    const std::size_t mappedBefore = mallinfo2().hblks;
    void* volatile large = std::malloc(1u << 20);  // volatile: an unused pair may be left out
    const std::size_t mappedAfter = mallinfo2().hblks;
    std::free(large);
    EXPECT_EQ(mappedAfter, mappedBefore + 1) << "a 1 MB block is mapped on its own under the fixed threshold";
#endif
}

}  // namespace
}  // namespace glom
