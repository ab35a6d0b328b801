/*
 * Runs sockets over real loopback connections and checks what their delegate hears, what the peer
 * receives and which errors close a connection. Reports arrive on a delegate queue and are stored
 * by a recorder under a mutex, while the test thread waits on that record with a time limit. Plain
 * POSIX peers decide how bytes are cut into segments and when reading stalls. Time-outs run on a
 * manual queue, so a test waits until a timer is armed and then advances the time itself. Socket
 * work happens on another thread, which is why state is awaited before it is checked.
 */
#include "platform/Socket.h"

#include "platform/ManualQueue.h"
#include "platform/Queue.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using platform::Socket;
using platform::SocketDelegate;
using platform::SocketPtr;
using namespace std::chrono_literals;

namespace {

using testing_support::Patience;
const QString PosixDomain = QStringLiteral("NSPOSIXErrorDomain");

// --- What the delegate heard -------------------------------------------------------

struct SocketEvent {
    enum Kind { Accept, Connect, Read, Partial, Write, Disconnect } kind = Accept;
    // Serves only to tell sockets apart by address. It does not keep the socket alive, so it
    // should be compared and not followed.
    Socket* socket = nullptr;
    // The content depends on the kind: the bytes of a read, the host of a connect, or the peer's
    // address of an accept. Other kinds leave it empty.
    QByteArray data;
    long tag = 0;
    // Holds the byte count of a partial read, but the port for a connect.
    qint64 length = 0;
    platform::OptionalError error;
    SocketPtr accepted;  // keeps accepted connections alive for the test
    bool onDelegateQueue = false;
};

// Callbacks append to the record on whatever thread reports, and tests read it from their own. All
// shared lists are guarded by one mutex, and events are only ever appended, so an index into the
// record stays valid for the whole test.
class Recorder : public SocketDelegate {
public:
    explicit Recorder(std::shared_ptr<platform::Queue> queue, bool keepAccepted = true)
        : queue_(std::move(queue)), keepAccepted_(keepAccepted) {}

    void socketDidAcceptNewSocket(Socket& listener, SocketPtr newSocket) override {
        SocketEvent event = make(SocketEvent::Accept, listener);
        // With keepAccepted off, the recorder stores no handle, and the new connection is left to
        // whoever else holds one.
        event.accepted = keepAccepted_ ? newSocket : nullptr;
        event.data = newSocket->connectedHost().toUtf8();
        record(std::move(event));
    }
    void socketDidConnectToHost(Socket& socket, const QString& host, quint16 port) override {
        SocketEvent event = make(SocketEvent::Connect, socket);
        event.data = host.toUtf8();
        event.length = port;
        record(std::move(event));
    }
    void socketDidReadData(Socket& socket, const QByteArray& data, long tag) override {
        SocketEvent event = make(SocketEvent::Read, socket, tag);
        event.data = data;
        record(std::move(event));
    }
    void socketDidReadPartialData(Socket& socket, qint64 length, long tag) override {
        SocketEvent event = make(SocketEvent::Partial, socket, tag);
        event.length = length;
        record(std::move(event));
    }
    void socketDidWriteData(Socket& socket, long tag) override { record(make(SocketEvent::Write, socket, tag)); }
    Timeout socketShouldTimeoutWrite(Socket& socket, long tag, Timeout elapsed, qint64 bytesDone) override {
        std::lock_guard lock(mutex_);
        // The question is noted before the answer is chosen, so a refusal is recorded too. Each
        // question uses up one granted extension, oldest first; with none left the answer is zero,
        // which lets the write time out.
        timeoutQuestions_.push_back({tag, elapsed, bytesDone});
        (void)socket;
        if (extensions_.empty())
            return Timeout::zero();
        const Timeout extra = extensions_.front();
        extensions_.pop_front();
        return extra;
    }
    void socketDidDisconnect(Socket& socket, const platform::OptionalError& error) override {
        SocketEvent event = make(SocketEvent::Disconnect, socket);
        event.error = error;
        record(std::move(event));
    }

    // The first event (from `from` on) that matches, once it has come.
    std::optional<SocketEvent> waitFor(std::function<bool(const SocketEvent&)> matches, std::size_t from = 0) {
        // The predicate runs with the mutex held, so it must not call back into the recorder,
        // whose mutex is not recursive.
        std::unique_lock lock(mutex_);
        std::optional<SocketEvent> found;
        // Events already recorded count as well, so a test may ask after the fact without missing
        // one. The wait rescans from `from` at each wake-up and copies the match, since the vector
        // may move its elements once the lock is released. If the time runs out, the result is
        // empty.
        changed_.wait_for(lock, Patience, [&] {
            for (std::size_t i = from; i < events_.size(); ++i)
                if (matches(events_[i])) {
                    found = events_[i];
                    return true;
                }
            return false;
        });
        return found;
    }

