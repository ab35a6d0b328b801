#pragma once

// The application delegate's state, shared by the files that implement it.

#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/Observable.h"
#include "platform/Reachability.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tessera {

// Read and written from the main thread and the channels' reply threads.
struct TSSAppDelegate::Impl {
    std::atomic<int> appEnvironment{TSSAppDelegate::IT};
    std::atomic<bool> enableBrisaneEnv{false};
    std::atomic<bool> connectingToVisionPro{false};
    std::atomic<bool> reachable{true};
    std::atomic<bool> enableProductIconOnMainWindow{false};
    std::atomic<bool> ostromReachable{true};
    std::atomic<bool> clientConfigurationLoaded{false};
    mutable std::mutex mutex;
    std::shared_ptr<PasswellWrapper> passwell;
    bool passwellSetUp = false;
    SpeedTestEndpoints speedTestEndpoints;
    QString twsLoggerUrl;
    QString shareType;
    std::function<void()> preferencesModified;
    std::shared_ptr<std::atomic<bool>> debugProfileInstalled = std::make_shared<std::atomic<bool>>(false);
    // Work queued for the delegate finds this expired once the delegate is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::mutex launchErrorMutex;
    QString personID;
    QString ixsId;
    QString ixsEmailId;
    QString mxrToken;
    std::shared_ptr<TSPreferencesManager> preferencesManager = std::make_shared<TSPreferencesManager>();
    std::function<void(const QString&)> nativeBridgeConfigFetcher;
    // The launch.
    std::atomic<bool> delimiter{false};
    std::atomic<bool> appStoreAlertShouldBeShown{false};
    platform::OptionalError appStoreError;
    bool signInRunning = false;
    bool setupAfterSignIn = false;
    bool terminationPending = false;
    std::shared_ptr<platform::Reachability> hostReach;
    std::shared_ptr<platform::Reachability> ostReach;
    platform::ObserverToken authTokenObserver = 0;
    std::shared_ptr<TSSAppDelegate::UpdaterAnswers> updaterAnswers;
    std::shared_ptr<TSSAppDelegate::NotificationAnswers> notificationAnswers;
};

} // namespace tessera
