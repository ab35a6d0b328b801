#include "platform/ipc/detail/FramedSocket.h"

#include "platform/ProcessTable.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/Mailbox.h"
#include "platform/Mutex.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::ipc::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Without a process descriptor the peer's process is looked at this often.
constexpr int ProcessCheckMilliseconds = 250;
constexpr std::size_t ReadChunk = 64 * 1024;

Error peerClosedError() {
    return ipcError(ECONNRESET, QStringLiteral("The other end closed the connection."));
}

Error peerEndedError(qint64 pid) {
    return ipcError(ECONNRESET, QStringLiteral("The process %1 at the other end has ended.").arg(pid));
}

int remainingMilliseconds(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

bool processAlive(qint64 pid) {
    const auto status = readProcessStatus(pid);
    return status && !status->hasEnded();
}

int openProcessDescriptor(qint64 pid) {
    if (pid <= 0)
        return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

} // namespace

struct FramedSocket::Shared {
    enum class State { Open, Closing, Closed };

    Shared(UniqueFd socket, PeerCredentials peer)
        : socket(std::move(socket)), process(openProcessDescriptor(peer.processIdentifier)), peer(std::move(peer)) {}

    const UniqueFd socket;
    const UniqueFd process;
    const PeerCredentials peer;
    platform::Mutex writeMutex;  // one frame written at a time, so that frames never interleave

    platform::Mutex stateMutex;
    State state TESSERA_GUARDED_BY(stateMutex) = State::Open;
    std::optional<Error> closingReason TESSERA_GUARDED_BY(stateMutex);  // set when closing for a reason to report

    // Held while reading: by the reader, or by a caller that reads its reply
    // itself (readIfFree()).
    platform::Mutex readMutex;
    // The reader's set (epoll): the socket, and the peer's process. While
    // callers read their replies themselves the reader is woken only by the
    // end of the stream, not by every reply. Set by start() before the reader
    // runs and before anyone else has the socket; only read after.
    UniqueFd poller;
    platform::Mutex directMutex;
    int directReaders TESSERA_GUARDED_BY(directMutex) = 0;

    static constexpr quint32 SocketEventTag = 0;
    static constexpr quint32 ProcessEventTag = 1;

    void setUpPoller() {
        poller.reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!poller.valid())
            return;
        epoll_event socketEvent{};
        socketEvent.events = EPOLLIN | EPOLLRDHUP;
        socketEvent.data.u32 = SocketEventTag;
        epoll_event processEvent{};
        processEvent.events = EPOLLIN;
        processEvent.data.u32 = ProcessEventTag;
        if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, socket.get(), &socketEvent) != 0 ||
            (process.valid() && ::epoll_ctl(poller.get(), EPOLL_CTL_ADD, process.get(), &processEvent) != 0))
            poller.reset();
    }

    void setDirectReaders(int change) {
        platform::MutexLock lock(directMutex);
        const bool wasDirect = directReaders > 0;
        directReaders += change;
        if ((directReaders > 0) == wasDirect || !poller.valid())
            return;
        epoll_event socketEvent{};
        socketEvent.events = directReaders > 0 ? EPOLLRDHUP : EPOLLIN | EPOLLRDHUP;
        socketEvent.data.u32 = SocketEventTag;
        ::epoll_ctl(poller.get(), EPOLL_CTL_MOD, socket.get(), &socketEvent);
    }
    // What reads the socket holds readMutex: the reader, a caller reading its
    // reply, receive() before the reader starts.
    FrameDecoder decoder TESSERA_GUARDED_BY(readMutex);
    QList<Message> early TESSERA_GUARDED_BY(readMutex);  // decoded by receive() beyond the message it returned
    MessageHandler onMessage TESSERA_GUARDED_BY(readMutex);
    ClosedHandler onClosed TESSERA_GUARDED_BY(readMutex);

    bool isOpen() {
        platform::MutexLock lock(stateMutex);
        return state == State::Open;
    }

    // Local close (reason empty: nothing is reported) or a writer's failure.
    void beginClosing(std::optional<Error> reason) {
        {
            platform::MutexLock lock(stateMutex);
            if (state != State::Open)
                return;
            state = State::Closing;
            closingReason = std::move(reason);
        }
        ::shutdown(socket.get(), SHUT_RDWR);  // wakes the reader; the peer sees the end
    }

    // The reader's end: reports the reason once, unless we closed it ourselves.
    void finish(const Error& observed) {
        std::optional<Error> report;
        {
            platform::MutexLock lock(stateMutex);
            if (state == State::Open)
                report = observed;
            else if (state == State::Closing)
                report = closingReason;
            state = State::Closed;
        }
        ::shutdown(socket.get(), SHUT_RDWR);
        ClosedHandler handler;
        {
            platform::MutexLock lock(readMutex);
            handler = onClosed;
        }
        if (report && handler)
            handler(*report);
    }

    // Reads what has arrived and hands its messages on. Gives the reason to
    // stop, or nothing when all was read and the stream goes on.
    std::optional<Error> drain() TESSERA_REQUIRES(readMutex) {
        char buffer[ReadChunk];
        for (;;) {
            const ssize_t count = ::recv(socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
            if (count == 0)
                return peerClosedError();
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return std::nullopt;
                return systemError(errno, QStringLiteral("The connection failed"));
            }
            for (const Message& message : decoder.feed(QByteArray(buffer, count))) {
                if (!isOpen())
                    return peerClosedError();
                onMessage(message);
            }
            if (decoder.failure())
                return decoder.failure();
            // A read short of the buffer took all there was: poll says when
            // more comes (or the end), without another read to learn it.
            if (std::size_t(count) < sizeof(buffer))
                return std::nullopt;
        }
    }

    std::optional<Error> waitAndRead() {
        const bool lookAtProcess = !process.valid() && peer.processIdentifier > 0;
        const int timeout = lookAtProcess ? ProcessCheckMilliseconds : -1;
        bool socketReady = false;
        bool processEnded = false;
        int ready = 0;
        if (poller.valid()) {
            epoll_event events[2];
            ready = ::epoll_wait(poller.get(), events, 2, timeout);
            for (int i = 0; i < ready; ++i)
                (events[i].data.u32 == SocketEventTag ? socketReady : processEnded) = true;
        } else {
            pollfd fds[2] = {{socket.get(), POLLIN, 0}, {process.get(), POLLIN, 0}};
            ready = ::poll(fds, process.valid() ? 2 : 1, timeout);
            socketReady = ready > 0 && fds[0].revents != 0;
            processEnded = ready > 0 && process.valid() && fds[1].revents != 0;
        }
        if (ready < 0)
            return errno == EINTR ? std::nullopt : std::optional(systemError(errno, QStringLiteral("The connection failed")));
        const bool peerEnded = processEnded || (lookAtProcess && ready == 0 && !processAlive(peer.processIdentifier));
        if (socketReady || peerEnded) {
            // What the peer wrote before it ended is still delivered.
            platform::MutexLock lock(readMutex);
            if (auto reason = drain())
                return reason;
        }
        if (peerEnded)
            return peerEndedError(peer.processIdentifier);
        return std::nullopt;
    }

    // One look without waiting, for a socket read on a mailbox's thread: what
    // has arrived is handed on; true once the socket has ended.
    bool readWhatArrived() {
        {
            platform::MutexLock lock(stateMutex);
            if (state == State::Closed)
                return true;
        }
        std::optional<Error> reason;
        {
            platform::MutexLock lock(readMutex);
            for (const Message& message : std::exchange(early, {})) {
                if (!isOpen())
                    break;
                onMessage(message);
            }
        }
        pollfd fds[2] = {{socket.get(), POLLIN, 0}, {process.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, 0);
        if (ready < 0 && errno != EINTR)
            reason = systemError(errno, QStringLiteral("The connection failed"));
        else if (!isOpen())
            reason = peerClosedError();
        else if (ready > 0 && (fds[0].revents != 0 || fds[1].revents != 0)) {
            platform::MutexLock lock(readMutex);
            reason = drain();
        }
        if (!reason && ready > 0 && fds[1].revents != 0)
            reason = peerEndedError(peer.processIdentifier);
        if (!reason)
            return false;
        finish(*reason);
        platform::MutexLock lock(readMutex);
        onMessage = nullptr;
        onClosed = nullptr;
        return true;
    }

    void readLoop() {
        std::optional<Error> reason;
        {
            platform::MutexLock lock(readMutex);
            for (const Message& message : std::exchange(early, {})) {
                if (!isOpen())
                    break;
                onMessage(message);
            }
            reason = decoder.failure();  // a bad frame right behind the greeting
        }
        while (!reason)
            reason = isOpen() ? waitAndRead() : std::optional(peerClosedError());
        finish(*reason);
        // Captures are released with the reader; a caller reading its reply
        // may be handing on a message right now.
        platform::MutexLock lock(readMutex);
        onMessage = nullptr;
        onClosed = nullptr;
    }
};