    std::optional<SocketEvent> waitFor(SocketEvent::Kind kind, Socket* socket, std::size_t from = 0) {
        return waitFor([kind, socket](const SocketEvent& e) { return e.kind == kind && e.socket == socket; }, from);
    }

    // Returns a snapshot, so a caller can loop over it while further reports are still being
    // recorded.
    std::vector<SocketEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<SocketEvent> eventsOf(Socket* socket, SocketEvent::Kind kind) {
        std::vector<SocketEvent> matching;
        for (const auto& event : events())
            if (event.socket == socket && event.kind == kind)
                matching.push_back(event);
        return matching;
    }

    // Has to be called before the time is advanced to the time-out, because the question may be
    // asked at any moment after that.
    void grantWriteExtension(Timeout extra) {
        std::lock_guard lock(mutex_);
        extensions_.push_back(extra);
    }

    struct TimeoutQuestion {
        long tag;
        Timeout elapsed;
        qint64 bytesDone;
    };
    std::vector<TimeoutQuestion> timeoutQuestions() {
        std::lock_guard lock(mutex_);
        return timeoutQuestions_;
    }

private:
    static SocketEvent make(SocketEvent::Kind kind, Socket& socket, long tag = 0) {
        SocketEvent event;
        event.kind = kind;
        event.socket = &socket;
        event.tag = tag;
        return event;
    }

    void record(SocketEvent event) {
        // Asked on the reporting thread itself, the only place where the answer says which queue
        // the callback ran on.
        event.onDelegateQueue = queue_->isCurrent();
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        // Notified after the lock is released, so that a woken waiter does not run straight into a
        // held mutex.
        changed_.notify_all();
    }

    std::shared_ptr<platform::Queue> queue_;
    bool keepAccepted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SocketEvent> events_;
    std::deque<Timeout> extensions_;
    std::vector<TimeoutQuestion> timeoutQuestions_;
};

// --- A peer on plain POSIX sockets, so that the test decides the segments ---------

bool waitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd entry{fd, POLLIN, 0};
    // Poll also reports a hang-up or an error as an event, so true means that recv will not block,
    // not that there are bytes to take. A time-out (0) and a failure (-1) both give false.
    return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
}

// Sole owner of one descriptor, with -1 standing for none. Declaring the moves rules out copies,
// so the descriptor cannot be closed twice.
class RawConnection {
public:
    explicit RawConnection(int fd = -1) : fd_(fd) {
        if (fd_ >= 0) {
            // Turns off the coalescing of small writes. Otherwise the kernel could hold back a
            // short send until earlier data is acknowledged, and tests that send a message piece
            // by piece would lose control of the pieces.
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }
    RawConnection(RawConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    RawConnection& operator=(RawConnection&& other) noexcept {
        // The descriptor held so far is closed first; overwriting it would leak it and leave its
        // peer without an end of stream.
        close();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~RawConnection() { close(); }

    // The kernel completes the handshake from the listen queue, so this blocking connect can
    // return before anyone has accepted the connection.
    static RawConnection connectTo(quint16 port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        return RawConnection(fd);
    }

    bool isOpen() const { return fd_ >= 0; }

    void send(const QByteArray& bytes) {
        // The socket is blocking, so one call is expected to take all the bytes. MSG_NOSIGNAL
        // turns a write to a closed peer into an error result; a SIGPIPE would end the whole test
        // program. A failed assertion leaves this method only, and the calling test goes on.
        ASSERT_EQ(::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }

    // Reads until `count` bytes have come, or the end, or the time limit.
    QByteArray receive(qsizetype count) {
        // The result can be longer than `count`, since a chunk is appended whole, and shorter
        // after an early end or a time-out. Callers have to check the size.
        QByteArray received;
        char chunk[65536];
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Waiting in slices of 100 ms lets the loop look at its deadline even when the peer
            // sends nothing at all.
            if (!waitReadable(fd_, 100ms))
                continue;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, n);
        }
        return received;
    }

    // Reads everything up to the end of the stream; false when it does not end in time.
    bool readToEnd(QByteArray* received = nullptr) {
        char chunk[65536];
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!waitReadable(fd_, 100ms))
                continue;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // A reset counts as an end too: a peer that closes while it still has unread bytes
            // sends a reset in place of an orderly end. Other errors do not count, and the loop
            // then runs on to its deadline.
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
            if (n > 0 && received)
                received->append(chunk, n);
        }
        return false;
    }

