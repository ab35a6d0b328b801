#include "platform/ipc/LinkServer.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/LinkObject.h"
#include "platform/ipc/LinkQueue.h"
#include "platform/ipc/detail/FramedSocket.h"
#include "platform/ipc/detail/LocalSocket.h"
#include "platform/Mutex.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace platform::ipc {

using detail::FramedSocket;
using detail::Message;

struct LinkServer::Impl : std::enable_shared_from_this<Impl> {
    Impl(const QString& name, std::shared_ptr<LinkObject> root, std::shared_ptr<LinkQueue> queue)
        : name(name), root(std::move(root)), queue(std::move(queue)) {}

    const QString name;
    const std::shared_ptr<LinkObject> root;
    const std::shared_ptr<LinkQueue> queue;
    std::unique_ptr<detail::SocketListener> listener TESSERA_GUARDED_BY(mutex);
    std::atomic<bool> stopping = false;

    platform::Mutex mutex;  // guards peers and listener
    std::vector<std::shared_ptr<FramedSocket>> peers TESSERA_GUARDED_BY(mutex);

    // On the accepting thread.
    void accept(detail::UniqueFd fd, const PeerCredentials& peer) {
        auto socket = std::make_shared<FramedSocket>(std::move(fd), peer);
        if (stopping || !socket->send(Message::accept()))
            return;
        {
            platform::MutexLock lock(mutex);
            if (stopping)
                return;
            peers.push_back(socket);
        }
        std::weak_ptr<Impl> weakSelf = shared_from_this();
        std::weak_ptr<FramedSocket> weakSocket = socket;
        // A queue with a thread of its own reads its peers' sockets itself:
        // a call then wakes that thread alone, not a reader that wakes it.
        socket->startOn(
            queue->watchingMailbox(),
            [this, weakSelf, weakSocket](const Message& message) {
                // `this` is only touched once weakSelf has been locked.
                if (auto self = weakSelf.lock())
                    queue->async([weakSelf, weakSocket, message] {
                        auto server = weakSelf.lock();
                        auto peerSocket = weakSocket.lock();
                        if (server && peerSocket && !server->stopping)
                            server->serve(*peerSocket, message);
                    });
            },
            [weakSelf, weakSocket](const Error& reason) {
                if (auto self = weakSelf.lock())
                    self->drop(weakSocket, reason);
            });
    }

    // On the server's queue: runs one call and answers it.
    void serve(FramedSocket& socket, const Message& message) {
        if (message.kind != Message::Kind::Call) {
            qWarning("Link \"%s\": process %lld sent something other than a call; connection closed",
                     qPrintable(name), static_cast<long long>(socket.peer().processIdentifier));
            socket.close();
            return;
        }
        const Expected<QVariant> result = root->invoke(message.selector, message.values);
        if (!message.expectsReply)
            return;
        auto sent = result ? socket.send(Message::reply(message.id, {*result}))
                           : socket.send(Message::replyFailure(message.id, result.error()));
        // A result that cannot travel still gets an answer: why it could not.
        if (!sent && socket.isOpen())
            socket.send(Message::replyFailure(message.id, sent.error()));
    }

    // On the peer's reader thread, or the queue's.
    void drop(const std::weak_ptr<FramedSocket>& weakSocket, const Error& reason) {
        auto socket = weakSocket.lock();
        if (!socket)
            return;
        if (reason.code() != ECONNRESET)
            qWarning("Link \"%s\": connection of process %lld closed: %s", qPrintable(name),
                     static_cast<long long>(socket->peer().processIdentifier),
                     qPrintable(reason.localizedDescription()));
        platform::MutexLock lock(mutex);
        std::erase(peers, socket);
    }

    void stop() {
        if (stopping.exchange(true))
            return;
        std::unique_ptr<detail::SocketListener> oldListener;
        std::vector<std::shared_ptr<FramedSocket>> oldPeers;
        {
            platform::MutexLock lock(mutex);
            oldListener = std::move(listener);
            oldPeers = std::move(peers);
        }
        oldListener.reset();
        for (const auto& socket : oldPeers)
            socket->close();
        oldPeers.clear();
    }
};

LinkServer::LinkServer(const QString& name, std::shared_ptr<LinkObject> root, std::shared_ptr<LinkQueue> queue)
    : impl_(std::make_shared<Impl>(name, std::move(root), std::move(queue))) {}

LinkServer::~LinkServer() {
    impl_->stop();
}

Expected<std::shared_ptr<LinkServer>> LinkServer::vend(const QString& name, std::shared_ptr<LinkObject> rootObject,
                                                      std::shared_ptr<LinkQueue> queue) {
    if (!rootObject)
        return ipcError(EINVAL, QStringLiteral("No root object to vend as \u201C%1\u201D.").arg(name));
    std::shared_ptr<LinkServer> server(new LinkServer(
        name, std::move(rootObject), queue ? std::move(queue) : LinkQueue::create(QStringLiteral("link ") + name)));
    auto& impl = server->impl_;
    std::weak_ptr<Impl> weakImpl = impl;
    auto listener = detail::SocketListener::start(name, [weakImpl](detail::UniqueFd fd, const PeerCredentials& peer) {
        if (auto self = weakImpl.lock())
            self->accept(std::move(fd), peer);
    });
    if (!listener)
        return listener.error();
    platform::MutexLock lock(impl->mutex);
    impl->listener = std::move(*listener);
    return server;
}

const QString& LinkServer::name() const {
    return impl_->name;
}

void LinkServer::invalidate() {
    impl_->stop();
}

const std::shared_ptr<LinkQueue>& LinkServer::queue() const {
    return impl_->queue;
}

} // namespace platform::ipc
