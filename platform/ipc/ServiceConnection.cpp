#include "platform/ipc/ServiceConnection.h"

#include "platform/PosixError.h"
#include "platform/Queue.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/FramedSocket.h"
#include "platform/ipc/detail/ServiceLauncher.h"
#include "platform/Mutex.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace platform::ipc {

using detail::FramedSocket;
using detail::Message;

namespace {

struct PendingReply {
    ServiceConnection::ReplyHandler reply;
    ServiceConnection::ErrorHandler onError;
    quint64 generation = 0;  // the socket it went out on; 0 while not sent
};

Error connectionError(int code, const QString& description, const std::optional<Error>& reason) {
    QVariantMap info{{Error::LocalizedDescriptionKey, description}};
    if (reason)
        info.insert(Error::UnderlyingErrorKey, QVariant::fromValue(*reason));
    return Error(ServiceErrorDomain, code, info);
}

// A connection closed or reset by the other end before it said anything.
bool droppedUnanswered(const Error& error) {
    return error.domain() == PosixErrorDomain && error.code() == ECONNRESET;
}

Error interruptedError(const QString& name, const std::optional<Error>& reason) {
    return connectionError(ConnectionInterrupted,
                           QStringLiteral("The connection to service named %1 was interrupted.").arg(name), reason);
}

Error invalidError(const QString& name, const std::optional<Error>& reason) {
    return connectionError(ConnectionInvalid,
                           QStringLiteral("The connection to service named %1 was invalidated.").arg(name), reason);
}

Error replyInvalidError(const QString& name, const QString& selector) {
    return connectionError(ConnectionReplyInvalid,
                           QStringLiteral("%1 ended \u201C%2\u201D without a reply.").arg(name, selector), std::nullopt);
}

} // namespace

// --- the connection ----------------------------------------------------------------

struct ServiceConnection::Impl {
    Impl(ServiceConnection* self, const QString& serviceName, Role role)
        : self(self), role(role), serviceName(serviceName),
          io(SerialQueue::create(QStringLiteral("ipc.%1.io").arg(serviceName))) {}

    ServiceConnection* const self;
    const Role role;
    const QString serviceName;
    const std::shared_ptr<SerialQueue> io;  // connecting and writing, in order

    mutable platform::Mutex mutex;
    ServiceInterface remoteInterface TESSERA_GUARDED_BY(mutex);
    ServiceInterface exportedInterface TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<ExportedObject> exportedObject TESSERA_GUARDED_BY(mutex);
    Handler interruptionHandler TESSERA_GUARDED_BY(mutex);
    Handler invalidationHandler TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<Queue> queue TESSERA_GUARDED_BY(mutex);
    bool resumed TESSERA_GUARDED_BY(mutex) = false;
    bool greeted TESSERA_GUARDED_BY(mutex) = false;  // service side: the client was told it is accepted
    bool invalidated TESSERA_GUARDED_BY(mutex) = false;
    std::deque<Message> held TESSERA_GUARDED_BY(mutex);  // written once the connection may write
    std::shared_ptr<FramedSocket> socket TESSERA_GUARDED_BY(mutex);
    quint64 generation TESSERA_GUARDED_BY(mutex) = 0;
    std::map<qint64, PendingReply> pending TESSERA_GUARDED_BY(mutex);
    qint64 nextId TESSERA_GUARDED_BY(mutex) = 1;
    std::optional<PeerCredentials> peer TESSERA_GUARDED_BY(mutex);
    QList<PeerRequirement> requirements TESSERA_GUARDED_BY(mutex);
    std::function<void()> onEnded TESSERA_GUARDED_BY(mutex);  // the listener's, when invalidated

    std::weak_ptr<ServiceConnection> weak() const { return self->weak_from_this(); }

    void post(std::function<void()> work) const {
        std::shared_ptr<Queue> target;
        {
            platform::MutexLock lock(mutex);
            target = queue;
        }
        target->async(std::move(work));
    }

    void fail(const PendingReply& reply, const Error& error) const {
        if (reply.onError)
            post([handler = reply.onError, error] { handler(error); });
    }

    bool mayWrite() const TESSERA_REQUIRES(mutex) { return resumed && !invalidated && (role == Role::Client || greeted); }