    void close() {
        // The descriptor is replaced by -1 as it is closed, so a later call or the destructor does
        // nothing.
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

class RawListener {
public:
    // A receive buffer of 0 keeps the system's default size; only a positive value is set.
    explicit RawListener(int backlog = 16, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)  // before listen, so that accepted connections inherit it
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the system picks a free one and parallel test runs do not
        // collide. The chosen port is known only after the bind and is read back below.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, backlog), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RawListener() { ::close(fd_); }

    quint16 port() const { return port_; }

    RawConnection accept() {
        // Waiting first keeps a client that does not come from blocking the test for good. The
        // result is then a connection that is not open, which callers check with isOpen.
        if (!waitReadable(fd_, Patience))
            return RawConnection();
        return RawConnection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// Waits for something another thread does that the test cannot be told of.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    // The condition is tested before the clock, so it gets at least one try, and one more after
    // the last sleep even if the deadline passed meanwhile.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// --- Fixture -------------------------------------------------------------------------

class SocketTest : public ::testing::Test {
protected:
    // Without a recorder of its own, the socket reports to the fixture's delegate. Reports and
    // time-outs go to different queues, so advancing the manual time does not hold up the delivery
    // of reports.
    SocketPtr makeSocket(std::shared_ptr<Recorder> recorder = nullptr) {
        return Socket::create(recorder ? recorder : delegate, delegateQueue, timers);
    }

    // A listener of the fixture's delegate on a port the system chooses.
    SocketPtr listen() {
        auto socket = makeSocket();
        const auto listening = socket->acceptOnPort(0);
        // A failure is recorded but does not stop the test, so the socket is returned either way.
        EXPECT_TRUE(listening.ok()) << (listening ? "" : qPrintable(listening.error().localizedDescription()));
        return socket;
    }

    // The connection that `listener` accepted for the next client.
    SocketPtr nextAccepted(Socket* listener) {
        // Searches from the first event not yet examined, so that two calls do not return the same
        // connection. Accepts by another listener that lie before the match are passed over for
        // good, so with several listeners the order of the calls matters.
        const auto accepted = delegate->waitFor(
            [&](const SocketEvent& e) { return e.kind == SocketEvent::Accept && e.socket == listener; },
            acceptedSoFar_);
        if (!accepted)
            return nullptr;
        const auto all = delegate->events();
        // The wait returns a copy without its position, so the same event is looked up again to
        // move the index past it. With the record Accept, Read, Accept, the first call leaves the
        // index at 1 and the second finds event 2 and leaves it at 3.
        for (std::size_t i = acceptedSoFar_; i < all.size(); ++i)
            if (all[i].kind == SocketEvent::Accept && all[i].socket == listener) {
                acceptedSoFar_ = i + 1;
                break;
            }
        return accepted->accepted;
    }

    // Waits until a time-out has been armed on the manual timer queue.
    bool timerArmed() {
        // The socket arms its timers from its own thread, so a test that advances the time has to
        // wait here first, or the time may move before there is a timer to fire.
        return eventually([&] { return timers->pendingCount() > 0; });
    }

    std::shared_ptr<platform::Queue> delegateQueue = platform::SerialQueue::create(QStringLiteral("socket-test"));
    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create();
    // Must stay below delegateQueue: members are initialised in the order of their declaration,
    // and the recorder takes its copy of the queue here.
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>(delegateQueue);

private:
    std::size_t acceptedSoFar_ = 0;
};

// --- Framing -------------------------------------------------------------------------

TEST_F(SocketTest, DelimitedReadsJoinSegmentsAndSplitCoalescedMessages) {
    auto listener = listen();
    RawConnection client = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    const QByteArray delimiter = "\r\n";

    // One message in three segments, the delimiter split between the last two:
    // each segment is seen arriving before the next is sent.
    server->readDataToData(delimiter, Socket::NoTimeout, 1);
    client.send("AB");
    // Partial lengths count the whole unfinished message, not the latest segment: "AB" gives 2,
    // and "CD\r" brings it to 5.
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Partial && e.length == 2; }));
    client.send("CD\r");
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Partial && e.length == 5; }));
    client.send("\n");
    const auto first = delegate->waitFor(SocketEvent::Read, server.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, "ABCD\r\n");
    EXPECT_EQ(first->tag, 1);

    // Two messages and the start of a third in one segment.
    server->readDataToData(delimiter, Socket::NoTimeout, 2);
    server->readDataToData(delimiter, Socket::NoTimeout, 3);
    server->readDataToData(delimiter, Socket::NoTimeout, 4);
    // The first two reads take "one\r\n" and "two\r\n" out of this segment. The rest, "thr", must
    // be kept for the read with tag 4, which the next segment completes to "three\r\n".
    client.send("one\r\ntwo\r\nthr");
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Read && e.tag == 3; }));
    client.send("ee\r\n");
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Read && e.tag == 4; }));

    const auto reads = delegate->eventsOf(server.get(), SocketEvent::Read);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[1].data, "one\r\n");
    EXPECT_EQ(reads[2].data, "two\r\n");
    EXPECT_EQ(reads[3].data, "three\r\n");
    EXPECT_EQ(reads[1].tag, 2);
    EXPECT_EQ(reads[3].tag, 4);
    for (const auto& event : delegate->events())
        EXPECT_TRUE(event.onDelegateQueue);
}

