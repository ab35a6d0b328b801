#pragma once

// A connection to a root object that another process vends (the
// distributed-object client side).
//
// connect() looks the name up in the user's runtime folder. The root proxy
// makes synchronous calls: the calling thread waits for the other side's
// result, at most the reply time-out (the connection's, or one given for the
// call). How it waits depends on the thread:
//  - on a link queue's thread (a LinkServer's calls, work posted to it) and on
//    the main thread (LinkQueue::main()), it keeps running that link queue's
//    work, incoming calls included, so the other side may call back into this
//    process within the call (LinkQueue.h);
//  - on any other thread it only waits.
// Make calls that the other side may answer by calling back from a link queue
// whose calls this process serves (or from the main thread, with the link that
// takes the call-backs vended on LinkQueue::main()). A thread that waits here
// cannot run other work of its queues meanwhile; waiting synchronously for
// such a queue from elsewhere logs a warning (BlockedWait, platform/Queue.h).
//
// One connection may be shared by several threads; each call waits for its
// own reply.
//
// The death handler runs once, on its queue, when the connection dies: the
// other side closed it, its process ended (also noticed when a descendant
// keeps the socket open), or a malformed frame arrived. Calls waiting then fail
// at once with ECONNRESET (the cause as the underlying error), and later calls
// fail with ENOTCONN. invalidate() ends the connection without the handler.

#include "platform/Error.h"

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

struct PeerCredentials;
class LinkProxy;
namespace detail {
class FramedSocket;
}

class LinkConnection : public std::enable_shared_from_this<LinkConnection> {
public:
    // Much longer than any call of the system should take; it only frees a
    // caller whose peer hangs while alive.
    static constexpr std::chrono::milliseconds DefaultReplyTimeout{300000};
    // How long connect() waits for the vendor to accept the connection.
    static constexpr std::chrono::milliseconds AcceptTimeout{5000};

    // ENOENT when nothing vends the name; EACCES when the vendor refused us.
    static Expected<std::shared_ptr<LinkConnection>> connect(const QString& name);
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    const QString& name() const;
    const PeerCredentials& peer() const;

    // The proxy of the vended root object; ENOTCONN once the connection is invalid.
    Expected<LinkProxy> rootProxy();

    void setReplyTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds replyTimeout() const;

    // The handler runs on `queue` (the global queue when none is given).
    void setDeathHandler(std::function<void()> handler, std::shared_ptr<Queue> queue = nullptr);

    bool isValid() const;
    void invalidate();

private:
    friend class LinkProxy;
    LinkConnection(const QString& name, std::unique_ptr<detail::FramedSocket> socket);
    Expected<QVariant> call(const QString& selector, const QVariantList& arguments, bool expectsReply,
                            std::optional<std::chrono::milliseconds> replyTimeout);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Stands for the other process's root object.
class LinkProxy {
public:
    // Calls a method and waits for its result (nil for methods without one).
    // Fails with the callee's error, ETIMEDOUT, ECONNRESET or ENOTCONN. The
    // connection's reply time-out applies, or the one given here for this call
    // alone. A call that timed out leaves the connection usable; its late reply
    // is dropped.
    Expected<QVariant> call(const QString& selector, const QVariantList& arguments = {}) const;
    Expected<QVariant> call(const QString& selector, const QVariantList& arguments,
                            std::chrono::milliseconds replyTimeout) const;

    // A one-way call: returns once the message is sent.
    Expected<void> callOneway(const QString& selector, const QVariantList& arguments = {}) const;

private:
    friend class LinkConnection;
    explicit LinkProxy(std::shared_ptr<LinkConnection> connection) : connection_(std::move(connection)) {}
    std::shared_ptr<LinkConnection> connection_;
};

} // namespace platform::ipc
