#include "platform/InvitationChannel.h"

#include "platform/MessageFrame.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/Mutex.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::invitation {

QString socketPath(const QString& serviceName, const QString& account) {
    // A short digest keeps the path within a socket address's limit.
    const QByteArray digest =
        QCryptographicHash::hash((serviceName + QLatin1Char('\n') + account).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(24);
    return Paths::runtime() + QStringLiteral("/identity/") + QString::fromLatin1(digest) + QStringLiteral(".socket");
}

struct Channel::State {
    explicit State(int fd) : fd(fd) {}

    const int fd;
    std::atomic<bool> active{true};
    platform::Mutex writeMutex;  // one message written at a time
    std::thread reader;          // started and joined by the channel's owner

    bool readExact(char* buffer, std::size_t length) {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::recv(fd, buffer + done, length - done, 0);
            if (n > 0)
                done += std::size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return false;
        }
        return true;
    }
};

Channel::Channel(int fd) : state_(std::make_shared<State>(fd)) {}

Expected<std::shared_ptr<Channel>> Channel::connect(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return posixError(ENAMETOOLONG, path);
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return posixError(errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = (errno == ECONNREFUSED) ? ENOENT : errno;
        ::close(fd);
        return posixError(error, path);
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return posixError(EACCES, path);
    }
    return std::shared_ptr<Channel>(new Channel(fd));
}

Channel::~Channel() {
    close();
    if (state_->reader.joinable())
        state_->reader.join();
    ::close(state_->fd);
}

void Channel::start(MessageHandler onMessage, ClosedHandler onClosed, QueuePtr queue) {
    state_->reader = std::thread([state = state_, onMessage = std::move(onMessage), onClosed = std::move(onClosed),
                                  queue = std::move(queue)] {
        const ReadExact readExact = [&state](char* buffer, std::size_t length) {
            return state->readExact(buffer, length);
        };
        for (;;) {
            auto message = readMessageFrame(readExact);
            if (!message) {
                queue->async([state, onClosed, error = message.error()] {
                    if (state->active)
                        onClosed(error);
                });
                return;
            }
            queue->async([state, onMessage, message = *message] {
                if (state->active)
                    onMessage(message);
            });
        }
    });
}

bool Channel::send(const QVariantMap& message) {
    const QByteArray frame = encodeMessageFrame(message);
    platform::MutexLock lock(state_->writeMutex);
    if (!state_->active || frame.isEmpty())
        return false;
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(state_->fd, frame.constData() + done, std::size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void Channel::close() {
    platform::MutexLock lock(state_->writeMutex);
    if (state_->active.exchange(false))
        ::shutdown(state_->fd, SHUT_RDWR);
}

} // namespace platform::invitation