TEST_F(SocketTest, BoundedDelimitedReadFailsOnceItsLimitPassesWithoutTheDelimiter) {
    struct Case {
        // The limit counts the delimiter as part of the message, and 0 means no limit.
        qsizetype maxLength;
        QList<QByteArray> segments;
        QByteArray read;  // empty: the connection closes with ReadMaxedOutError
    };
    // "abcde\r\n" is 7 bytes long, so it passes with a limit of 7 and "more" is left over, while a
    // limit of 6 refuses it even though the whole delimiter has already arrived. The segmented
    // case shows that the count runs over the message and does not start anew with each segment.
    const Case cases[] = {
        {8, {"abc\r\n"}, "abc\r\n"},
        {7, {"abcde", "\r\nmore"}, "abcde\r\n"},  // the delimiter ends right at the limit
        {0, {QByteArray(100000, 'x'), "\r\n"}, QByteArray(100000, 'x') + "\r\n"},  // no limit
        {6, {"abcdef"}, {}},                      // the limit is reached, no delimiter
        {6, {"abc", "de", "f", "\r\n"}, {}},    // the same over several segments
        {6, {"abcde\r\nxyz"}, {}},              // the delimiter ends past the limit
        {1, {"\r\n"}, {}},                      // a limit shorter than the delimiter
    };
    auto listener = listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments.join('|').left(40).toStdString());
        RawConnection client = RawConnection::connectTo(listener->localPort());
        SocketPtr server = nextAccepted(listener.get());
        ASSERT_TRUE(server);
        server->readDataToData("\r\n", Socket::NoTimeout, c.maxLength, 7);
        for (const QByteArray& segment : c.segments)
            client.send(segment);
        // Waiting for either outcome shows a wrong one at once; waiting for the expected kind
        // alone would only run into the time limit.
        const auto outcome = delegate->waitFor([&](const SocketEvent& e) {
            return e.socket == server.get() && (e.kind == SocketEvent::Read || e.kind == SocketEvent::Disconnect);
        });
        ASSERT_TRUE(outcome);
        if (!c.read.isEmpty()) {
            EXPECT_EQ(outcome->kind, SocketEvent::Read);
            EXPECT_EQ(outcome->data, c.read);
            continue;
        }
        ASSERT_EQ(outcome->kind, SocketEvent::Disconnect);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), Socket::ErrorDomain);
        EXPECT_EQ(outcome->error->code(), Socket::ReadMaxedOutError);
        EXPECT_TRUE(client.readToEnd());  // the connection is closed, not left waiting
        EXPECT_TRUE(delegate->eventsOf(server.get(), SocketEvent::Read).empty());
    }
}

TEST_F(SocketTest, PeersExchangeFramedMessagesBothWays) {
    auto listener = listen();
    auto client = makeSocket();
    ASSERT_TRUE(client->connectToHost(QStringLiteral("localhost"), listener->localPort(), 5s).ok());
    const auto connected = delegate->waitFor(SocketEvent::Connect, client.get());
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->data, "127.0.0.1");
    EXPECT_EQ(connected->length, listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    // Both ends must name the same port, which proves that this accepted connection is the one the
    // client opened.
    EXPECT_EQ(server->connectedPort(), client->localPort());

    // A plain read takes whatever has come; bytes that arrive with no read queued wait.
    client->writeData("hello|", 5s, 10);
    client->writeData({}, 5s, 11);  // skipped: no report
    client->writeData("world|", 5s, 12);
    // Once the last write is reported, both messages have been handed to the system before the
    // server queues its first read, so the reads start on bytes that came early.
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Write && e.tag == 12; }));
    // The delimited read must stop at the first "|" and leave "world|" untouched for the plain
    // read after it.
    server->readDataToData("|", Socket::NoTimeout, 1);
    server->readData(Socket::NoTimeout, 2);
    ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Read && e.tag == 2; }));
    server->writeData("reply|", 5s, 20);
    client->readDataToData("|", Socket::NoTimeout, 30);
    const auto reply = delegate->waitFor(SocketEvent::Read, client.get());
    ASSERT_TRUE(reply);

    const auto serverReads = delegate->eventsOf(server.get(), SocketEvent::Read);
    ASSERT_EQ(serverReads.size(), 2u);
    EXPECT_EQ(serverReads[0].data, "hello|");
    EXPECT_EQ(serverReads[1].data, "world|");
    EXPECT_EQ(reply->data, "reply|");
    std::vector<long> writeTags;
    for (const auto& event : delegate->eventsOf(client.get(), SocketEvent::Write))
        writeTags.push_back(event.tag);
    EXPECT_EQ(writeTags, (std::vector<long>{10, 12}));
}