    // Under the mutex, so that messages keep the order they were sent in. A
    // message holds its connection until it is written: what was sent just
    // before the sender let go of the connection still goes out.
    void scheduleWriteLocked(Message message) TESSERA_REQUIRES(mutex) {
        io->async([connection = weak().lock(), message = std::move(message)] {
            if (connection)
                connection->impl_->write(message);
        });
    }

    void flushLocked() TESSERA_REQUIRES(mutex) {
        if (!mayWrite())
            return;
        while (!held.empty()) {
            scheduleWriteLocked(std::move(held.front()));
            held.pop_front();
        }
    }

    void enqueue(const QString& selector, const QVariantList& arguments, ReplyHandler reply, ErrorHandler onError) {
        platform::MutexUniqueLock lock(mutex);
        if (invalidated) {
            lock.unlock();
            fail({nullptr, std::move(onError)}, invalidError(serviceName, std::nullopt));
            return;
        }
        const bool expectsReply = static_cast<bool>(reply);
        Message message = Message::call(nextId++, selector, arguments, expectsReply);
        if (expectsReply)
            pending.emplace(message.id, PendingReply{std::move(reply), std::move(onError)});
        if (mayWrite())
            scheduleWriteLocked(std::move(message));
        else
            held.push_back(std::move(message));
    }

