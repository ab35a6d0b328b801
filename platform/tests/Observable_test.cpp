#include "platform/Observable.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

using platform::Observable;
using platform::ObservableDictionary;
using platform::ObserverToken;

TEST(Observable, ObserversSeeOldAndNewAfterTheStore) {
    Observable<int> state(3);
    std::vector<std::pair<int, int>> changes;
    int storedWhenCalled = -1;
    const ObserverToken token = state.addObserver([&](const int& oldValue, const int& newValue) {
        changes.emplace_back(oldValue, newValue);
        storedWhenCalled = state.get();
    });
    state.set(0);
    state.set(0);  // the setter announces every store, as the platform's does
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{3, 0}, {0, 0}}));
    EXPECT_EQ(storedWhenCalled, 0);

    state.removeObserver(token);
    state.set(2);
    EXPECT_EQ(changes.size(), 2u);
}

TEST(Observable, AnObserverMaySetTheValueAgain) {
    Observable<int> level(0);
    QStringList log;
    level.addObserver([&](const int& oldValue, const int& newValue) {
        log << QString("%1->%2").arg(oldValue).arg(newValue);
        if (newValue > 10)
            level.set(10);  // clamps: re-enters the setter without deadlock
    });
    level.set(42);
    EXPECT_EQ(level.get(), 10);
    EXPECT_EQ(log, (QStringList{"0->42", "42->10"}));
}

TEST(Observable, ConcurrentStoresEachNotifyTheirOwnPair) {
    Observable<int> counter(0);
    std::mutex mutex;
    std::map<int, int> nextOf;  // old value -> the value stored over it
    counter.addObserver([&](const int& oldValue, const int& newValue) {
        std::lock_guard lock(mutex);
        nextOf.emplace(oldValue, newValue);
    });
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back([&counter, t] {
            for (int i = 0; i < 500; ++i)
                counter.set(t * 1000 + i);  // every value distinct
        });
    for (auto& thread : threads)
        thread.join();

    // The pairs chain up from the first value to the last: no store was lost
    // or reported with another store's old value.
    ASSERT_EQ(nextOf.size(), 2000u);
    int value = 0;
    for (int step = 0; step < 2000; ++step) {
        auto it = nextOf.find(value);
        ASSERT_NE(it, nextOf.end()) << "chain broken after " << step << " steps";
        value = it->second;
    }
    EXPECT_EQ(value, counter.get());
}

TEST(ObservableDictionary, ObserversAreCalledPerKey) {
    ObservableDictionary userInfo({{"isConnected", false}});
    QStringList log;
    auto record = [&log](const QString& key, const QVariant& oldValue, const QVariant& newValue) {
        log << QString("%1:%2->%3").arg(key, oldValue.isValid() ? oldValue.toString() : "none",
                                          newValue.isValid() ? newValue.toString() : "none");
    };
    userInfo.addObserver("isConnected", record);
    const ObserverToken quality = userInfo.addObserver("quality", record);

    userInfo.setValue("isConnected", true);
    userInfo.setValue("other", 1);
    userInfo.setValue("quality", "high");
    userInfo.removeValue("quality");
    EXPECT_EQ(log, (QStringList{"isConnected:false->true", "quality:none->high", "quality:high->none"}));

    log.clear();
    userInfo.removeObserver(quality);
    userInfo.setValues({{"quality", "low"}});
    EXPECT_EQ(log, (QStringList{"isConnected:true->none"})) << "replacing the dictionary tells every key's observers";
    EXPECT_EQ(userInfo.values(), (QVariantMap{{"quality", "low"}}));
}

TEST(ObservableDictionary, AnObserverMayWriteOtherKeys) {
    ObservableDictionary info;
    info.addObserver("a", [&](const QString&, const QVariant&, const QVariant& newValue) {
        info.setValue("b", newValue.toInt() * 2);
    });
    info.setValue("a", 21);
    EXPECT_EQ(info.value("b").toInt(), 42);
    EXPECT_TRUE(info.contains("b"));
}