// A connection with a read limit takes no more than that from the system
// while nothing reads it: the writer is held back, with its bytes counted as
// unwritten, and every byte arrives once reads take them.
TEST_F(SocketTest, AReadLimitHoldsTheWriterBack) {
    auto listener = listen();
    auto client = makeSocket();
    ASSERT_TRUE(client->connectToHost(QStringLiteral("localhost"), listener->localPort(), 5s).ok());
    ASSERT_TRUE(delegate->waitFor(SocketEvent::Connect, client.get()));
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    // Set before the client writes anything, so that the limit applies from the first byte.
    server->setReadBufferLimit(64 * 1024);

    const qint64 total = 32 * 1024 * 1024;
    client->writeData(QByteArray(total, 'x'), Socket::NoTimeout, 1);
    // What the system buffers on loopback is a few megabytes at most.
    ASSERT_TRUE(eventually([&] { return client->unwrittenBytes() > total / 2; }));

    qint64 received = 0;
    // One read is queued per round, and the next search starts behind the events seen so far. A
    // read event is thus neither counted twice nor skipped. At 64 KiB or less each, the total
    // takes at least 512 rounds.
    for (std::size_t from = 0; received < total;) {
        server->readData(Socket::NoTimeout, 2);
        const auto read = delegate->waitFor([&](const SocketEvent& e) { return e.kind == SocketEvent::Read && e.socket == server.get(); }, from);
        ASSERT_TRUE(read);
        EXPECT_LE(read->data.size(), 64 * 1024);
        received += read->data.size();
        from = delegate->events().size();
    }
    EXPECT_EQ(received, total);
    // The last bytes can be received before the client's side has updated its count, so zero is
    // awaited and not checked at once.
    EXPECT_TRUE(eventually([&] { return client->unwrittenBytes() == 0; }));
}

// Writes go straight out while nothing waits and through the socket thread
// otherwise (a large one the kernel cannot take at once): from several
// threads, each thread's writes arrive whole and in its order, each reported once.
TEST_F(SocketTest, WritesFromSeveralThreadsArriveWholeAndInOrder) {
    auto listener = listen();
    RawConnection peer = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);

    constexpr int Writers = 3;
    constexpr int PerWriter = 40;
    // Each piece describes itself as writer, index, body length and body: piece(1, 3) is
    // "1:3:8:bbbbbbbb". The receiver can so cut the stream without a delimiter, and a body mixed
    // with another writer's bytes shows up in its letters.
    const auto piece = [](int writer, int i) {
        // Every tenth is large, so that writes queue up behind it.
        const QByteArray body = i % 10 == 9 ? QByteArray(2 * 1024 * 1024, char('a' + writer)) : QByteArray(8, char('a' + writer));
        return QByteArray::number(writer) + ':' + QByteArray::number(i) + ':' + QByteArray::number(body.size()) + ':' + body;
    };
    qsizetype total = 0;
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < PerWriter; ++i)
            total += piece(w, i).size();
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            // The tag is unique as long as a writer has fewer than 1000 pieces: writer 2 sends its
            // piece 17 with tag 2017.
            for (int i = 0; i < PerWriter; ++i)
                server->writeData(piece(w, i), 30s, w * 1000 + i);
        });
    for (auto& writer : writers)
        writer.join();  // with the peer not reading yet, the large writes cannot go out at once
    const QByteArray received = peer.receive(total);
    ASSERT_EQ(received.size(), total);

    std::vector<int> next(Writers, 0);
    for (qsizetype at = 0; at < received.size();) {
        // The longest head, such as "2:39:2097152:", has 13 characters, so 40 bytes are enough to
        // hold it. After a short piece the window also covers the next head, which is why more
        // than four parts are allowed.
        const QList<QByteArray> head = received.mid(at, 40).split(':');
        ASSERT_GE(head.size(), 4) << "at " << at;
        const int writer = head[0].toInt();
        const int index = head[1].toInt();
        const qsizetype length = head[2].toLongLong();
        // Checked before the number is used as an index into `next`, since a torn stream could
        // yield any value.
        ASSERT_TRUE(writer >= 0 && writer < Writers) << "at " << at;
        EXPECT_EQ(index, next[writer]++) << "writer " << writer;
        // The 3 stands for the colons: for "1:3:8:" the body starts 1 + 1 + 1 + 3 = 6 bytes after
        // `at`.
        const qsizetype bodyAt = at + head[0].size() + head[1].size() + head[2].size() + 3;
        EXPECT_EQ(received.mid(bodyAt, length), QByteArray(length, char('a' + writer)));
        at = bodyAt + length;
    }
    // All reports are awaited before the record is copied below; the peer may hold the last byte
    // before its write has been reported.
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < PerWriter; ++i)
            ASSERT_TRUE(delegate->waitFor([&](const SocketEvent& e) {
                return e.kind == SocketEvent::Write && e.socket == server.get() && e.tag == w * 1000 + i;
            }));
    std::vector<long> tags;
    for (const auto& event : delegate->eventsOf(server.get(), SocketEvent::Write))
        tags.push_back(event.tag);
    // Sorting brings equal tags together, because adjacent_find compares neighbours only. Reports
    // of different writers may interleave in any order.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end()) << "a write reported twice";
    EXPECT_EQ(tags.size(), std::size_t(Writers * PerWriter));
}