FramedSocket::FramedSocket(UniqueFd socket, PeerCredentials peer)
    : shared_(std::make_shared<Shared>(std::move(socket), std::move(peer))) {}

FramedSocket::~FramedSocket() {
    close();
    if (const auto mailbox = mailbox_.lock())
        mailbox->unwatch(watch_);
    if (!reader_.joinable())
        return;
    if (reader_.get_id() == std::this_thread::get_id())
        reader_.detach();
    else
        reader_.join();
}

const PeerCredentials& FramedSocket::peer() const {
    return shared_->peer;
}

Expected<Message> FramedSocket::receive(std::chrono::milliseconds timeout) {
    Shared& shared = *shared_;
    const auto deadline = SteadyClock::now() + timeout;
    auto fail = [&shared](const Error& error) -> Expected<Message> {
        shared.beginClosing(std::nullopt);
        return error;
    };
    // Before the reader starts: the lock is free, and held only for the analysis.
    platform::MutexLock lock(shared.readMutex);
    while (shared.early.isEmpty()) {
        if (!shared.isOpen())
            return ipcError(ENOTCONN, QStringLiteral("The connection is closed."));
        pollfd fd{shared.socket.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, remainingMilliseconds(deadline));
        if (ready < 0 && errno != EINTR)
            return fail(systemError(errno, QStringLiteral("The connection failed")));
        if (ready == 0)
            return fail(ipcError(ETIMEDOUT, QStringLiteral("The other end did not answer in time.")));
        char buffer[ReadChunk];
        const ssize_t count = ::recv(shared.socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count == 0)
            return fail(peerClosedError());
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return fail(systemError(errno, QStringLiteral("The connection failed")));
        }
        shared.early.append(shared.decoder.feed(QByteArray(buffer, count)));
        if (shared.early.isEmpty() && shared.decoder.failure())
            return fail(*shared.decoder.failure());
    }
    return shared.early.takeFirst();
}

