#include "platform/ipc/LinkConnection.h"

#include "platform/Queue.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/LinkQueue.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/detail/FramedSocket.h"
#include "platform/ipc/detail/LocalSocket.h"
#include "platform/ipc/detail/Mailbox.h"
#include "platform/Mutex.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace platform::ipc {

using detail::FramedSocket;
using detail::Mailbox;
using detail::Message;

namespace {

// A call waiting for its reply. The outcome is set by a job of the waiter's
// mailbox (its link queue's, or a private one), so only the waiting thread
// touches it.
struct PendingCall {
    std::shared_ptr<Mailbox> mailbox;
    std::optional<Expected<QVariant>> outcome;
};

void deliver(const std::shared_ptr<PendingCall>& call, Expected<QVariant> outcome) {
    call->mailbox->post([call, outcome = std::move(outcome)] { call->outcome = outcome; });
}

Error notConnectedError(const QString& name) {
    return ipcError(ENOTCONN, QStringLiteral("The connection to \u201C%1\u201D is no longer valid.").arg(name));
}

Error diedError(const QString& name, const Error& reason) {
    return Error(PosixErrorDomain, ECONNRESET,
                 QVariantMap{{Error::LocalizedDescriptionKey,
                              QStringLiteral("The connection to \u201C%1\u201D died.").arg(name)},
                             {Error::UnderlyingErrorKey, QVariant::fromValue(reason)}});
}

} // namespace

struct LinkConnection::Impl {
    Impl(const QString& name, std::unique_ptr<FramedSocket> socket) : name(name), socket(std::move(socket)) {}

    const QString name;
    const std::unique_ptr<FramedSocket> socket;

    mutable platform::Mutex mutex;
    bool valid TESSERA_GUARDED_BY(mutex) = true;
    qint64 nextId TESSERA_GUARDED_BY(mutex) = 1;
    std::map<qint64, std::shared_ptr<PendingCall>> pending TESSERA_GUARDED_BY(mutex);
    std::chrono::milliseconds replyTimeout TESSERA_GUARDED_BY(mutex) = DefaultReplyTimeout;
    std::function<void()> deathHandler TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<Queue> deathQueue TESSERA_GUARDED_BY(mutex);
    // Calls waiting for their replies. While the only one waits on a thread
    // that reads its reply itself, the reader is woken only by the end of the
    // stream; as soon as another waits, the reader reads again (that thread
    // might be busy with other work meanwhile).
    int waitingCalls TESSERA_GUARDED_BY(mutex) = 0;
    bool directRead TESSERA_GUARDED_BY(mutex) = false;

    void startWaiting(bool readsItself) TESSERA_REQUIRES(mutex) {
        ++waitingCalls;
        if (directRead && waitingCalls > 1) {
            directRead = false;
            socket->endDirectRead();
        } else if (readsItself && waitingCalls == 1) {
            directRead = true;
            socket->beginDirectRead();
        }
    }

    void stopWaiting() {
        platform::MutexLock lock(mutex);
        if (--waitingCalls == 0 && directRead) {
            directRead = false;
            socket->endDirectRead();
        }
    }

    // Ends the connection; true for the first caller, with what was waiting.
    bool end(std::map<qint64, std::shared_ptr<PendingCall>>& waiting, std::function<void()>* handler,
             std::shared_ptr<Queue>* queue) {
        platform::MutexLock lock(mutex);
        if (!valid)
            return false;
        valid = false;
        waiting = std::move(pending);
        pending.clear();
        if (handler)
            *handler = std::move(deathHandler);
        if (queue)
            *queue = std::move(deathQueue);
        deathHandler = nullptr;
        return true;
    }

    void die(const Error& reason) {
        std::map<qint64, std::shared_ptr<PendingCall>> waiting;
        std::function<void()> handler;
        std::shared_ptr<Queue> queue;
        if (!end(waiting, &handler, &queue))
            return;
        socket->close();
        const Error failure = diedError(name, reason);
        for (const auto& [id, call] : waiting)
            deliver(call, failure);
        if (handler)
            (queue ? queue : Queue::global())->async(std::move(handler));
    }

    void receive(const Message& message) {
        if (message.kind != Message::Kind::Reply) {
            die(ipcError(EPROTO, QStringLiteral("\u201C%1\u201D sent something other than a reply.").arg(name)));
            return;
        }
        std::shared_ptr<PendingCall> call;
        {
            platform::MutexLock lock(mutex);
            auto found = pending.find(message.id);
            if (found == pending.end())
                return;  // its caller gave up waiting
            call = std::move(found->second);
            pending.erase(found);
        }
        if (message.failure)
            deliver(call, *message.failure);
        else
            deliver(call, message.values.value(0));
    }

    void forget(qint64 id) {
        platform::MutexLock lock(mutex);
        pending.erase(id);
    }
};

LinkConnection::LinkConnection(const QString& name, std::unique_ptr<detail::FramedSocket> socket)
    : impl_(std::make_unique<Impl>(name, std::move(socket))) {}

LinkConnection::~LinkConnection() {
    invalidate();
}