// --- Time-outs -----------------------------------------------------------------------

TEST_F(SocketTest, ReadTimeOutClosesOnlyAReadThatIsStillWaiting) {
    auto listener = listen();
    RawConnection client = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);

    server->readData(5s, 1);
    client.send("in time");
    ASSERT_TRUE(delegate->waitFor(SocketEvent::Read, server.get()));
    // Twice the read's time-out: a timer that had outlived its read would fire here and close the
    // connection.
    timers->advance(10s);  // the completed read's timer is gone
    EXPECT_TRUE(server->isConnected());

    server->readData(5s, 2);
    ASSERT_TRUE(timerArmed());
    timers->advance(5s);
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, server.get());
    ASSERT_TRUE(closed);
    ASSERT_TRUE(closed->error);
    EXPECT_EQ(closed->error->domain(), Socket::ErrorDomain);
    EXPECT_EQ(closed->error->code(), Socket::ReadTimedOutError);
    EXPECT_TRUE(client.readToEnd());
    EXPECT_TRUE(server->isDisconnected());
}

// A peer that does not read: its small receive buffer fills and the write stalls.
class StalledWriteTest : public SocketTest {
protected:
    void SetUp() override {
        client = makeSocket();
        ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), peer.port()).ok());
        ASSERT_TRUE(delegate->waitFor(SocketEvent::Connect, client.get()));
        idlePeer = peer.accept();
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on a stalled connection with an armed timer.
        ASSERT_TRUE(idlePeer.isOpen());
        // 32 MiB is far more than the system buffers of both ends take while the peer does not
        // read, so the write stays unfinished and its timer stays armed.
        client->writeData(QByteArray(32 * 1024 * 1024, 'x'), 30s, 7);
        ASSERT_TRUE(timerArmed());
    }

    // The small receive buffer of 4096 is requested on the listener, which must exist before SetUp
    // connects to its port.
    RawListener peer{16, 4096};
    RawConnection idlePeer;
    SocketPtr client;
};

TEST_F(StalledWriteTest, WriteTimeOutClosesTheConnection) {
    EXPECT_GT(client->unwrittenBytes(), 0);
    timers->advance(30s);
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, client.get());
    ASSERT_TRUE(closed);
    ASSERT_TRUE(closed->error);
    EXPECT_EQ(closed->error->domain(), Socket::ErrorDomain);
    EXPECT_EQ(closed->error->code(), Socket::WriteTimedOutError);
    // Part of the data did reach the system, but a write that is cut off must not be reported as
    // done.
    EXPECT_TRUE(delegate->eventsOf(client.get(), SocketEvent::Write).empty());
    EXPECT_EQ(client->unwrittenBytes(), 0);  // dropped with the connection
    const auto questions = delegate->timeoutQuestions();
    // No extension was granted, so the delegate is asked once, answers zero, and the connection
    // closes.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].tag, 7);
    EXPECT_EQ(questions[0].elapsed, 30s);
    EXPECT_TRUE(idlePeer.readToEnd());
}

TEST_F(StalledWriteTest, GrantedExtraTimeKeepsTheWriteGoing) {
    delegate->grantWriteExtension(10s);
    timers->advance(30s);
    // The answer travels back to the socket thread, which arms the extension.
    ASSERT_TRUE(eventually([&] { return delegate->timeoutQuestions().size() == 1 && timers->pendingCount() > 0; }));
    EXPECT_TRUE(client->isConnected());

    timers->advance(10s);
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, client.get());
    ASSERT_TRUE(closed && closed->error);
    EXPECT_EQ(closed->error->code(), Socket::WriteTimedOutError);
    const auto questions = delegate->timeoutQuestions();
    ASSERT_EQ(questions.size(), 2u);
    // The elapsed time covers the whole write, 30 s plus the 10 s granted, and not just the
    // extension. The one extension is used up by then, so the second answer is zero and closes the
    // connection.
    EXPECT_EQ(questions[1].elapsed, 40s);
}

TEST_F(SocketTest, ConnectTimeOutEndsAnAttemptThatHangs) {
    // A full accept queue drops further connection requests, so the attempt hangs.
    RawListener full(0);
    // Takes the only place in the accept queue and has to stay open and unaccepted until the test
    // ends, or the next attempt would get through.
    RawConnection queued = RawConnection::connectTo(full.port());
    auto client = makeSocket();
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), full.port(), 9s).ok());
    ASSERT_TRUE(timerArmed());
    timers->advance(9s);
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, client.get());
    ASSERT_TRUE(closed && closed->error);
    EXPECT_EQ(closed->error->code(), Socket::ConnectTimedOutError);
    EXPECT_TRUE(delegate->eventsOf(client.get(), SocketEvent::Connect).empty());
}

