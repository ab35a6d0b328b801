#pragma once

// The application delegate's state, shared by the files that implement it.

#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"
#include "platform/Reachability.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera {

// Where the advisor's help and feedback go when the server names no page.
inline const QString CommunityPage = QStringLiteral("https://community.corvana.example/tessera");

// The auxiliary windows: brought to the front and made key; centred on
// their screen.
void bringWindowForward(QWidget* window);
void centreWindow(QWidget* window);

// Read and written from the main thread and the channels' reply threads.
struct TSSAppDelegate::Impl {
    std::atomic<bool> reachable{true};
    std::atomic<bool> enableProductIconOnMainWindow{false};
    std::atomic<bool> ostromReachable{true};
    mutable platform::Mutex mutex;
    std::shared_ptr<PasswellWrapper> passwell TESSERA_GUARDED_BY(mutex);
    QString twsLoggerUrl TESSERA_GUARDED_BY(mutex);
    QString shareType TESSERA_GUARDED_BY(mutex);
    std::function<void()> preferencesModified TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<std::atomic<bool>> debugProfileInstalled = std::make_shared<std::atomic<bool>>(false);
    QString personID TESSERA_GUARDED_BY(mutex);
    QString ixsId TESSERA_GUARDED_BY(mutex);
    QString ixsEmailId TESSERA_GUARDED_BY(mutex);
    QString mxrToken TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<TSPreferencesManager> preferencesManager TESSERA_GUARDED_BY(mutex) = std::make_shared<TSPreferencesManager>();
    std::function<void(const QString&)> nativeBridgeConfigFetcher TESSERA_GUARDED_BY(mutex);
    // The launch.
    std::atomic<bool> delimiter{false};
    std::atomic<bool> appStoreAlertShouldBeShown{false};
    platform::OptionalError appStoreError TESSERA_GUARDED_BY(mutex);
    bool signInRunning TESSERA_GUARDED_BY(mutex) = false;
    bool setupAfterSignIn TESSERA_GUARDED_BY(mutex) = false;
    bool terminationPending TESSERA_GUARDED_BY(mutex) = false;
    std::shared_ptr<platform::Reachability> hostReach TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::Reachability> ostReach TESSERA_GUARDED_BY(mutex);
    platform::ObserverToken authTokenObserver TESSERA_GUARDED_BY(mutex) = 0;
    std::shared_ptr<TSSAppDelegate::UpdaterAnswers> updaterAnswers TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<TSSAppDelegate::NotificationAnswers> notificationAnswers TESSERA_GUARDED_BY(mutex);
    // The auxiliary windows, made once (main thread).
    std::unique_ptr<QWidget> preferencesWindow;
    std::unique_ptr<QWidget> aboutWindow;
    std::unique_ptr<QWidget> keyboardShortcutWindow;
    std::unique_ptr<QWidget> diagnosticsWindow;
    TSSAppDelegate::DiagnosticsHooks diagnosticsHooks TESSERA_GUARDED_BY(mutex);
    // The idle-session window (main thread).
    std::function<TSSAppDelegate::IdleWindow()> makeIdleWindow;
    TSSAppDelegate::IdleWindow idleWindow;
    // Standalone, what tells that the last window went (main thread).
    std::optional<QMetaObject::Connection> lastWindowClosed;
    platform::ObserverToken windowListObserver = 0;
    // The coordinator it belongs to, apart from the mutex above: the delegate
    // asks for it while it holds that one.
    mutable platform::Mutex coordinatorMutex;
    std::weak_ptr<TSMainViewController> coordinator TESSERA_GUARDED_BY(coordinatorMutex);
    // The delegate lives on the main queue: what comes back to it from elsewhere
    // finds it there through this, or finds it gone. The last member, so that
    // its pointers fail before anything above is destroyed.
    std::optional<platform::WeakPtrFactory<TSSAppDelegate>> weak;
};

} // namespace tessera
