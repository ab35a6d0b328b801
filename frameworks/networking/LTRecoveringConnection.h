#pragma once

#include "platform/Error.h"
#include "platform/Queue.h"
#include "platform/ipc/ServiceInterface.h"

#include <QVariant>

#include <functional>
#include <memory>

namespace platform::ipc {
class ExportedObject;
class ServiceConnection;
}

// Keys of the events that the service clients report to their delegates.
inline const QString LTServiceEventKey = QStringLiteral("event");
inline const QString LTServiceEventMessageKey = QStringLiteral("eventmessage");

// A connection to an on-demand service that is built anew after every
// interruption: the interruption is reported and the connection invalidated;
// its invalidation builds a new connection with the same interfaces, exported
// object and handlers, on the rebuild queue, and hands it over to be told its
// first message again. An invalidation that no interruption caused (the service
// could not be started, or refused us) is reported and not recovered, so that
// a service that cannot run is not started over and over.
//
// Destroying the object ends its connection without calling any handler.
class LTRecoveringConnection : public std::enable_shared_from_this<LTRecoveringConnection> {
public:
    using Connection = std::shared_ptr<platform::ipc::ServiceConnection>;

    struct Handlers {
        // On the connection's queue when the service went away; false leaves the
        // connection as it is (nothing is recovered).
        std::function<bool()> interrupted;
        // On the connection's queue once the connection is invalidated.
        std::function<void()> invalidated;
        // On the rebuild queue with the new, resumed connection.
        std::function<void(const Connection&)> rebuilt;
    };

    struct Description {
        QString serviceName;
        platform::ipc::ServiceInterface remoteInterface;
        platform::ipc::ServiceInterface exportedInterface;
        std::shared_ptr<platform::ipc::ExportedObject> exportedObject;
    };

    static std::shared_ptr<LTRecoveringConnection> create(Description description, Handlers handlers,
                                                          platform::QueuePtr rebuildQueue = platform::Queue::main());
    ~LTRecoveringConnection();
    LTRecoveringConnection(const LTRecoveringConnection&) = delete;
    LTRecoveringConnection& operator=(const LTRecoveringConnection&) = delete;

    // Builds and resumes the first connection; the caller sends its first message.
    Connection start();
    // The connection in use (none before start()).
    Connection current() const;

private:
    LTRecoveringConnection(Description description, Handlers handlers, platform::QueuePtr rebuildQueue);
    Connection makeConnection();
    void rebuildAfter(const Connection& invalidated);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An error argument of a service call, and back: nil (an invalid QVariant)
// stands for no error.
platform::OptionalError errorArgument(const QVariant& value);
QVariant errorValue(const platform::OptionalError& error);