// --- Listening -----------------------------------------------------------------------

TEST_F(SocketTest, SecondListenerOnTheSamePortFailsCleanly) {
    auto first = listen();
    auto second = makeSocket();
    const auto refused = second->acceptOnPort(first->localPort());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain(), PosixDomain);
    EXPECT_EQ(refused.error().code(), EADDRINUSE);
    // A refused listen must leave no trace: the socket counts as disconnected and has no port,
    // which is what lets it listen again at the end of the test.
    EXPECT_TRUE(second->isDisconnected());
    EXPECT_EQ(second->localPort(), 0);

    // Port 0 is free by definition, so this refusal can only come from the socket being in use
    // already.
    const auto again = first->acceptOnPort(0);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code(), Socket::BadParameterError);

    // The first listener is untouched, and the refused socket can listen elsewhere.
    RawConnection client = RawConnection::connectTo(first->localPort());
    EXPECT_TRUE(nextAccepted(first.get()));
    EXPECT_TRUE(second->acceptOnPort(0).ok());
}

TEST_F(SocketTest, ListenersBindTheLoopbackAddressUnlessTold) {
    // An error code marks a case that must be refused. The others must bind exactly the host
    // named, so an empty interface stays on loopback and does not open every address.
    const struct {
        QString interface;
        QString boundHost;
        std::optional<qint64> errorCode;
    } cases[] = {
        {QString(), QStringLiteral("127.0.0.1"), std::nullopt},
        {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), std::nullopt},
        {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), std::nullopt},
        {QStringLiteral("eth-nothing"), QString(), Socket::BadParameterError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interface.toStdString());
        auto socket = makeSocket();
        const auto listening = socket->acceptOnInterface(c.interface, 0);
        if (c.errorCode) {
            ASSERT_FALSE(listening.ok());
            EXPECT_EQ(listening.error().code(), *c.errorCode);
            continue;
        }
        ASSERT_TRUE(listening.ok());
        EXPECT_EQ(socket->localHost(), c.boundHost);
        EXPECT_NE(socket->localPort(), 0);
    }
    auto plain = listen();
    EXPECT_EQ(plain->localHost(), QStringLiteral("127.0.0.1"));
}

// --- Ends of connections ---------------------------------------------------------------

TEST_F(SocketTest, PeerCloseServesWhatArrivedThenReportsTheClose) {
    auto listener = listen();
    RawConnection client = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    // The bytes and the end of the stream may both have arrived before the first read is queued.
    // The finished line must still be served, and the close is reported only once the remaining
    // "half" cannot satisfy the second read.
    client.send("last\nhalf");
    client.close();
    server->readDataToData("\n", Socket::NoTimeout, 1);
    server->readDataToData("\n", Socket::NoTimeout, 2);  // "half" never completes

    const auto closed = delegate->waitFor(SocketEvent::Disconnect, server.get());
    ASSERT_TRUE(closed && closed->error);
    EXPECT_EQ(closed->error->domain(), Socket::ErrorDomain);
    EXPECT_EQ(closed->error->code(), Socket::ClosedError);
    const auto reads = delegate->eventsOf(server.get(), SocketEvent::Read);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].data, "last\n");
}

TEST_F(SocketTest, RefusedConnectionReportsThePosixError) {
    quint16 closedPort = 0;
    {
        // The listener picks a free port and gives it up at the end of this block, so nothing is
        // listening on it when the client tries to connect.
        RawListener gone;
        closedPort = gone.port();
    }
    auto client = makeSocket();
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), closedPort).ok());
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, client.get());
    ASSERT_TRUE(closed && closed->error);
    EXPECT_EQ(closed->error->domain(), PosixDomain);
    EXPECT_EQ(closed->error->code(), ECONNREFUSED);

    // A socket that is busy refuses a second attempt at once.
    auto listener = listen();
    // The same socket is used again after its failed attempt, so waiting for the disconnect report
    // above is needed: until then it could still count as busy.
    ASSERT_TRUE(client->connectToHost(QStringLiteral("127.0.0.1"), listener->localPort()).ok());
    const auto busy = client->connectToHost(QStringLiteral("127.0.0.1"), listener->localPort());
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code(), Socket::BadParameterError);
}

TEST_F(SocketTest, AskedDisconnectIsReportedWithoutErrorAfterTheCallReturns) {
    auto listener = listen();
    RawConnection client = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    server->readData(Socket::NoTimeout, 1);  // dropped with the connection

    // The block occupies the serial delegate queue, so the report cannot be delivered before it
    // ends. This makes both checks certain: the state changes at once, while the report comes
    // later.
    delegateQueue->sync([&] {
        server->disconnect();
        EXPECT_TRUE(server->isDisconnected());
        EXPECT_TRUE(delegate->eventsOf(server.get(), SocketEvent::Disconnect).empty());
    });
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, server.get());
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->error);
    EXPECT_TRUE(client.readToEnd());
    EXPECT_TRUE(delegate->eventsOf(server.get(), SocketEvent::Read).empty());
}

