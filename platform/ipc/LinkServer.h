#pragma once

// Vends a root object under a name (the distributed-object server side).
//
// vend() registers the name in the user's runtime folder and returns once
// other processes can connect, so a peer that is told to call back finds the
// name. Calls are served on the server's link thread, in arrival order, from
// all connected peers. A call that the link thread makes itself through a
// LinkConnection keeps serving incoming calls while it waits for its reply,
// so nested calls between two processes (A calls B, B calls A back, A answers,
// B answers) never deadlock.
//
// Peers of another user id are refused. The name is given up when the server
// is destroyed or invalidated; a second vendor of a name that a live process
// holds fails with EADDRINUSE, and a socket left by a dead vendor is replaced.

#include "platform/Error.h"

#include <QString>

#include <memory>

namespace platform::ipc {

class LinkObject;

class LinkServer {
public:
    static Expected<std::shared_ptr<LinkServer>> vend(const QString& name, std::shared_ptr<LinkObject> rootObject);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    const QString& name() const;

    // Stops serving: the name is given up, connected peers are dropped, and the
    // link thread ends after the call it is running.
    void invalidate();

    // True on this server's link thread.
    bool isLinkThread() const;

private:
    LinkServer();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::ipc
