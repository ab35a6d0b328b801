// The heap's free memory given back to the system.

#include "platform/ResidentMemory.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// A sanitizer's allocator keeps freed memory for itself (clang tells it by
// __has_feature, gcc by its macros).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSERA_UNDER_A_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSERA_UNDER_A_SANITIZER 1
#endif
#endif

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
#ifdef TESSERA_UNDER_A_SANITIZER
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

// Frames freed on another thread go back at once, also after a larger block
// was freed (which has the allocator take blocks up to its size from the
// thread's heap from then on) and with smaller blocks above them in use.
TEST(ResidentMemory, LargeBlocksGoBackAsSoonAsTheyAreFreed) {
#ifdef TESSERA_UNDER_A_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory for itself";
#endif
    platform::returnLargeBlocksAtOnce();
    std::free(std::malloc(16 * MB));
    constexpr int Frames = 8;
    constexpr std::size_t FrameSize = 6 * MB;
    quint64 held = 0;
    quint64 freed = 0;
    std::vector<void*> pins;
    std::thread([&] {
        std::vector<void*> frames;
        for (int i = 0; i < Frames; ++i) {
            frames.push_back(std::malloc(FrameSize));
            std::memset(frames.back(), 1, FrameSize);
            pins.push_back(std::malloc(100));
        }
        held = resident();
        for (void* frame : frames)
            std::free(frame);
        freed = resident();
    }).join();
    EXPECT_LT(freed + 40 * MB, held) << "resident " << held / MB << " MB with the frames, " << freed / MB << " MB once freed";
    for (void* pin : pins)
        std::free(pin);
}

} // namespace
