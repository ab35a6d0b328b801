#include "TCPClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

// Names under "invalid." never resolve; answering at once keeps them off the network.
bool isReservedInvalidName(const QString& host) {
    QString name = host.toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"));
}

std::optional<sockaddr_in> lookUp(const QString& host, qint32 port) {
    if (isReservedInvalidName(host) || port < 0 || port > 65535)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Waits for the connect to complete; poll restarts after a signal with the time left.
int waitWritable(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

TCPClient::TCPClient(QString host, qint32 port) : host_(std::move(host)), port_(port) {}

TCPClient::Outcome TCPClient::connect(int timeoutSeconds) const {
    const auto address = lookUp(host_, port_);
    if (!address)
        return {false, kLookupFailed};
    Socket socket;
    if (socket.fd() < 0)
        return {false, kOtherFailure};
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0)
        return {true, kConnected};
    if (errno != EINPROGRESS)
        return {false, kOtherFailure};

    const int ready = waitWritable(socket.fd(), std::chrono::seconds(timeoutSeconds));
    if (ready < 0)
        return {false, kWaitFailed};
    if (ready == 0)
        return {false, kTimedOut};
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return {false, kOtherFailure};
    return {true, kConnected};
}
