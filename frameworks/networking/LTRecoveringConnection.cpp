#include "LTRecoveringConnection.h"

#include "platform/Mutex.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"

#include <atomic>
#include <mutex>

using platform::ipc::ServiceConnection;

struct LTRecoveringConnection::Impl {
    Impl(Description description, Handlers handlers, platform::QueuePtr rebuildQueue)
        : description(std::move(description)), handlers(std::move(handlers)), rebuildQueue(std::move(rebuildQueue)) {}

    const Description description;
    const Handlers handlers;
    const platform::QueuePtr rebuildQueue;

    mutable platform::Mutex mutex;
    Connection current TESSERA_GUARDED_BY(mutex);
};

namespace {

// What the handlers of one connection share: whether it was interrupted.
struct ConnectionState {
    std::weak_ptr<ServiceConnection> connection;
    std::atomic<bool> interrupted{false};
};

} // namespace

std::shared_ptr<LTRecoveringConnection> LTRecoveringConnection::create(Description description, Handlers handlers,
                                                                       platform::QueuePtr rebuildQueue) {
    return std::shared_ptr<LTRecoveringConnection>(
        new LTRecoveringConnection(std::move(description), std::move(handlers), std::move(rebuildQueue)));
}

LTRecoveringConnection::LTRecoveringConnection(Description description, Handlers handlers,
                                               platform::QueuePtr rebuildQueue)
    : impl_(std::make_unique<Impl>(std::move(description), std::move(handlers), std::move(rebuildQueue))) {}

LTRecoveringConnection::~LTRecoveringConnection() = default;

LTRecoveringConnection::Connection LTRecoveringConnection::start() {
    Connection connection = makeConnection();
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->current = connection;
    }
    connection->resume();
    return connection;
}

LTRecoveringConnection::Connection LTRecoveringConnection::current() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->current;
}

LTRecoveringConnection::Connection LTRecoveringConnection::makeConnection() {
    const Description& description = impl_->description;
    Connection connection = ServiceConnection::create(description.serviceName);
    connection->setRemoteObjectInterface(description.remoteInterface);
    connection->setExportedInterface(description.exportedInterface);
    connection->setExportedObject(description.exportedObject);

    auto state = std::make_shared<ConnectionState>();
    state->connection = connection;
    connection->setInterruptionHandler([weak = weak_from_this(), state] {
        auto self = weak.lock();
        if (!self || !self->impl_->handlers.interrupted())
            return;
        state->interrupted = true;
        if (auto interrupted = state->connection.lock())
            interrupted->invalidate();
    });
    connection->setInvalidationHandler([weak = weak_from_this(), state] {
        auto self = weak.lock();
        if (!self)
            return;
        self->impl_->handlers.invalidated();
        if (!state->interrupted)
            return;
        self->impl_->rebuildQueue->async([weak, state] {
            auto connection = state->connection.lock();
            if (auto owner = weak.lock(); owner && connection)
                owner->rebuildAfter(connection);
        });
    });
    return connection;
}

void LTRecoveringConnection::rebuildAfter(const Connection& invalidated) {
    Connection connection;
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->current != invalidated)
            return;  // replaced meanwhile
        connection = makeConnection();
        impl_->current = connection;
    }
    connection->resume();
    impl_->handlers.rebuilt(connection);
}

platform::OptionalError errorArgument(const QVariant& value) {
    if (value.userType() == qMetaTypeId<platform::Error>())
        return value.value<platform::Error>();
    return std::nullopt;
}

QVariant errorValue(const platform::OptionalError& error) {
    return error ? QVariant::fromValue(*error) : QVariant();
}