Expected<std::shared_ptr<LinkConnection>> LinkConnection::connect(const QString& name) {
    auto fd = detail::connectToName(name);
    if (!fd)
        return fd.error();
    auto peer = PeerCredentials::ofSocket(fd->get());
    if (!peer)
        return peer.error();
    // The folder is the user's own, but a vendor of another user is never trusted.
    if (auto sameUser = checkPeerUser(*peer, ::getuid()); !sameUser)
        return sameUser.error();

    auto socket = std::make_unique<FramedSocket>(std::move(*fd), *peer);
    auto greeting = socket->receive(AcceptTimeout);
    if (!greeting)
        return greeting.error();
    if (greeting->kind == Message::Kind::Refuse)
        return ipcError(EACCES, QStringLiteral("\u201C%1\u201D refused the connection.").arg(name));
    if (greeting->kind != Message::Kind::Accept)
        return ipcError(EPROTO, QStringLiteral("\u201C%1\u201D did not greet the connection.").arg(name));

    std::shared_ptr<LinkConnection> connection(new LinkConnection(name, std::move(socket)));
    std::weak_ptr<LinkConnection> weak = connection;
    connection->impl_->socket->start(
        [weak](const Message& message) {
            if (auto self = weak.lock())
                self->impl_->receive(message);
        },
        [weak](const Error& reason) {
            if (auto self = weak.lock())
                self->impl_->die(reason);
        });
    return connection;
}

const QString& LinkConnection::name() const {
    return impl_->name;
}

const PeerCredentials& LinkConnection::peer() const {
    return impl_->socket->peer();
}

Expected<LinkProxy> LinkConnection::rootProxy() {
    if (!isValid())
        return notConnectedError(impl_->name);
    return LinkProxy(shared_from_this());
}

void LinkConnection::setReplyTimeout(std::chrono::milliseconds timeout) {
    platform::MutexLock lock(impl_->mutex);
    impl_->replyTimeout = timeout;
}

std::chrono::milliseconds LinkConnection::replyTimeout() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->replyTimeout;
}

void LinkConnection::setDeathHandler(std::function<void()> handler, std::shared_ptr<Queue> queue) {
    platform::MutexLock lock(impl_->mutex);
    impl_->deathHandler = std::move(handler);
    impl_->deathQueue = std::move(queue);
}

bool LinkConnection::isValid() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->valid;
}

void LinkConnection::invalidate() {
    std::map<qint64, std::shared_ptr<PendingCall>> waiting;
    if (!impl_->end(waiting, nullptr, nullptr))
        return;
    impl_->socket->close();
    for (const auto& [id, call] : waiting)
        deliver(call, notConnectedError(impl_->name));
}

Expected<QVariant> LinkConnection::call(const QString& selector, const QVariantList& arguments, bool expectsReply,
                                        std::optional<std::chrono::milliseconds> replyTimeout) {
    auto call = std::make_shared<PendingCall>();
    call->mailbox = LinkQueue::mailboxOfCallingThread();
    if (!call->mailbox)
        call->mailbox = std::make_shared<Mailbox>();
    qint64 id = 0;
    std::chrono::milliseconds timeout;
    {
        platform::MutexLock lock(impl_->mutex);
        if (!impl_->valid)
            return notConnectedError(impl_->name);
        id = impl_->nextId++;
        timeout = replyTimeout.value_or(impl_->replyTimeout);
        if (expectsReply) {
            impl_->pending.emplace(id, call);
            impl_->startWaiting(call->mailbox->watchesDescriptors());
        }
    }
    struct Waiting {
        Impl* impl;
        ~Waiting() {
            if (impl)
                impl->stopWaiting();
        }
    } waiting{expectsReply ? impl_.get() : nullptr};
    // Marked before the call goes out: the other side may act on it at once.
    std::optional<BlockedWait> blocked;
    if (expectsReply)
        blocked.emplace(QStringLiteral("the reply of \u201C%1\u201D to \u201C%2\u201D").arg(impl_->name, selector),
                        call->mailbox->queue());
    if (auto sent = impl_->socket->send(Message::call(id, selector, arguments, expectsReply)); !sent) {
        impl_->forget(id);
        return sent.error();
    }
    if (!expectsReply)
        return QVariant();
    // A thread that waits in poll() reads the reply itself when it comes
    // first, rather than being woken by the reader that read it. Once the
    // stream has ended there is nothing more to read: the reader reports the
    // end, and the watch goes.
    struct DirectRead {
        std::shared_ptr<Mailbox> mailbox;
        std::shared_ptr<std::atomic<Mailbox::WatchId>> id = std::make_shared<std::atomic<Mailbox::WatchId>>(0);
        ~DirectRead() {
            if (const auto watching = id->exchange(0))
                mailbox->unwatch(watching);
        }
    } directRead{call->mailbox};
    if (call->mailbox->watchesDescriptors()) {
        directRead.id->store(call->mailbox->watch(
            {impl_->socket->descriptor()},
            [self = shared_from_this(), mailbox = std::weak_ptr(call->mailbox), id = directRead.id] {
                if (!self->impl_->socket->readIfFree())
                    return;
                if (const auto watching = id->exchange(0); watching && mailbox.lock())
                    mailbox.lock()->unwatch(watching);
            }));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!call->mailbox->runUntil([&call] { return call->outcome.has_value(); }, deadline)) {
        impl_->forget(id);
        return ipcError(ETIMEDOUT, QStringLiteral("\u201C%1\u201D did not answer \u201C%2\u201D within %3 ms.")
                                       .arg(impl_->name, selector)
                                       .arg(timeout.count()));
    }
    return std::move(*call->outcome);
}

Expected<QVariant> LinkProxy::call(const QString& selector, const QVariantList& arguments) const {
    return connection_->call(selector, arguments, true, std::nullopt);
}

Expected<QVariant> LinkProxy::call(const QString& selector, const QVariantList& arguments,
                                   std::chrono::milliseconds replyTimeout) const {
    return connection_->call(selector, arguments, true, replyTimeout);
}

Expected<void> LinkProxy::callOneway(const QString& selector, const QVariantList& arguments) const {
    auto sent = connection_->call(selector, arguments, false, std::nullopt);
    if (!sent)
        return sent.error();
    return {};
}

} // namespace platform::ipc
