#pragma once

// The service end of service connections (the XPC listener).
//
// A service executable started on demand takes its listener from
// serviceListener(), which knows the service's name from its launcher; a
// program that offers a named service itself creates one with create(). After
// resume() the listener owns the name in the user's runtime folder and hands
// each new connection to its delegate, on the listener's accepting thread: the
// delegate sets the connection's interfaces and exported object, resumes it and
// answers true, or answers false and the client's connection is invalidated.
//
// Before the delegate is asked, peers of another user id are refused. The
// entitlement requirements given to the listener decide what the new
// connection's valueForEntitlement() reports.
//
// A service executable's main sets the delegate, resumes the listener and then
// runs the Qt event loop (QCoreApplication::exec()); resume() itself returns.
// A service started on demand ends when the process that started it ends: its
// connections are that process's alone.

#include "platform/Error.h"
#include "platform/ipc/PeerCredentials.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform::ipc {

class ServiceConnection;
class ServiceListener;

class ServiceListenerDelegate {
public:
    virtual ~ServiceListenerDelegate() = default;
    virtual bool shouldAcceptNewConnection(ServiceListener& listener,
                                           const std::shared_ptr<ServiceConnection>& newConnection) = 0;
};

class ServiceListener : public std::enable_shared_from_this<ServiceListener> {
public:
    // The listener of this service executable; fails when the process was not
    // started as a service (no service name in its environment).
    static Expected<std::shared_ptr<ServiceListener>> serviceListener();
    static std::shared_ptr<ServiceListener> create(const QString& serviceName);
    ~ServiceListener();
    ServiceListener(const ServiceListener&) = delete;
    ServiceListener& operator=(const ServiceListener&) = delete;

    const QString& serviceName() const;

    void setDelegate(std::weak_ptr<ServiceListenerDelegate> delegate);
    void setEntitlementRequirements(QList<PeerRequirement> requirements);

    // Takes the name and starts accepting; EADDRINUSE when a live process
    // serves the name already.
    Expected<void> resume();
    // Stops accepting and gives the name up; connections already accepted go on.
    void invalidate();

private:
    ServiceListener(const QString& serviceName, qint64 launcher);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::ipc
