#pragma once

// A connection to a named service, or from a client to a service (the XPC
// connection).
//
// Client side: create() names the service; the connection starts suspended
// and nothing is sent before resume(). The first message connects; when
// nothing serves the name, the service's executable is started from the
// ServiceRegistry. Messages are sent in order and return at once; replies,
// error handlers, calls to the exported object, and the interruption and
// invalidation handlers all run on the connection's queue (a serial queue of
// its own unless setQueue() names another).
//
//  - Interruption: the service went away (it ended, crashed, or sent a
//    malformed frame). Replies still owed fail with ConnectionInterrupted, the
//    interruption handler runs, and the connection stays usable: the next
//    message starts the service again.
//  - Invalidation: invalidate() was called, the service cannot be reached or
//    started, or it refused the connection. Replies still owed and every later
//    message fail with ConnectionInvalid, the invalidation handler runs once,
//    and the connection lets go of its handlers and exported object.
//
// Service side: a ServiceListener hands each new connection to its delegate,
// which sets it up and resumes it. The connection ends (is invalidated) when the
// client goes away; until then the system keeps it alive, so the service may
// hold it weakly.
//
// Replies reach a reply handler only through a proxy; a proxy made with an error
// handler also hears of every failure of its messages (never both for one
// message). Destroying a connection ends it without calling any handler.

#include "platform/Error.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/ServiceInterface.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Queue;
}

namespace platform::ipc {

class ExportedObject;
class RemoteObjectProxy;
class ServiceListener;

class ServiceConnection : public std::enable_shared_from_this<ServiceConnection> {
public:
    using Handler = std::function<void()>;
    using ReplyHandler = std::function<void(const QVariantList& values)>;
    using ErrorHandler = std::function<void(const Error& error)>;

    // How long a client waits for the service to accept or refuse it.
    static constexpr std::chrono::milliseconds AcceptTimeout{5000};

    static std::shared_ptr<ServiceConnection> create(const QString& serviceName);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    const QString& serviceName() const;

    void setRemoteObjectInterface(ServiceInterface interface);
    void setExportedInterface(ServiceInterface interface);
    void setExportedObject(std::shared_ptr<ExportedObject> object);
    void setInterruptionHandler(Handler handler);
    void setInvalidationHandler(Handler handler);
    // Set before resume().
    void setQueue(std::shared_ptr<Queue> queue);

    void resume();
    void invalidate();
    bool isValid() const;

    RemoteObjectProxy remoteObjectProxy();
    RemoteObjectProxy remoteObjectProxyWithErrorHandler(ErrorHandler handler);

    // The process at the other end: from the start on the service side, once
    // connected on the client side.
    std::optional<PeerCredentials> peerCredentials() const;
    qint64 processIdentifier() const;  // 0 when not known
    // Service side: the value of an entitlement for the client, from the
    // listener's requirements: true, or absent (an invalid QVariant).
    QVariant valueForEntitlement(const QString& entitlement) const;

    struct Impl;

private:
    friend class Invocation;
    friend class RemoteObjectProxy;
    friend class ServiceListener;
    // A client's connection, or the service side of one the listener accepted.
    enum class Role { Client, Accepted };
    ServiceConnection(const QString& serviceName, Role role);
    static std::shared_ptr<ServiceConnection> make(const QString& serviceName, Role role);

    // The service side of a connection the listener accepted; takes the socket.
    static std::shared_ptr<ServiceConnection> makeAccepted(const QString& serviceName, int socketDescriptor,
                                                           const PeerCredentials& peer,
                                                           QList<PeerRequirement> requirements);
    // Tells the client the listener's verdict; a refusal invalidates.
    void greet(bool accepted);
    // Runs once when the connection is invalidated.
    void setEndedHandler(std::function<void()> handler);

    std::unique_ptr<Impl> impl_;
};

// Sends messages of the connection's remote interface.
class RemoteObjectProxy {
public:
    // A method without a reply block.
    void send(const QString& selector, const QVariantList& arguments = {}) const;
    // A method with a reply block: `reply` gets the values passed to it.
    void send(const QString& selector, const QVariantList& arguments, ServiceConnection::ReplyHandler reply) const;

private:
    friend class ServiceConnection;
    RemoteObjectProxy(std::shared_ptr<ServiceConnection> connection, ServiceConnection::ErrorHandler onError)
        : connection_(std::move(connection)), onError_(std::move(onError)) {}

    std::shared_ptr<ServiceConnection> connection_;
    ServiceConnection::ErrorHandler onError_;
};

} // namespace platform::ipc