    // On the io queue.
    void write(const Message& message) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::shared_ptr<FramedSocket> current;
            {
                platform::MutexLock lock(mutex);
                if (invalidated)
                    return;
                current = socket;
                if (auto found = pending.find(message.id); current && found != pending.end())
                    found->second.generation = generation;
            }
            if (!current) {
                if (role != Role::Client || !connect())
                    return;
                continue;
            }
            auto sent = current->send(message);
            // A closed socket is reported by its reader as an interruption;
            // an open one means that this message could not be encoded.
            if (!sent && current->isOpen())
                failOne(message, sent.error());
            return;
        }
    }

    void failOne(const Message& message, const Error& error) {
        qWarning("Service connection \"%s\": \"%s\" not sent: %s", qPrintable(serviceName), qPrintable(message.selector),
                 qPrintable(error.localizedDescription()));
        if (auto reply = takePending(message.id))
            fail(*reply, error);
    }

    std::optional<PendingReply> takePending(qint64 id) {
        platform::MutexLock lock(mutex);
        auto found = pending.find(id);
        if (found == pending.end())
            return std::nullopt;
        PendingReply reply = std::move(found->second);
        pending.erase(found);
        return reply;
    }

    // A service that is ending can still take a connection into its
    // listener's queue and then drop it unanswered; the next attempt finds
    // the name free and starts the service again.
    static constexpr int ReachAttempts = 3;

    struct Reached {
        std::shared_ptr<FramedSocket> socket;
        PeerCredentials peer;
    };

    // Reaches the service (starting it when needed) and waits for its verdict.
    Expected<Reached> reach() {
        auto fd = detail::connectToService(serviceName);
        if (!fd)
            return fd.error();
        auto credentials = PeerCredentials::ofSocket(fd->get());
        if (!credentials)
            return credentials.error();
        if (auto sameUser = checkPeerUser(*credentials, ::getuid()); !sameUser)
            return sameUser.error();
        auto candidate = std::make_shared<FramedSocket>(std::move(*fd), *credentials);
        auto greeting = candidate->receive(AcceptTimeout);
        if (!greeting)
            return greeting.error();
        if (greeting->kind != Message::Kind::Accept)
            return greeting->kind == Message::Kind::Refuse
                       ? ipcError(EACCES, QStringLiteral("The service %1 refused the connection.").arg(serviceName))
                       : ipcError(EPROTO, QStringLiteral("The service %1 did not greet the connection.").arg(serviceName));
        return Reached{std::move(candidate), *credentials};
    }

    // On the io queue: reaches the service; a failure invalidates the connection.
    bool connect() {
        Expected<Reached> reached = reach();
        for (int attempt = 1; attempt < ReachAttempts && !reached && droppedUnanswered(reached.error()); ++attempt)
            reached = reach();
        if (!reached) {
            invalidate(reached.error());
            return false;
        }
        const std::shared_ptr<FramedSocket> candidate = reached->socket;
        PeerCredentials credentials = reached->peer;
        quint64 current = 0;
        {
            platform::MutexLock lock(mutex);
            if (invalidated)
                return false;
            socket = candidate;
            current = ++generation;
            // Moved rather than copied: the earlier credentials go here, where
            // the thread sanitizer sees the reader that shared them let go first.
            const auto replaced = std::exchange(peer, std::move(credentials));
        }
        startReading(candidate, current);
        return true;
    }

    void startReading(const std::shared_ptr<FramedSocket>& reading, quint64 readingGeneration) {
        reading->start(
            [weak = weak(), readingGeneration](const Message& message) {
                if (auto connection = weak.lock())
                    connection->impl_->receive(message, readingGeneration);
            },
            [weak = weak(), readingGeneration](const Error& reason) {
                if (auto connection = weak.lock())
                    connection->impl_->closed(readingGeneration, reason);
            });
    }

    // On the reader thread.
    void receive(const Message& message, quint64 readingGeneration) {
        switch (message.kind) {
        case Message::Kind::Reply:
            return settle(message);
        case Message::Kind::Call:
            return dispatch(message, readingGeneration);
        case Message::Kind::Accept:
        case Message::Kind::Refuse: {
            std::shared_ptr<FramedSocket> current;
            {
                platform::MutexLock lock(mutex);
                current = socket;
            }
            if (current)
                current->close();
            closed(readingGeneration, ipcError(EPROTO, QStringLiteral("A greeting arrived in the middle of the conversation.")));
            return;
        }
        }
    }

    void settle(const Message& message) {
        const auto reply = takePending(message.id);
        if (!reply)
            return;
        if (message.failure)
            fail(*reply, *message.failure);
        else
            post([handler = reply->reply, values = message.values] { handler(values); });
    }

    void dispatch(const Message& message, quint64 readingGeneration);

    // The reply to a call that came on socket `replyGeneration`; dropped when
    // that socket is gone.
    void sendReply(quint64 replyGeneration, Message reply) {
        io->async([weak = weak(), replyGeneration, reply = std::move(reply)] {
            auto connection = weak.lock();
            if (!connection)
                return;
            std::shared_ptr<FramedSocket> current;
            {
                platform::MutexLock lock(connection->impl_->mutex);
                if (connection->impl_->generation == replyGeneration)
                    current = connection->impl_->socket;
            }
            if (!current)
                return;
            auto sent = current->send(reply);
            if (!sent && current->isOpen() && !reply.failure)
                current->send(Message::replyFailure(reply.id, sent.error()));
        });
    }

    // On the reader thread: the socket of `closedGeneration` ended.
    void closed(quint64 closedGeneration, const Error& reason) {
        platform::MutexUniqueLock lock(mutex);
        if (closedGeneration != generation || !socket)
            return;
        auto dead = std::move(socket);
        if (role == Role::Accepted) {
            lock.unlock();
            invalidate(reason);
            return;
        }
        std::vector<PendingReply> owed;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.generation == closedGeneration) {
                owed.push_back(std::move(it->second));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        Handler handler = interruptionHandler;
        lock.unlock();
        for (const PendingReply& reply : owed)
            fail(reply, interruptedError(serviceName, reason));
        if (handler)
            post(std::move(handler));
    }

    void invalidate(const std::optional<Error>& reason) {
        platform::MutexUniqueLock lock(mutex);
        if (invalidated)
            return;
        invalidated = true;
        auto dead = std::move(socket);
        auto owed = std::move(pending);
        pending.clear();
        held.clear();
        Handler handler = std::move(invalidationHandler);
        invalidationHandler = nullptr;
        interruptionHandler = nullptr;
        auto object = std::move(exportedObject);  // let go: it often holds the connection
        auto ended = std::move(onEnded);
        lock.unlock();
        if (dead)
            dead->close();
        for (const auto& [id, reply] : owed)
            fail(reply, invalidError(serviceName, reason));
        if (handler)
            post(std::move(handler));
        if (ended)
            ended();
    }

    // Service side: the listener's verdict on the new connection.
    void greet(bool accepted) {
        std::shared_ptr<FramedSocket> current;
        {
            platform::MutexLock lock(mutex);
            current = socket;
        }
        if (!current)
            return;
        if (!accepted) {
            current->send(Message::refuse());
            invalidate(ipcError(EACCES, QStringLiteral("The connection was refused.")));
            return;
        }
        if (auto sent = current->send(Message::accept()); !sent) {
            invalidate(sent.error());
            return;
        }
        platform::MutexLock lock(mutex);
        greeted = true;
        flushLocked();
    }
};

