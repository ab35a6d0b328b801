#pragma once

// Vends a root object under a name (the distributed-object server side).
//
// vend() registers the name in the user's runtime folder and returns once
// other processes can connect, so a peer that is told to call back finds the
// name. Calls from all connected peers are served on the server's link queue
// (LinkQueue.h), in arrival order: a thread of the server's own unless another
// queue is given, such as LinkQueue::main() for an object whose calls must run
// on the main thread. That queue keeps serving while its thread waits in a
// call of its own through a LinkConnection, so nested calls between two
// processes (A calls B, B calls A back, A answers, B answers) never deadlock.
// The queue is also where the object's own delayed work belongs:
//
//     auto server = LinkServer::vend(name, root).value();
//     // in the root object, on the link thread:
//     Queue::current()->after(1s, [] { /* rerun */ });   // or Timer::singleShot(server->queue(), ...)
//
// Peers of another user id are refused. The name is given up when the server
// is destroyed or invalidated; a second vendor of a name that a live process
// holds fails with EADDRINUSE, and a socket left by a dead vendor is replaced.

#include "platform/Error.h"

#include <QString>

#include <memory>

namespace platform::ipc {

class LinkObject;
class LinkQueue;

class LinkServer {
public:
    // Serves calls on `queue`; without one, on a new LinkQueue with a thread of
    // its own, which lives as long as something holds it (the server does).
    static Expected<std::shared_ptr<LinkServer>> vend(const QString& name, std::shared_ptr<LinkObject> rootObject,
                                                      std::shared_ptr<LinkQueue> queue = nullptr);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    const QString& name() const;

    // The queue the calls are served on.
    const std::shared_ptr<LinkQueue>& queue() const;

    // Stops serving: the name is given up and connected peers are dropped;
    // calls not yet started are not served (their callers see the connection
    // die). A call that is running finishes; this does not wait for it.
    void invalidate();

private:
    LinkServer(const QString& name, std::shared_ptr<LinkObject> root, std::shared_ptr<LinkQueue> queue);
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::ipc
