// The heap's free memory given back to the system.

#include "platform/ResidentMemory.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr quint64 MB = 1024 * 1024;

quint64 resident() {
    return platform::residentSize().valueOr(0);
}

// Memory freed on another thread stays in that thread's heap, held there by
// the blocks still in use, until it is given back: as a session's frames do,
// freed on its queues while its longer-lived objects stay.
TEST(ResidentMemory, WhatAnotherThreadFreedGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory for itself";
#endif
    constexpr int Blocks = 96 * 1024;
    constexpr std::size_t BlockSize = 1000;
    std::vector<void*> kept;
    std::thread([&] {
        std::vector<void*> blocks;
        blocks.reserve(Blocks);
        for (int i = 0; i < Blocks; ++i) {
            void* block = std::malloc(BlockSize);
            std::memset(block, 1, BlockSize);
            blocks.push_back(block);
        }
        // Every 64th block stays in use, so that the heap cannot shrink from its top.
        for (int i = 0; i < Blocks; ++i)
            if (i % 64 == 63)
                kept.push_back(blocks[std::size_t(i)]);
            else
                std::free(blocks[std::size_t(i)]);
    }).join();
    const quint64 before = resident();
    ASSERT_GT(before, 0u);

    platform::releaseFreedMemorySoon(0ms);
    EXPECT_TRUE(testing_support::waitUntil([&] { return resident() + 50 * MB < before; }, testing_support::Patience))
        << "resident " << before / MB << " MB before, " << resident() / MB << " MB after";
    for (void* block : kept)
        std::free(block);
}

} // namespace