TEST_F(SocketTest, DisconnectAfterWritingDeliversEverythingFirst) {
    auto listener = listen();
    RawConnection client = RawConnection::connectTo(listener->localPort());
    SocketPtr server = nextAccepted(listener.get());
    ASSERT_TRUE(server);
    const QByteArray reply(1024 * 1024, 'r');
    server->writeData(reply, 30s, 5);
    server->disconnectAfterWriting();
    server->writeData("late", 30s, 6);  // refused: the socket is closing

    QByteArray received;
    // The stream ends only when the server closes, so this also proves that the close followed the
    // last byte of the reply and that "late" was not sent.
    ASSERT_TRUE(client.readToEnd(&received));
    EXPECT_EQ(received, reply);
    const auto closed = delegate->waitFor(SocketEvent::Disconnect, server.get());
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->error);
    const auto writes = delegate->eventsOf(server.get(), SocketEvent::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].tag, 5);
}

TEST_F(SocketTest, AcceptedConnectionThatNobodyKeepsIsClosed) {
    // This recorder drops the handle it is given, so nothing in the test keeps the accepted
    // connection alive, and the client must see its end.
    auto forgetful = std::make_shared<Recorder>(delegateQueue, false);
    auto listener = makeSocket(forgetful);
    ASSERT_TRUE(listener->acceptOnPort(0).ok());
    RawConnection client = RawConnection::connectTo(listener->localPort());
    const auto accepted = forgetful->waitFor(SocketEvent::Accept, listener.get());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->data, "127.0.0.1");
    EXPECT_TRUE(client.readToEnd());
}

// Runs work at once on the calling thread, so that reports reach the delegate
// inside the socket's own loops, on the socket thread.
class InPlaceQueue : public platform::Queue {
public:
    void async(Work work) override { runMarked(work); }
    // True only on a thread that is running work through runMarked at that moment, since this
    // queue has no thread of its own.
    bool isCurrent() const override { return heldByCallingThread(); }
    const platform::Clock& clock() const override { return *clock_; }
    // Two threads that hand over work run it side by side, so the queue promises no order between
    // them.
    bool isSerial() const override { return false; }
    QString label() const override { return QStringLiteral("in place"); }

protected:
    void schedule(Duration, Work) override { ADD_FAILURE() << "nothing is delayed on the delegate queue"; }

private:
    std::shared_ptr<platform::Clock> clock_ = platform::Clock::system();
};

// Holds the only handle of a socket and lets go of it at the first read.
class LetGoAtFirstRead : public SocketDelegate {
public:
    // Must be the only strong handle, otherwise the reset in the callback would not release the
    // socket and the test would prove nothing.
    SocketPtr held;
    testing_support::Event read;

    void socketDidReadData(Socket&, const QByteArray&, long) override {
        // The release comes before the signal, so whoever waits for the event finds the handle
        // already gone. At a second report the handle is empty and the reset does nothing.
        held.reset();
        read.set();
    }
};

TEST_F(SocketTest, ASocketReleasedByItsOwnReportLivesUntilTheReadingLoopEnds) {
    auto delegateInPlace = std::make_shared<LetGoAtFirstRead>();
    delegateInPlace->held = Socket::create(delegateInPlace, std::make_shared<InPlaceQueue>(), timers);
    // Watches the socket without keeping it alive, which a second shared handle would do.
    const std::weak_ptr<Socket> socket = delegateInPlace->held;
    // Valid only until the first read is reported. It must not be used once the peer has sent its
    // bytes, because the socket may be destroyed at any time from then on.
    Socket& client = *delegateInPlace->held;
    RawListener peer;
    ASSERT_TRUE(client.connectToHost(QStringLiteral("127.0.0.1"), peer.port()).ok());
    // Both reads are queued before the peer sends anything, so the second is still waiting in the
    // socket when the first report drops the handle.
    client.readDataToData("\n", Socket::NoTimeout, 1);
    client.readDataToData("\n", Socket::NoTimeout, 2);
    RawConnection connection = peer.accept();
    ASSERT_TRUE(connection.isOpen());

    // Both reads complete in one pass; the first report drops the last handle.
    connection.send("first\nsecond\n");
    ASSERT_TRUE(delegateInPlace->read.wait());
    // The peer sees the end only after the socket has closed its side, which makes this the point
    // from which the weak handle can be expected to have expired.
    EXPECT_TRUE(connection.readToEnd());  // closed once the loop is over
    EXPECT_TRUE(socket.expired());
}

} // namespace