// --- incoming calls ------------------------------------------------------------------

struct Invocation::State {
    std::weak_ptr<ServiceConnection> connection;
    QString serviceName;
    qint64 id = 0;
    quint64 generation = 0;
    QString selector;
    QVariantList arguments;
    bool hasReply = false;
    std::atomic<bool> replied = false;

    void answer(Message reply) {
        if (!hasReply || replied.exchange(true))
            return;
        if (auto owner = connection.lock())
            owner->impl_->sendReply(generation, std::move(reply));
    }

    ~State() { answer(Message::replyFailure(id, replyInvalidError(serviceName, selector))); }
};

const QString& Invocation::selector() const {
    return state_->selector;
}

const QVariantList& Invocation::arguments() const {
    return state_->arguments;
}

bool Invocation::hasReply() const {
    return state_->hasReply;
}

void Invocation::reply(const QVariantList& values) const {
    state_->answer(Message::reply(state_->id, values));
}

std::shared_ptr<ServiceConnection> Invocation::connection() const {
    return state_->connection.lock();
}

void ServiceConnection::Impl::dispatch(const Message& message, quint64 readingGeneration) {
    std::shared_ptr<ExportedObject> object;
    std::optional<ServiceMethod> method;
    {
        platform::MutexLock lock(mutex);
        object = exportedObject;
        method = exportedInterface.method(message.selector);
    }
    auto state = std::make_shared<Invocation::State>();
    state->connection = weak();
    state->serviceName = serviceName;
    state->id = message.id;
    state->generation = readingGeneration;
    state->selector = message.selector;
    state->arguments = message.values;
    state->hasReply = message.expectsReply;
    if (!object || !method || method->reply != message.expectsReply) {
        qWarning("Service connection \"%s\": \"%s\" is not a method of the exported interface; ignored",
                 qPrintable(serviceName), qPrintable(message.selector));
        state->answer(Message::replyFailure(message.id, unrecognizedSelectorError(message.selector)));
        return;
    }
    post([object = std::move(object), invocation = Invocation(std::move(state))] { object->invoke(invocation); });
}

// --- public interface ----------------------------------------------------------------

ServiceConnection::ServiceConnection(const QString& serviceName, Role role)
    : impl_(std::make_unique<Impl>(this, serviceName, role)) {}

ServiceConnection::~ServiceConnection() {
    std::shared_ptr<FramedSocket> dead;
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->invalidated = true;
        dead = std::move(impl_->socket);
    }
    if (dead)
        dead->close();
}

std::shared_ptr<ServiceConnection> ServiceConnection::create(const QString& serviceName) {
    return make(serviceName, Role::Client);
}

std::shared_ptr<ServiceConnection> ServiceConnection::make(const QString& serviceName, Role role) {
    std::shared_ptr<ServiceConnection> connection(new ServiceConnection(serviceName, role));
    platform::MutexLock lock(connection->impl_->mutex);
    connection->impl_->queue = SerialQueue::create(QStringLiteral("ipc.%1").arg(serviceName));
    return connection;
}

std::shared_ptr<ServiceConnection> ServiceConnection::makeAccepted(const QString& serviceName, int socketDescriptor,
                                                                  const PeerCredentials& peer,
                                                                  QList<PeerRequirement> requirements) {
    auto connection = make(serviceName, Role::Accepted);
    Impl& impl = *connection->impl_;
    platform::MutexLock lock(impl.mutex);
    impl.socket = std::make_shared<FramedSocket>(detail::UniqueFd(socketDescriptor), peer);
    impl.generation = 1;
    impl.peer = peer;
    impl.requirements = std::move(requirements);
    return connection;
}

void ServiceConnection::greet(bool accepted) {
    impl_->greet(accepted);
}

void ServiceConnection::setEndedHandler(std::function<void()> handler) {
    platform::MutexLock lock(impl_->mutex);
    impl_->onEnded = std::move(handler);
}