void FramedSocket::start(MessageHandler onMessage, ClosedHandler onClosed) {
    {
        platform::MutexLock lock(shared_->readMutex);
        shared_->onMessage = std::move(onMessage);
        shared_->onClosed = std::move(onClosed);
    }
    shared_->setUpPoller();
    reader_ = std::thread([shared = shared_] { shared->readLoop(); });
}

void FramedSocket::beginDirectRead() {
    shared_->setDirectReaders(+1);
}

void FramedSocket::endDirectRead() {
    shared_->setDirectReaders(-1);
}

void FramedSocket::startOn(const std::shared_ptr<Mailbox>& mailbox, MessageHandler onMessage, ClosedHandler onClosed) {
    if (!mailbox || !mailbox->watchesDescriptors() || !shared_->process.valid()) {
        start(std::move(onMessage), std::move(onClosed));
        return;
    }
    bool readEarly = false;
    {
        platform::MutexLock lock(shared_->readMutex);
        shared_->onMessage = std::move(onMessage);
        // Read before the watch: from then on the mailbox's thread takes them.
        readEarly = !shared_->early.isEmpty();
        shared_->onClosed = std::move(onClosed);
    }
    mailbox_ = mailbox;
    const std::weak_ptr<Mailbox> weakMailbox = mailbox;
    // Once the socket has ended its watch goes (the handler holds the socket
    // open); an end seen before the watch is known is seen again next time.
    auto watch = std::make_shared<std::atomic<quint64>>(0);
    watch_ = mailbox->watch({shared_->socket.get(), shared_->process.get()}, [shared = shared_, weakMailbox, watch] {
        if (!shared->readWhatArrived())
            return;
        if (const auto owner = weakMailbox.lock(); owner && watch->load() != 0)
            owner->unwatch(watch->load());
    });
    watch->store(watch_);
    // What receive() read beyond the greeting waits for the first look.
    if (readEarly)
        mailbox->post([shared = shared_] { (void)shared->readWhatArrived(); });
}

Expected<void> FramedSocket::send(const Message& message) {
    auto frame = encodeFrame(message);
    if (!frame)
        return frame.error();
    Shared& shared = *shared_;
    platform::MutexLock lock(shared.writeMutex);
    const auto deadline = SteadyClock::now() + WriteTimeout;
    qsizetype written = 0;
    while (written < frame->size()) {
        if (!shared.isOpen())
            return ipcError(ENOTCONN, QStringLiteral("The connection is closed."));
        const ssize_t count = ::send(shared.socket.get(), frame->constData() + written, frame->size() - written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            written += count;
            continue;
        }
        const int code = errno;  // building the error below may change errno
        if (code == EINTR)
            continue;
        Error error = systemError(code, QStringLiteral("The message cannot be sent"));
        if (code == EAGAIN || code == EWOULDBLOCK) {
            pollfd fd{shared.socket.get(), POLLOUT, 0};
            if (::poll(&fd, 1, remainingMilliseconds(deadline)) != 0)
                continue;
            error = ipcError(ETIMEDOUT, QStringLiteral("The other end stopped reading; the message could not be sent."));
        }
        shared.beginClosing(error);
        return error;
    }
    return {};
}

bool FramedSocket::readIfFree() {
    Shared& shared = *shared_;
    if (!shared.readMutex.try_lock())
        return false;
    platform::MutexLock lock(shared.readMutex, std::adopt_lock);
    if (!shared.isOpen())
        return true;
    // An end or a failure read here is handed to the reader to report: it
    // may not see it itself (a malformed frame leaves nothing to poll for).
    if (auto reason = shared.drain()) {
        shared.beginClosing(std::move(reason));
        return true;
    }
    return false;
}

int FramedSocket::descriptor() const {
    return shared_->socket.get();
}

void FramedSocket::close() {
    shared_->beginClosing(std::nullopt);
}

bool FramedSocket::isOpen() const {
    return shared_->isOpen();
}

} // namespace platform::ipc::detail
