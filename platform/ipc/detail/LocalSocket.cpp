#include "platform/ipc/detail/LocalSocket.h"

#include "platform/Paths.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/Wire.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::ipc::detail {

namespace {

constexpr int ListenBacklog = 32;

// Room for the temporary name the socket is bound under before the rename.
QString temporaryPath(const QString& path) {
    return QStringLiteral("%1.%2.new").arg(path).arg(::getpid());
}

Expected<sockaddr_un> addressOf(const QString& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return ipcError(ENAMETOOLONG, QStringLiteral("The socket path \u201C%1\u201D is too long.").arg(path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    return address;
}

Expected<UniqueFd> newSocket() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return systemError(errno, QStringLiteral("A socket cannot be created"));
    return fd;
}

// The lock is held by the vendor for as long as it lives. A holder that is
// still exiting lets go of it within `patience`.
Expected<UniqueFd> lockName(const QString& name, const QString& path, std::chrono::milliseconds patience) {
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        return systemError(errno, QStringLiteral("The lock of \u201C%1\u201D cannot be opened").arg(name));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return systemError(errno, QStringLiteral("The lock of \u201C%1\u201D cannot be taken").arg(name));
        if (std::chrono::steady_clock::now() >= deadline)
            return ipcError(EADDRINUSE, QStringLiteral("The name \u201C%1\u201D is in use by another process.").arg(name));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock;
}

// Binds, restricts and listens under a temporary name, then moves the socket
// over whatever file a dead owner left at the name.
Expected<UniqueFd> listenAt(const QString& path) {
    const QString temporary = temporaryPath(path);
    auto address = addressOf(temporary);
    if (!address)
        return address.error();
    auto socket = newSocket();
    if (!socket)
        return socket.error();
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    ::unlink(encodedTemporary.constData());
    if (::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0)
        return systemError(errno, QStringLiteral("The socket \u201C%1\u201D cannot be bound").arg(path));
    if (::chmod(encodedTemporary.constData(), 0600) != 0 || ::listen(socket->get(), ListenBacklog) != 0
        || ::rename(encodedTemporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(encodedTemporary.constData());
        return systemError(error, QStringLiteral("The socket \u201C%1\u201D cannot be set up").arg(path));
    }
    return std::move(*socket);
}

void refuse(int fd) {
    if (auto frame = encodeFrame(Message::refuse()))
        (void)!::send(fd, frame->constData(), frame->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

// --- UniqueFd ------------------------------------------------------------------

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

// --- names -----------------------------------------------------------------------

Expected<void> checkName(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!allowed.match(name).hasMatch())
        return ipcError(EINVAL, QStringLiteral("\u201C%1\u201D cannot name a local connection.").arg(name));
    return {};
}

Expected<QString> socketPathFor(const QString& name) {
    if (auto checked = checkName(name); !checked)
        return checked.error();
    auto runtime = Paths::ensure(Paths::Folder::Runtime);
    if (!runtime)
        return runtime.error();
    const QString path = *runtime + QLatin1Char('/') + name;
    if (auto address = addressOf(temporaryPath(path)); !address)
        return address.error();
    return path;
}

Expected<UniqueFd> connectToName(const QString& name) {
    auto path = socketPathFor(name);
    if (!path)
        return path.error();
    auto address = addressOf(*path);
    if (!address)
        return address.error();
    auto socket = newSocket();
    if (!socket)
        return socket.error();
    if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0)
        return std::move(*socket);
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED)
        return ipcError(ENOENT, QStringLiteral("Nothing serves the name \u201C%1\u201D.").arg(name));
    return systemError(error, QStringLiteral("\u201C%1\u201D cannot be reached").arg(name));
}

// --- SocketListener ----------------------------------------------------------------

struct SocketListener::Loop {
    UniqueFd listening;
    UniqueFd wake;
    AcceptHandler handler;
    std::atomic<bool> stopping = false;

    void run() {
        while (!stopping) {
            pollfd fds[2] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                qWarning("Local listener: poll failed: %s", std::strerror(errno));
                return;
            }
            if (fds[1].revents != 0)
                return;
            acceptPending();
        }
    }

    void acceptPending() {
        while (!stopping) {
            UniqueFd client(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!client.valid())
                return;  // EAGAIN: all taken; other errors are the client's
            auto peer = PeerCredentials::ofSocket(client.get());
            if (!peer) {
                qWarning("Local listener: connection dropped: %s", qPrintable(peer.error().localizedDescription()));
                continue;
            }
            if (auto allowed = checkPeerUser(*peer, ::getuid()); !allowed) {
                qWarning("Local listener: connection refused: %s", qPrintable(allowed.error().localizedDescription()));
                refuse(client.get());
                continue;
            }
            handler(std::move(client), *peer);
        }
    }
};

Expected<std::unique_ptr<SocketListener>> SocketListener::start(const QString& name, AcceptHandler handler,
                                                                std::chrono::milliseconds patience) {
    auto path = socketPathFor(name);
    if (!path)
        return path.error();
    auto lock = lockName(name, *path, patience);
    if (!lock)
        return lock.error();
    auto listening = listenAt(*path);
    if (!listening)
        return listening.error();
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
        const int error = errno;  // before the clean-up below changes it
        ::unlink(QFile::encodeName(*path).constData());
        return systemError(error, QStringLiteral("The listener of \u201C%1\u201D cannot be started").arg(name));
    }

    std::unique_ptr<SocketListener> listener(new SocketListener);
    listener->path_ = *path;
    listener->lock_ = std::move(*lock);
    listener->loop_ = std::make_shared<Loop>();
    listener->loop_->listening = std::move(*listening);
    listener->loop_->wake = std::move(wake);
    listener->loop_->handler = std::move(handler);
    listener->thread_ = std::thread([loop = listener->loop_] { loop->run(); });
    return listener;
}

SocketListener::~SocketListener() {
    loop_->stopping = true;
    const quint64 one = 1;
    (void)!::write(loop_->wake.get(), &one, sizeof(one));
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // given up from its own handler
    else
        thread_.join();
    // Removed while we still hold the lock, so that it is never a successor's.
    ::unlink(QFile::encodeName(path_).constData());
}

} // namespace platform::ipc::detail
