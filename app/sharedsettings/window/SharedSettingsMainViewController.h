#pragma once

// The registry of the open shared-settings windows: the main view controller
// registers each window it opens, closes the standalone ones before a window
// for a host request, and forwards the host's stop request here; the host's
// message handlers look windows up by the host's session identifiers; a
// window leaves the registry when it closes. Despite its name it holds no
// screen.

#include "app/channels/operations/OperationNeighbours.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSBaseShareSessionModel;

// What the registry asks of a shared-settings window controller.
class SharedSettingsRegisteredWindow {
public:
    using CloseCompletion = std::function<void(const std::optional<QVariantMap>& reply)>;

    virtual ~SharedSettingsRegisteredWindow() = default;
    // Opened without a host request.
    virtual bool isStandalone() const = 0;
    // The active session of the window's view model; none without one.
    virtual std::shared_ptr<TSBaseShareSessionModel> activeSession() const = 0;
    // Closes the window at once, running its close handling.
    virtual void close() = 0;
    // The host closes the window's session; the completion hears the host's
    // answer each time the window's session engine gives one.
    virtual void handleCloseRequestFromQuillet(CloseCompletion completion) = 0;
    // Closes the window as a click on its close button would.
    virtual void performClose() = 0;
};

class SharedSettingsMainViewController {
public:
    using WindowPtr = std::shared_ptr<SharedSettingsRegisteredWindow>;
    using StopHandler = std::function<void(const QVariant& result)>;

    static std::shared_ptr<SharedSettingsMainViewController> shared();
    // The registry's windows as the host's message handlers reach them, for
    // main to hand to the operations and the shell.
    static std::shared_ptr<SharedSettingsWindows> makeSharedSettingsWindows();

    // The stop request's close work runs on the main queue (tests give theirs).
    explicit SharedSettingsMainViewController(platform::QueuePtr mainQueue = platform::Queue::main());
    SharedSettingsMainViewController(const SharedSettingsMainViewController&) = delete;
    SharedSettingsMainViewController& operator=(const SharedSettingsMainViewController&) = delete;

    // In registration order; a window registered twice is listed twice.
    QList<WindowPtr> windowControllers() const;
    void addWindowController(const WindowPtr& requestWindowController);
    // Every registration of the window goes; an unknown one changes nothing.
    void removeSharedSharedSettingsWindowController(const WindowPtr& controller);
    // Closes and unregisters the standalone windows; the others stay.
    void closeAllStandaloneWindows();
    // The windows whose active session has the identifier as its host "lsid",
    // "interactionId" or "INTERACTION_ID", or as the shared-settings
    // service's lsid; a window without an active session is passed over.
    QList<WindowPtr> getSharedSettingsWindowControllerforID(const std::optional<QString>& identifier) const;
    // The host stops the sessions of an identifier. The handler runs at once
    // with nothing, on the calling thread; the matching windows that the host
    // opened then close on the main queue, and the handler hears each one's
    // answer from there too.
    void stopSessionFromQuillet(const std::optional<QString>& identifier, StopHandler handler);

private:
    void removeWithoutLog(const WindowPtr& controller);

    // Registrations come and go on the main thread; the host's look-ups may
    // read from the thread host messages arrive on.
    const platform::QueuePtr mainQueue_;
    mutable platform::Mutex mutex_;
    QList<WindowPtr> windowControllers_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
