#include "platform/Socket.h"

#include "platform/Clock.h"
#include "platform/PosixError.h"
#include "platform/Queue.h"
#include "platform/SocketFraming.h"
#include "platform/ThreadWork.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// A call into the socket thread waits at most this long; the thread only runs
// short, non-blocking handlers, so reaching it is a sign that it is gone.
constexpr auto SocketThreadCallTimeout = std::chrono::seconds(10);

Error socketError(Socket::ErrorCode code, const QString& text) {
    return Error(Socket::ErrorDomain, code, text);
}

Error errorFromQt(QAbstractSocket::SocketError error, const QString& text) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return posixError(ECONNREFUSED);
    case QAbstractSocket::RemoteHostClosedError:
        return socketError(Socket::ClosedError, QStringLiteral("The peer closed the connection"));
    case QAbstractSocket::HostNotFoundError:
        return socketError(Socket::HostNotFoundError, text);
    case QAbstractSocket::SocketAccessError:
        return posixError(EACCES);
    case QAbstractSocket::AddressInUseError:
        return posixError(EADDRINUSE);
    default:
        return socketError(Socket::OtherError, text);
    }
}

// IPv4 peers of a dual-stack listener show as mapped IPv6 addresses; callers log
// and compare the plain form.
QString addressText(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(v4).toString() : address.toString();
}

// The thread that owns every Qt socket of the process. It stops with the Qt
// application object and starts again when used afterwards.
class SocketThread {
public:
    static SocketThread& instance() {
        SocketThread& thread = existing();
        thread.ensureRunning();
        return thread;
    }

    // Without starting it: work posted to a stopped thread waits, and is dropped
    // when the process ends, which suits clean-up.
    static SocketThread& existing() {
        static auto* thread = new SocketThread;  // lives as long as the process
        return *thread;
    }

    bool isCurrent() const { return QThread::currentThread() == thread_; }

    void post(std::function<void()> work) { context_->post(std::move(work)); }

