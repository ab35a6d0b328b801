#pragma once

// Unix-domain sockets named in the user's runtime folder.
//
// A name "N" is the socket file "<runtime>/N" plus the lock file "<runtime>/N.lock".
// Whoever holds the lock (flock, released by the kernel when the holder dies)
// owns the name: a second vendor fails with EADDRINUSE instead of stealing a
// live socket, and a socket file left by a dead process is replaced. The socket
// is bound under a temporary name, made owner-only and listening, then renamed
// into place, so that a client never meets a socket that is not yet listening.

#include "platform/Error.h"
#include "platform/ipc/PeerCredentials.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace platform::ipc::detail {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Checks that a name can name a socket file: letters, digits, '.', '_' and '-',
// not starting with '.', and short enough for a socket address.
Expected<void> checkName(const QString& name);

// "<runtime>/<name>", with the runtime folder created (owner-only) when missing.
Expected<QString> socketPathFor(const QString& name);

// A connected, non-blocking socket to the name's listener. ENOENT when nobody
// listens there (no socket file, or a stale one).
Expected<UniqueFd> connectToName(const QString& name);

// Accepts connections to a name on a thread of its own. Peers of another user
// id are refused (sent a refusal and closed) before the handler sees them; the
// handler gets every other accepted socket (non-blocking) with its peer's
// credentials, on the accepting thread.
class SocketListener {
public:
    using AcceptHandler = std::function<void(UniqueFd socket, const PeerCredentials& peer)>;

    // A name held by a live vendor is refused (EADDRINUSE); `patience` gives a
    // vendor that is still exiting that long to let go of it.
    static Expected<std::unique_ptr<SocketListener>> start(const QString& name, AcceptHandler handler,
                                                           std::chrono::milliseconds patience = {});
    // Stops accepting, removes the socket file and gives the name up.
    ~SocketListener();
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    const QString& path() const { return path_; }

private:
    struct Loop;

    SocketListener() = default;

    QString path_;
    UniqueFd lock_;
    std::shared_ptr<Loop> loop_;  // shared with the thread, which may outlive us
    std::thread thread_;
};

} // namespace platform::ipc::detail
