// Freed memory goes back to the system, as a long game run needs.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace glom
