#include "platform/WeakPtr.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::WeakPtr;
using platform::WeakPtrFactory;

struct Owned {
    explicit Owned(platform::QueuePtr queue = platform::Queue::main()) : weak(this, std::move(queue)) {}
    int calls = 0;
    WeakPtrFactory<Owned> weak;
};

TEST(WeakPtrTest, AWeakPointerFindsItsObjectWhileItLivesAndNothingAfter) {
    WeakPtr<Owned> kept;
    WeakPtr<Owned> before;
    WeakPtr<Owned> after;
    {
        Owned owned;
        kept = owned.weak.weakPtr();
        before = owned.weak.weakPtr();
        EXPECT_EQ(kept.get(), &owned);
        // Invalidated by hand: the pointers given so far find nothing, the next ones the object.
        owned.weak.invalidateWeakPtrs();
        EXPECT_EQ(before.get(), nullptr);
        after = owned.weak.weakPtr();
        EXPECT_EQ(after.get(), &owned);
        kept = after;
    }
    EXPECT_EQ(kept.get(), nullptr);
    EXPECT_FALSE(after);
    EXPECT_EQ(WeakPtr<Owned>().get(), nullptr);
    EXPECT_EQ(WeakPtr<Owned>().queue(), nullptr);
}

// Work sent back from another thread runs with the object on its queue, and
// not at all once its queue has destroyed the object.
TEST(WeakPtrTest, WorkPostedBackRunsOnTheObjectsQueueOnlyWhileTheObjectLives) {
    const auto queue = platform::SerialQueue::create(QStringLiteral("weak-pointer owner"));
    std::unique_ptr<Owned> owned;
    queue->sync([&] { owned = std::make_unique<Owned>(queue); });
    const WeakPtr<Owned> weak = owned->weak.weakPtr();
    bool onItsQueue = false;
    std::thread([&] {
        platform::postTo(weak, [&](Owned& object) {
            onItsQueue = queue->isCurrent();
            ++object.calls;
        });
    }).join();
    int calls = 0;
    queue->sync([&] { calls = owned->calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onItsQueue);

    queue->sync([&] { owned.reset(); });
    bool ran = false;
    platform::postTo(weak, [&](Owned&) { ran = true; });
    queue->sync([] {});
    EXPECT_FALSE(ran);
}

TEST(WeakPtrDeathTest, ALookFromAnotherThreadStopsACheckedBuild) {
    if (!platform::SequenceChecksEnabled)
        GTEST_SKIP() << "this build does not check where objects are used";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Owned owned;
            const WeakPtr<Owned> weak = owned.weak.weakPtr();
            std::thread([weak] { (void)weak.get(); }).join();
        },
        "sequence check failed: a weak pointer of the queue \"main\" used on a thread of no queue");
}

// A pool runs its work on several threads at once: nothing it owns is safe
// without a lock, so a checked build refuses to make a checker for it.
TEST(WeakPtrDeathTest, ACheckerForAPoolStopsACheckedBuild) {
    if (!platform::SequenceChecksEnabled)
        GTEST_SKIP() << "this build does not check where objects are used";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(platform::SequenceChecker{platform::ConcurrentQueue::create(QStringLiteral("pool"), 2)},
                 "sequence check failed: the queue \"pool\" runs work on several threads at once");
    EXPECT_DEATH(platform::SequenceChecker{platform::Queue::global()}, "the queue \"global\" runs work on several threads at once");
}

} // namespace