const QString& ServiceConnection::serviceName() const {
    return impl_->serviceName;
}

void ServiceConnection::setRemoteObjectInterface(ServiceInterface interface) {
    platform::MutexLock lock(impl_->mutex);
    impl_->remoteInterface = std::move(interface);
}

void ServiceConnection::setExportedInterface(ServiceInterface interface) {
    platform::MutexLock lock(impl_->mutex);
    impl_->exportedInterface = std::move(interface);
}

void ServiceConnection::setExportedObject(std::shared_ptr<ExportedObject> object) {
    platform::MutexLock lock(impl_->mutex);
    if (!impl_->invalidated)
        impl_->exportedObject = std::move(object);
}

void ServiceConnection::setInterruptionHandler(Handler handler) {
    platform::MutexLock lock(impl_->mutex);
    if (!impl_->invalidated)
        impl_->interruptionHandler = std::move(handler);
}

void ServiceConnection::setInvalidationHandler(Handler handler) {
    platform::MutexLock lock(impl_->mutex);
    if (!impl_->invalidated)
        impl_->invalidationHandler = std::move(handler);
}

void ServiceConnection::setQueue(std::shared_ptr<Queue> queue) {
    if (!queue)
        return;
    platform::MutexLock lock(impl_->mutex);
    impl_->queue = std::move(queue);
}

void ServiceConnection::resume() {
    std::shared_ptr<FramedSocket> toStart;
    quint64 startGeneration = 0;
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->resumed || impl_->invalidated)
            return;
        impl_->resumed = true;
        if (impl_->role == Role::Accepted) {
            toStart = impl_->socket;
            startGeneration = impl_->generation;
        }
        impl_->flushLocked();
    }
    if (toStart)
        impl_->startReading(toStart, startGeneration);
}

void ServiceConnection::invalidate() {
    impl_->invalidate(std::nullopt);
}

bool ServiceConnection::isValid() const {
    platform::MutexLock lock(impl_->mutex);
    return !impl_->invalidated;
}

RemoteObjectProxy ServiceConnection::remoteObjectProxy() {
    return RemoteObjectProxy(shared_from_this(), nullptr);
}

RemoteObjectProxy ServiceConnection::remoteObjectProxyWithErrorHandler(ErrorHandler handler) {
    return RemoteObjectProxy(shared_from_this(), std::move(handler));
}

std::optional<PeerCredentials> ServiceConnection::peerCredentials() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->peer;
}

qint64 ServiceConnection::processIdentifier() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->peer ? impl_->peer->processIdentifier : 0;
}

QVariant ServiceConnection::valueForEntitlement(const QString& entitlement) const {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->role != Role::Accepted || !impl_->peer)
        return {};
    return entitlementValue(*impl_->peer, impl_->requirements, entitlement);
}

void RemoteObjectProxy::send(const QString& selector, const QVariantList& arguments) const {
    send(selector, arguments, nullptr);
}

void RemoteObjectProxy::send(const QString& selector, const QVariantList& arguments,
                             ServiceConnection::ReplyHandler reply) const {
    auto& impl = *connection_->impl_;
    std::optional<ServiceMethod> method;
    QString interfaceName;
    {
        platform::MutexLock lock(impl.mutex);
        method = impl.remoteInterface.method(selector);
        interfaceName = impl.remoteInterface.name();
    }
    const bool withReply = static_cast<bool>(reply);
    if (!method || method->reply != withReply) {
        const Error error = ipcError(
            EINVAL, !method ? QStringLiteral("\u201C%1\u201D is not a method of the interface \u201C%2\u201D.").arg(selector, interfaceName)
                            : QStringLiteral("\u201C%1\u201D of \u201C%2\u201D %3.")
                                  .arg(selector, interfaceName,
                                       method->reply ? QStringLiteral("needs a reply handler") : QStringLiteral("takes no reply handler")));
        qWarning("Service connection \"%s\": %s", qPrintable(impl.serviceName), qPrintable(error.localizedDescription()));
        impl.fail({nullptr, onError_}, error);
        return;
    }
    impl.enqueue(selector, arguments, std::move(reply), onError_);
}

} // namespace platform::ipc