    // Runs work on the socket thread and waits for its result; nullopt when the
    // thread did not answer in time.
    template <typename Work>
    auto call(Work work) -> std::optional<decltype(work())> {
        if (isCurrent())
            return work();
        using Result = decltype(work());
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
        if (future.wait_for(SocketThreadCallTimeout) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

private:
    SocketThread() : thread_(new QThread), context_(new ThreadWorkReceiver) {
        thread_->setObjectName(QStringLiteral("platform.socket"));
        context_->moveToThread(thread_);
    }

    void ensureRunning() {
        platform::MutexLock lock(mutex_);
        if (thread_->isRunning())
            return;
        thread_->start();
        qAddPostRoutine(&SocketThread::stop);
    }

    static void stop() {
        SocketThread& self = existing();
        platform::MutexLock lock(self.mutex_);
        self.thread_->quit();
        self.thread_->wait(QDeadlineTimer(std::chrono::seconds(2)));
    }

    platform::Mutex mutex_;
    // Set at construction; the mutex orders starting and stopping the thread.
    QThread* const thread_;
    ThreadWorkReceiver* const context_;
};

// The socket thread as a capability the analysis knows: what only that thread
// touches is marked with it, and a function touches it only after check() or
// when marked as running there (TESSERA_REQUIRES). Checked builds stop the
// process at a check off the thread.
class TESSERA_CAPABILITY("thread") OnSocketThread {
public:
    void check() const TESSERA_ASSERT_CAPABILITY(this) {
        if (SequenceChecksEnabled && !SocketThread::existing().isCurrent())
            failSequenceCheck("a socket's state", QStringLiteral("platform.socket"));
    }
};
const OnSocketThread onSocketThread;

// Timers of sockets created without a timer queue of their own.
std::shared_ptr<Queue> sharedTimerQueue() {
    static const auto queue = SerialQueue::create(QStringLiteral("platform.socket.timers"));
    return queue;
}

// Reports of a listening socket and the connections it accepted, delivered on
// the delegate queue in order and one at a time, even on a concurrent queue.
class EventLane : public std::enable_shared_from_this<EventLane> {
public:
    explicit EventLane(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void deliver(std::function<void()> event) {
        {
            platform::MutexLock lock(mutex_);
            events_.push_back(std::move(event));
            if (scheduled_)
                return;
            scheduled_ = true;
        }
        schedule();
    }

private:
    // A few events per turn of the queue, so that a busy connection does not
    // hold it, yet events that come in pairs (a read, the write done) do not
    // each cost a turn. The queue holds the lane weakly: the lane belongs to
    // its sockets.
    static constexpr int EventsPerTurn = 8;

    void schedule() {
        queue_->async([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->runNext();
        });
    }

    void runNext() {
        for (int turn = 0; turn < EventsPerTurn; ++turn) {
            std::function<void()> event;
            {
                platform::MutexLock lock(mutex_);
                event = std::move(events_.front());
                events_.pop_front();
            }
            event();
            event = nullptr;  // captures go before the next event runs
            platform::MutexLock lock(mutex_);
            if (events_.empty()) {
                scheduled_ = false;
                return;
            }
        }
        schedule();
    }

    std::shared_ptr<Queue> queue_;
    platform::Mutex mutex_;
    std::deque<std::function<void()>> events_ TESSERA_GUARDED_BY(mutex_);
    bool scheduled_ TESSERA_GUARDED_BY(mutex_) = false;
};

struct ListeningDescriptor {
    int fd = -1;
    QString host;
    quint16 port = 0;
};

Expected<QHostAddress> listeningAddress(const QString& address) {
    if (address.isEmpty() || address == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress parsed;
    if (!parsed.setAddress(address))
        return socketError(Socket::BadParameterError, QStringLiteral("Unknown interface: %1").arg(address));
    return parsed;
}

// Binds and listens right away, so that a port in use or a forbidden port is
// reported by the call that asked for it.
Expected<ListeningDescriptor> openListeningDescriptor(const QString& address, quint16 port) {
    const auto host = listeningAddress(address);
    if (!host)
        return host.error();
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (host->protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(host->toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host->toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return posixError(errno);
    const int reuse = 1;  // a restart must not wait for connections in TIME_WAIT
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int failure = errno;
        ::close(fd);
        return posixError(failure);
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    const quint16 boundPort = bound.ss_family == AF_INET
                                  ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ListeningDescriptor{fd, addressText(*host), boundPort};
}

Error socketThreadGone() {
    return socketError(Socket::OtherError, QStringLiteral("The socket thread did not answer"));
}

} // namespace

// --- Implementation, on the socket thread unless noted --------------------------

struct Socket::Impl : std::enable_shared_from_this<Impl> {
    enum class Phase { Idle, Accepting, Connecting, Connected };

    struct PendingRead {
        quint64 id = 0;
        std::optional<DelimiterScan> delimiter;  // none: a plain read
        Timeout timeout;
        long tag = 0;
        bool started = false;
        qsizetype reported = 0;  // bytes reported as partial progress
        Cancellable timer;
    };

    struct PendingWrite {
        quint64 id = 0;
        QByteArray data;  // released once handed to the Qt socket
        qint64 size = 0;
        Timeout timeout;
        long tag = 0;
        qint64 end = -1;  // offset in the connection's byte stream where it ends, once handed out
        bool started = false;
        std::chrono::nanoseconds startedAt{};
        Cancellable timer;
    };

    struct Snapshot {
        Phase phase = Phase::Idle;
        QString localHost;
        quint16 localPort = 0;
        QString connectedHost;
        quint16 connectedPort = 0;
    };

    Impl(std::weak_ptr<SocketDelegate> delegate, std::shared_ptr<Queue> delegateQueue,
         std::shared_ptr<Queue> timerQueue, std::shared_ptr<EventLane> lane)
        : delegate(std::move(delegate)), delegateQueue(std::move(delegateQueue)),
          timerQueue(std::move(timerQueue)), lane(std::move(lane)) {}

    // Fixed at creation; read from any thread.
    const std::weak_ptr<SocketDelegate> delegate;
    const std::shared_ptr<Queue> delegateQueue;
    const std::shared_ptr<Queue> timerQueue;
    const std::shared_ptr<EventLane> lane;
    // Set by whoever made the socket before handing it out; only read after.
    std::weak_ptr<Socket> owner;

    // What the getters read, from any thread.
    mutable platform::Mutex mutex;
    Snapshot snapshot TESSERA_GUARDED_BY(mutex);

    // Writes from the caller's thread. While the socket is connected and idle
    // (nothing queued, posted or left in Qt's buffer) a write goes straight to
    // the descriptor, under directMutex; otherwise, and for what the kernel
    // does not take at once, it goes through the socket thread, in order.
    platform::Mutex directMutex;
    int directDescriptor TESSERA_GUARDED_BY(directMutex) = -1;  // set by the socket thread while idle
    int postedWrites TESSERA_GUARDED_BY(directMutex) = 0;  // on their way to the socket thread
    std::atomic<qint64> unwritten{0};  // given to write(), not yet taken by the system

    // The socket thread's.
    QObject* context TESSERA_GUARDED_BY(onSocketThread) = nullptr;  // receiver of our signal connections
    QTcpServer* server TESSERA_GUARDED_BY(onSocketThread) = nullptr;
    QTcpSocket* socket TESSERA_GUARDED_BY(onSocketThread) = nullptr;
    QByteArray buffer TESSERA_GUARDED_BY(onSocketThread);
    qsizetype readLimit TESSERA_GUARDED_BY(onSocketThread) = 0;  // 0: take whatever arrives
    std::deque<PendingRead> reads TESSERA_GUARDED_BY(onSocketThread);
    std::deque<PendingWrite> writes TESSERA_GUARDED_BY(onSocketThread);
    qint64 handedOut TESSERA_GUARDED_BY(onSocketThread) = 0;
    qint64 written TESSERA_GUARDED_BY(onSocketThread) = 0;
    bool closingAfterWrites TESSERA_GUARDED_BY(onSocketThread) = false;
    bool peerClosed TESSERA_GUARDED_BY(onSocketThread) = false;  // what it sent before may still wait for reads
    quint64 lastId TESSERA_GUARDED_BY(onSocketThread) = 0;
    quint64 connectAttempt TESSERA_GUARDED_BY(onSocketThread) = 0;
    Cancellable connectTimer TESSERA_GUARDED_BY(onSocketThread);
    bool tornDown TESSERA_GUARDED_BY(onSocketThread) = false;

    Phase phase() const {
        platform::MutexLock lock(mutex);
        return snapshot.phase;
    }

    void setSnapshot(Snapshot next) {
        platform::MutexLock lock(mutex);
        snapshot = std::move(next);
    }

    QObject* receiver() TESSERA_REQUIRES(onSocketThread) {
        if (!context)
            context = new QObject;
        return context;
    }

    // --- reports ---

    // A queued report holds its socket weakly, as the lane that holds the report
    // belongs to the socket: a socket that nobody keeps reports nothing more.
    template <typename Call>
    void report(Call call) {
        if (owner.expired())
            return;
        lane->deliver([weakSelf = owner, weakDelegate = delegate, call = std::move(call)] {
            const auto self = weakSelf.lock();
            const auto target = weakDelegate.lock();
            if (self && target)
                call(*target, *self);
        });
    }

    // --- timers ---

    template <typename OnFire>
    Cancellable arm(Timeout timeout, OnFire onFire) TESSERA_REQUIRES(onSocketThread) {
        if (timeout < Timeout::zero())
            return Cancellable();
        std::weak_ptr<Impl> weak = shared_from_this();
        return timerQueue->after(timeout, [weak, onFire] {
            SocketThread::existing().post([weak, onFire] {
                onSocketThread.check();
                if (auto impl = weak.lock(); impl && !impl->tornDown)
                    onFire(*impl);
            });
        });
    }

    // --- listening ---

    Expected<void> listen(const ListeningDescriptor& descriptor) TESSERA_REQUIRES(onSocketThread) {
        if (phase() != Phase::Idle) {
            ::close(descriptor.fd);
            return busyError();
        }
        server = new QTcpServer;
        if (!server->setSocketDescriptor(descriptor.fd)) {
            const Error error = errorFromQt(server->serverError(), server->errorString());
            delete server;
            server = nullptr;
            ::close(descriptor.fd);
            return error;
        }
        QObject::connect(server, &QTcpServer::newConnection, receiver(), [this] {
            onSocketThread.check();
            acceptPending();
        });
        setSnapshot({Phase::Accepting, descriptor.host, descriptor.port, {}, 0});
        return {};
    }

    void acceptPending() TESSERA_REQUIRES(onSocketThread) {
        while (server && server->hasPendingConnections()) {
            QTcpSocket* accepted = server->nextPendingConnection();
            accepted->setParent(nullptr);  // its life is the new Socket's, not the server's
            auto impl = std::make_shared<Impl>(delegate, delegateQueue, timerQueue, lane);
            std::shared_ptr<Socket> connection(new Socket(impl));
            impl->owner = connection;
            impl->adopt(accepted);
            report([connection](SocketDelegate& target, Socket& listener) {
                target.socketDidAcceptNewSocket(listener, connection);
            });
        }
    }

    void adopt(QTcpSocket* accepted) TESSERA_REQUIRES(onSocketThread) {
        socket = accepted;
        wire();
        markConnected();
        pull();
    }

    // Moves what arrived into the buffer, up to the limit; with a limit, Qt's
    // own buffer is bounded too, so that the system holds the rest back.
    void pull() TESSERA_REQUIRES(onSocketThread) {
        if (!socket)
            return;
        if (readLimit <= 0) {
            buffer += socket->readAll();
            return;
        }
        const qsizetype room = readLimit - buffer.size();
        if (room > 0 && socket->bytesAvailable() > 0)
            buffer += socket->read(room);
    }

    bool holdsUnread() const TESSERA_REQUIRES(onSocketThread) {
        return !buffer.isEmpty() || (socket && socket->bytesAvailable() > 0);
    }

    void setReadLimit(qsizetype bytes) TESSERA_REQUIRES(onSocketThread) {
        readLimit = std::max<qsizetype>(0, bytes);
        if (socket)
            socket->setReadBufferSize(readLimit);
        serviceReads();
    }

    // --- connecting ---

    Expected<void> connectTo(const QString& host, quint16 port, Timeout timeout) TESSERA_REQUIRES(onSocketThread) {
        if (phase() != Phase::Idle)
            return busyError();
        if (host.isEmpty() || port == 0)
            return socketError(BadParameterError, QStringLiteral("A host and a port are needed to connect"));
        socket = new QTcpSocket;
        wire();
        setSnapshot({Phase::Connecting, {}, 0, {}, 0});
        const quint64 attempt = ++connectAttempt;
        connectTimer = arm(timeout, [attempt](Impl& impl) TESSERA_REQUIRES(onSocketThread) {
            if (impl.connectAttempt == attempt && impl.phase() == Phase::Connecting)
                impl.closeWith(socketError(ConnectTimedOutError, QStringLiteral("The connection attempt timed out")));
        });
        socket->connectToHost(host, port);
        return {};
    }

    void wire() TESSERA_REQUIRES(onSocketThread) {
        QObject::connect(socket, &QTcpSocket::connected, receiver(), [this] {
            onSocketThread.check();
            onConnected();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, receiver(), [this] {
            onSocketThread.check();
            onReadyRead();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, receiver(), [this](qint64 n) {
            onSocketThread.check();
            onBytesWritten(n);
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, receiver(),
                         [this](QAbstractSocket::SocketError error) {
                             onSocketThread.check();
                             onError(error);
                         });
        QObject::connect(socket, &QTcpSocket::disconnected, receiver(), [this] {
            onSocketThread.check();
            onPeerGone();
        });
    }

    void markConnected() TESSERA_REQUIRES(onSocketThread) {
        setSnapshot({Phase::Connected, addressText(socket->localAddress()), socket->localPort(),
                     addressText(socket->peerAddress()), socket->peerPort()});
        updateDirect();
    }

    // --- writing from the caller's thread ---

    // On the socket thread, whose fields it reads without a lock; the lock is
    // for what the writers on other threads read.
    void updateDirect() TESSERA_REQUIRES(onSocketThread) {
        platform::MutexLock lock(directMutex);
        const bool idle = socket && phase() == Phase::Connected && writes.empty() && handedOut == written &&
                          !closingAfterWrites && !peerClosed && postedWrites == 0;
        directDescriptor = idle ? int(socket->socketDescriptor()) : -1;
    }

    void stopDirect() TESSERA_REQUIRES(onSocketThread) {
        platform::MutexLock lock(directMutex);
        directDescriptor = -1;
    }

    // Any thread.
    void write(const QByteArray& data, Timeout timeout, long tag) {
        if (data.isEmpty())
            return;
        // Sent, reported and posted under the lock, so that writes from several
        // threads keep one order throughout.
        platform::MutexLock lock(directMutex);
        unwritten += data.size();
        QByteArray rest = data;
        if (directDescriptor >= 0) {
            const ssize_t sent =
                ::send(directDescriptor, data.constData(), std::size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                unwritten -= sent;
            if (sent == data.size()) {
                report([tag](SocketDelegate& target, Socket& self) { target.socketDidWriteData(self, tag); });
                return;
            }
            directDescriptor = -1;  // until the rest is out
            if (sent > 0)
                rest = data.mid(sent);
        }
        ++postedWrites;
        SocketThread::instance().post([self = shared_from_this(), rest, timeout, tag] {
            onSocketThread.check();
            {
                platform::MutexLock lock(self->directMutex);
                --self->postedWrites;
            }
            self->queueWrite(rest, timeout, tag);
            self->updateDirect();
        });
    }

    void onConnected() TESSERA_REQUIRES(onSocketThread) {
        connectTimer.cancel();
        markConnected();
        const QString host = addressText(socket->peerAddress());
        const quint16 port = socket->peerPort();
        report([host, port](SocketDelegate& target, Socket& self) { target.socketDidConnectToHost(self, host, port); });
        handOutWrites();
        serviceReads();
    }

    // --- reading ---

    void queueRead(std::optional<DelimiterScan> delimiter, Timeout timeout, long tag) TESSERA_REQUIRES(onSocketThread) {
        const Phase now = phase();
        if (now == Phase::Idle || now == Phase::Accepting || closingAfterWrites)
            return;
        reads.push_back({++lastId, std::move(delimiter), timeout, tag, false, 0, {}});
        if (now == Phase::Connected) {
            serviceReads();
            closeIfPeerDone();
        }
    }

    void onReadyRead() TESSERA_REQUIRES(onSocketThread) {
        serviceReads();
    }

    // The length of the buffer's head that completes the read, or -1, or
    // DelimiterScan::MaxedOut when it can no longer complete within its limit.
    qsizetype completion(PendingRead& read) TESSERA_REQUIRES(onSocketThread) {
        if (!read.delimiter)
            return buffer.isEmpty() ? -1 : buffer.size();
        return read.delimiter->scan(buffer);
    }

    void serviceReads() TESSERA_REQUIRES(onSocketThread) {
        while (!reads.empty() && phase() == Phase::Connected) {
            pull();
            PendingRead& read = reads.front();
            startRead(read);
            const qsizetype length = completion(read);
            if (length == DelimiterScan::MaxedOut) {
                closeWith(readMaxedOutError());
                return;
            }
            if (length < 0) {
                reportProgress(read);
                return;
            }
            read.timer.cancel();
            const QByteArray data = buffer.left(length);
            buffer.remove(0, length);
            const long tag = read.tag;
            reads.pop_front();
            report([data, tag](SocketDelegate& target, Socket& self) { target.socketDidReadData(self, data, tag); });
        }
    }

    void startRead(PendingRead& read) TESSERA_REQUIRES(onSocketThread) {
        if (read.started)
            return;
        read.started = true;
        const quint64 id = read.id;
        read.timer = arm(read.timeout, [id](Impl& impl) TESSERA_REQUIRES(onSocketThread) {
            if (!impl.reads.empty() && impl.reads.front().id == id)
                impl.closeWith(socketError(ReadTimedOutError, QStringLiteral("The read operation timed out")));
        });
    }

    void reportProgress(PendingRead& read) TESSERA_REQUIRES(onSocketThread) {
        if (buffer.size() <= read.reported)
            return;
        read.reported = buffer.size();
        const qint64 length = buffer.size();
        const long tag = read.tag;
        report([length, tag](SocketDelegate& target, Socket& self) {
            target.socketDidReadPartialData(self, length, tag);
        });
    }

    // --- writing ---

    void queueWrite(const QByteArray& data, Timeout timeout, long tag) TESSERA_REQUIRES(onSocketThread) {
        const Phase now = phase();
        if (data.isEmpty() || now == Phase::Idle || now == Phase::Accepting || closingAfterWrites) {
            unwritten -= data.size();
            return;
        }
        if (peerClosed) {
            unwritten -= data.size();
            closeWith(peerClosedError());
            return;
        }
        writes.push_back({++lastId, data, data.size(), timeout, tag, -1, false, {}, {}});
        if (now == Phase::Connected)
            handOutWrites();
    }

    // Qt buffers what the kernel does not take yet; a write is done once all its
    // bytes have gone to the kernel.
    void handOutWrites() TESSERA_REQUIRES(onSocketThread) {
        for (PendingWrite& write : writes) {
            if (write.end >= 0)
                continue;
            if (socket->write(write.data) != write.size) {
                closeWith(errorFromQt(socket->error(), socket->errorString()));
                return;
            }
            handedOut += write.size;
            write.end = handedOut;
            write.data = QByteArray();
        }
        // What the kernel takes now is written now rather than on the next turn
        // of the event loop; a write done at once needs no time-out timer.
        // (bytesWritten, and so onBytesWritten, may run within the flush.)
        socket->flush();
        if (socket)
            startFrontWrite();
        updateDirect();
    }

    void startFrontWrite() TESSERA_REQUIRES(onSocketThread) {
        if (writes.empty() || writes.front().started)
            return;
        PendingWrite& write = writes.front();
        write.started = true;
        write.startedAt = timerQueue->clock().monotonic();
        armWriteTimer(write, write.timeout);
    }

    void armWriteTimer(PendingWrite& write, Timeout timeout) TESSERA_REQUIRES(onSocketThread) {
        const quint64 id = write.id;
        write.timer = arm(timeout, [id](Impl& impl) TESSERA_REQUIRES(onSocketThread) { impl.writeTimedOut(id); });
    }

    void onBytesWritten(qint64 count) TESSERA_REQUIRES(onSocketThread) {
        written += count;
        unwritten -= count;
        while (!writes.empty() && writes.front().end >= 0 && writes.front().end <= written) {
            writes.front().timer.cancel();
            const long tag = writes.front().tag;
            writes.pop_front();
            report([tag](SocketDelegate& target, Socket& self) { target.socketDidWriteData(self, tag); });
        }
        startFrontWrite();
        if (writes.empty() && closingAfterWrites)
            closeWith(std::nullopt);
        updateDirect();
    }

    void writeTimedOut(quint64 id) TESSERA_REQUIRES(onSocketThread) {
        if (writes.empty() || writes.front().id != id)
            return;
        const PendingWrite& write = writes.front();
        const auto elapsed =
            std::chrono::duration_cast<Timeout>(timerQueue->clock().monotonic() - write.startedAt);
        const qint64 done = std::max<qint64>(0, written - (write.end - write.size));
        const long tag = write.tag;
        std::weak_ptr<Impl> weak = shared_from_this();
        if (owner.expired() || delegate.expired()) {
            closeWith(writeTimeoutError());
            return;
        }
        report([weak, id, tag, elapsed, done](SocketDelegate& target, Socket& self) {
            const Timeout extra = target.socketShouldTimeoutWrite(self, tag, elapsed, done);
            SocketThread::existing().post([weak, id, extra] {
                onSocketThread.check();
                if (auto impl = weak.lock(); impl && !impl->tornDown)
                    impl->applyWriteExtension(id, extra);
            });
        });
    }

    void applyWriteExtension(quint64 id, Timeout extra) TESSERA_REQUIRES(onSocketThread) {
        if (writes.empty() || writes.front().id != id)
            return;  // it completed while the delegate was asked
        if (extra > Timeout::zero())
            armWriteTimer(writes.front(), extra);
        else
            closeWith(writeTimeoutError());
    }

    static Error readMaxedOutError() {
        return socketError(ReadMaxedOutError, QStringLiteral("The read reached its maximum length without its delimiter"));
    }

    static Error writeTimeoutError() {
        return socketError(WriteTimedOutError, QStringLiteral("The write operation timed out"));
    }

    // --- closing ---

    void disconnectAfterWriting() TESSERA_REQUIRES(onSocketThread) {
        if (phase() == Phase::Idle)
            return;
        closingAfterWrites = true;
        stopDirect();
        for (PendingRead& read : reads)
            read.timer.cancel();
        reads.clear();
        if (writes.empty())
            closeWith(std::nullopt);
    }

    void onError(QAbstractSocket::SocketError error) TESSERA_REQUIRES(onSocketThread) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onPeerGone();
        else
            closeWith(errorFromQt(error, socket->errorString()));
    }

    // The peer closed. What it sent before still serves reads, also reads queued
    // later; the close is reported once that data is used up, or once a read
    // cannot complete with it, or at once when writes are waiting.
    void onPeerGone() TESSERA_REQUIRES(onSocketThread) {
        if (!socket || peerClosed)
            return;
        peerClosed = true;
        stopDirect();
        pull();
        serviceReads();
        closeIfPeerDone();
    }

    void closeIfPeerDone() TESSERA_REQUIRES(onSocketThread) {
        if (peerClosed && (!holdsUnread() || !reads.empty() || !writes.empty()))
            closeWith(peerClosedError());
    }

    static Error peerClosedError() { return errorFromQt(QAbstractSocket::RemoteHostClosedError, {}); }

    // The kernel knows of a close or a reset before Qt has read up to it.
    bool peerGone() const TESSERA_REQUIRES(onSocketThread) {
        if (!socket || phase() != Phase::Connected || peerClosed)
            return true;
        pollfd descriptor{int(socket->socketDescriptor()), POLLRDHUP, 0};
        return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void closeWith(OptionalError error, bool announce = true) TESSERA_REQUIRES(onSocketThread) {
        if (!socket && !server)
            return;
        stopDirect();  // before the descriptor goes
        connectTimer.cancel();
        for (PendingRead& read : reads)
            read.timer.cancel();
        for (PendingWrite& write : writes) {
            write.timer.cancel();
            if (write.end < 0)
                unwritten -= write.size;  // never handed to Qt
        }
        unwritten -= handedOut - written;  // handed to Qt, dropped with it
        reads.clear();
        writes.clear();
        buffer.clear();
        handedOut = written = 0;
        closingAfterWrites = false;
        peerClosed = false;
        if (socket) {
            QObject::disconnect(socket, nullptr, context, nullptr);
            socket->abort();
            socket->deleteLater();  // we may be inside one of its signals
            socket = nullptr;
        }
        if (server) {
            QObject::disconnect(server, nullptr, context, nullptr);
            server->close();
            server->deleteLater();
            server = nullptr;
        }
        setSnapshot({});
        if (announce)
            report([error](SocketDelegate& target, Socket& self) { target.socketDidDisconnect(self, error); });
    }

    void tearDown() TESSERA_REQUIRES(onSocketThread) {
        closeWith(std::nullopt, false);
        if (context)
            context->deleteLater();
        context = nullptr;
        tornDown = true;
    }

    static Error busyError() {
        return socketError(BadParameterError,
                           QStringLiteral("The socket is already listening or connected; disconnect it first"));
    }
};

// --- Public interface ---------------------------------------------------------------

Socket::Socket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<Socket> Socket::create(std::weak_ptr<SocketDelegate> delegate, std::shared_ptr<Queue> delegateQueue,
                                       std::shared_ptr<Queue> timerQueue) {
    if (!delegateQueue)
        delegateQueue = Queue::main();
    if (!timerQueue)
        timerQueue = sharedTimerQueue();
    auto lane = std::make_shared<EventLane>(delegateQueue);
    auto impl = std::make_shared<Impl>(std::move(delegate), std::move(delegateQueue), std::move(timerQueue),
                                       std::move(lane));
    std::shared_ptr<Socket> socket(new Socket(impl));
    impl->owner = socket;
    return socket;
}

// Torn down later on the socket thread, also when the last handle goes there: it
// then goes inside one of the socket's own loops (a report whose delegate let go
// of it), which must not lose its object midway.
Socket::~Socket() {
    SocketThread::existing().post([impl = std::move(impl_)] {
        onSocketThread.check();
        impl->tearDown();
    });
}

Expected<void> Socket::acceptOnPort(quint16 port) {
    return acceptOnInterface(QString(), port);
}

Expected<void> Socket::acceptOnInterface(const QString& address, quint16 port) {
    if (!isDisconnected())
        return Impl::busyError();
    auto descriptor = openListeningDescriptor(address, port);
    if (!descriptor)
        return descriptor.error();
    const auto result = SocketThread::instance().call([impl = impl_, d = *descriptor] {
        onSocketThread.check();
        return impl->listen(d);
    });
    return result ? *result : Expected<void>(socketThreadGone());
}

Expected<void> Socket::connectToHost(const QString& host, quint16 port, Timeout timeout) {
    const auto result = SocketThread::instance().call(
        [impl = impl_, host, port, timeout] {
            onSocketThread.check();
            return impl->connectTo(host, port, timeout);
        });
    return result ? *result : Expected<void>(socketThreadGone());
}

void Socket::readData(Timeout timeout, long tag) {
    SocketThread::instance().post([impl = impl_, timeout, tag] {
        onSocketThread.check();
        impl->queueRead({}, timeout, tag);
    });
}

void Socket::readDataToData(const QByteArray& data, Timeout timeout, long tag) {
    readDataToData(data, timeout, 0, tag);
}

void Socket::readDataToData(const QByteArray& data, Timeout timeout, qsizetype maxLength, long tag) {
    if (data.isEmpty())
        return;  // nothing could end such a read
    SocketThread::instance().post([impl = impl_, scan = DelimiterScan(data, maxLength), timeout, tag] {
        onSocketThread.check();
        impl->queueRead(scan, timeout, tag);
    });
}

qint64 Socket::unwrittenBytes() const {
    return std::max<qint64>(0, impl_->unwritten.load());
}

void Socket::setReadBufferLimit(qsizetype bytes) {
    SocketThread::instance().post([impl = impl_, bytes] {
        onSocketThread.check();
        impl->setReadLimit(bytes);
    });
}

void Socket::writeData(const QByteArray& data, Timeout timeout, long tag) {
    impl_->write(data, timeout, tag);
}

void Socket::disconnect() {
    SocketThread::instance().call([impl = impl_] {
        onSocketThread.check();
        impl->closeWith(std::nullopt);
        return true;
    });
}

void Socket::disconnectAfterWriting() {
    SocketThread::instance().call([impl = impl_] {
        onSocketThread.check();
        impl->disconnectAfterWriting();
        return true;
    });
}

bool Socket::isConnected() const {
    return impl_->phase() == Impl::Phase::Connected;
}

bool Socket::isDisconnected() const {
    return impl_->phase() == Impl::Phase::Idle;
}

bool Socket::isPeerGone() const {
    return SocketThread::instance()
        .call([impl = impl_] {
            onSocketThread.check();
            return impl->peerGone();
        })
        .value_or(false);
}

QString Socket::localHost() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->snapshot.localHost;
}

quint16 Socket::localPort() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->snapshot.localPort;
}

QString Socket::connectedHost() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->snapshot.connectedHost;
}

quint16 Socket::connectedPort() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->snapshot.connectedPort;
}

} // namespace platform
