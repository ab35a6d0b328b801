/*
 * Answers whether access is restricted from flags in the current user's data, and manages the
 * single window that says so. Opening and closing run on the main queue, while the controller sits
 * behind a mutex so that other threads can ask whether a window is up. showRestrictedWindow
 * replaces the window in one queued step; showWindow and closeIdleWindow first test for it and
 * then queue just their half.
 */
#include "app/views/TSRestrictedAccess.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSRestrictedAccessWindowController.h"
#include "app/views/ViewNeighbours.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <mutex>

namespace tessera {

namespace {

const QString RestrictedAccessKey = QStringLiteral("restrictedAccess");

bool profileFlag(const QString& profileName) {
    const QVariant profile = TSUserSession::currentSession()->info().value(profileName);
    // A missing profile converts to an empty map, so boolValue is then given an invalid value
    // rather than a flag.
    return platform::boolValue(profile.toMap().value(RestrictedAccessKey));
}

} // namespace

struct TSRestrictedAccess::Impl {
    // The window is created and closed on the main queue, and tested for on
    // the caller's thread.
    mutable platform::Mutex mutex;
    std::shared_ptr<TSRestrictedAccessWindowController> window TESSERA_GUARDED_BY(mutex);
};

TSRestrictedAccess& TSRestrictedAccess::sharedRestrictedAccess() {
    // Never deleted: queued blocks capture this, and a static object could be destroyed at exit
    // before they have run.
    static TSRestrictedAccess* instance = new TSRestrictedAccess;
    return *instance;
}

TSRestrictedAccess::TSRestrictedAccess() : d_(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
TSRestrictedAccess::~TSRestrictedAccess() = default;

bool TSRestrictedAccess::isUserRestricted() const {
    TS_LOG_FUNCTION("-[TSRestrictedAccess isUserRestricted]");
    const bool restricted = profileFlag(QStringLiteral("tesseraProfile"));
    if (restricted)
        TS_LOG_INFO("Restricted access: Yes");
    return restricted;
}

bool TSRestrictedAccess::isSharedScreenUserRestricted() const {
    return profileFlag(QStringLiteral("screenSharingProfile"));
}

bool TSRestrictedAccess::isSharedSettingsUserRestricted() const {
    return SharedSettingsUserSession::shared()->getSharedSettingsRestrictedAccessFlag();
}

bool TSRestrictedAccess::isUserRestricted(const QString& feature) const {
    if (feature == ScreenSharingFeature)
        return isSharedScreenUserRestricted();
    if (feature == SharedSettingsFeature)
        return isSharedSettingsUserRestricted();
    return false;
}

bool TSRestrictedAccess::showRestrictedWindow(const QString& feature) {
    if (!isUserRestricted(feature))
        return false;
    sharedRestrictedAccess().showRestrictedWindow();
    return true;
}

void TSRestrictedAccess::showRestrictedWindow() {
    // Counted on the caller's thread before queueing, and the block uses this number. With 0 the
    // window is closed and reopened; with 2 it is only closed.
    const int openWindows = ViewNeighbours::current().windows->getActiveAdvisorWindowControllersCount();
    // Closing and reopening are one step on the main queue: queued apart, the
    // reopening would still find the old window and show nothing.
    platform::Queue::main()->async([this, openWindows] {
        closeWindowNow();
        if (openWindows == 0)
            openWindowNow();
    });
}

void TSRestrictedAccess::showWindow() {
    // An open window is left alone here, whereas showRestrictedWindow would replace it.
    if (tsRestrictedAccessWindow())
        return;
    platform::Queue::main()->async([this] { openWindowNow(); });
}

void TSRestrictedAccess::closeIdleWindow() {
    // Saves queueing a block for nothing; closeWindowNow copes with a missing window by itself.
    if (!tsRestrictedAccessWindow())
        return;
    platform::Queue::main()->async([this] { closeWindowNow(); });
}

void TSRestrictedAccess::openWindowNow() {
    auto window = TSRestrictedAccessWindowController::initWithWindowNibName(WindowNibName);
    {
        // The lock covers only the store. Showing the window happens outside it, so code run by
        // that can call tsRestrictedAccessWindow() without meeting a held mutex.
        platform::MutexLock lock(d_->mutex);
        d_->window = window;
    }
    window->showWindow();
    window->makeKeyAndOrderFront();
}

void TSRestrictedAccess::closeWindowNow() {
    std::shared_ptr<TSRestrictedAccessWindowController> window;
    {
        platform::MutexLock lock(d_->mutex);
        // The swap empties the shared pointer under the lock, so anyone asking during the close
        // already gets none, while the local pointer keeps the controller alive until close()
        // returns.
        window.swap(d_->window);
    }
    if (window)
        window->close();
}

std::shared_ptr<TSRestrictedAccessWindowController> TSRestrictedAccess::tsRestrictedAccessWindow() const {
    platform::MutexLock lock(d_->mutex);
    // The caller gets its own share, so the controller stays valid for it even if the window is
    // closed meanwhile on the main queue.
    return d_->window;
}

void TSRestrictedAccess::resetForTesting() {
    platform::MutexLock lock(d_->mutex);
    d_->window.reset();
}

} // namespace tessera
