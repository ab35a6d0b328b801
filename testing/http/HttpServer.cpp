/*
 * Serves HTTP/1.1 over blocking sockets, plain or TLS, with one thread that accepts and one thread
 * per connection. On a connection, converse() reads a head, picks the route, takes in the body as
 * the route's intake says, records the request, runs the handler and the reply filter, and writes
 * the answer. Impl's mutex guards the routes, callbacks, records and connection list, and its one
 * condition variable wakes tests, pauses and stalled bodies alike. Callbacks run outside that
 * mutex. stop() shuts the sockets down to wake blocked threads and then joins them; the stopping
 * flag is not reset, so a stopped server does not serve again.
 */
#include "HttpServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <list>
#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// Bounds the search for one line's end, not the sum of a head's lines.
constexpr qsizetype MaxHeadSize = 64 * 1024;
// How much of a body is kept in memory; what goes beyond it is still read, counted and hashed.
constexpr qint64 DefaultCaptureLimit = 16 * 1024 * 1024;
// The largest step for body reads, file reads and TLS writes; it has to fit the int that OpenSSL's
// calls take.
constexpr size_t IoBlock = 256 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Repeated fields are joined: "a" and "b" under one name give "a, b". An absent field gives a null
// array, which head() and readBody() test for.
QByteArray fieldValue(const QList<HttpServer::Field>& fields, const QByteArray& name) {
    QByteArray joined;
    for (const auto& field : fields) {
        if (!sameName(field.first, name))
            continue;
        joined = joined.isNull() ? field.second : joined + ", " + field.second;
    }
    return joined;
}

// Interim, 204 and 304 answers have no body, so head() also adds no length for them.
bool bodyAllowed(int status) {
    return status >= 200 && status != 204 && status != 304;
}

// A blocking connection, plain or TLS.
class Channel {
public:
    // Takes over `ssl`, which is null for a plain connection, but not the descriptor.
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    // The descriptor stays open: the server closes it once it no longer lists it.
    ~Channel() {
        if (ssl_)
            SSL_free(ssl_);
    }

    // Whether the client has closed its end (or the connection broke); what
    // it still sends is left where it is. Plain connections only.
    bool peerClosed() const {
        // The raw socket would show TLS records, not the client's data, so a TLS client's going is
        // not noticed here; a reply held by neverAnswer then lasts until the server stops.
        if (ssl_)
            return false;
        char byte;
        // Peeking leaves the byte for the next read, and MSG_DONTWAIT keeps a silent client from
        // blocking the call. A count of 0 is an orderly close; EAGAIN means open but quiet.
        const ssize_t count = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    // Bytes read (> 0), or 0 at the end or on failure.
    ssize_t readSome(char* buffer, size_t capacity) {
        if (ssl_) {
            const int count = SSL_read(ssl_, buffer, int(capacity));
            return count > 0 ? count : 0;
        }
        ssize_t count;
        do {
            count = ::recv(fd_, buffer, capacity, 0);
        } while (count < 0 && errno == EINTR);
        return count > 0 ? count : 0;
    }

    // Loops because one send() may take only part of the data. With length 0 it succeeds without
    // touching the socket.
    bool writeAll(const char* data, size_t length) {
        while (length > 0) {
            ssize_t count;
            if (ssl_) {
                count = SSL_write(ssl_, data, int(std::min(length, IoBlock)));
            } else {
                do {
                    // A client that has gone makes this fail instead of raising SIGPIPE. SSL_write
                    // takes no such flag, which is why the server's constructor ignores the
                    // signal.
                    count = ::send(fd_, data, length, MSG_NOSIGNAL);
                } while (count < 0 && errno == EINTR);
            }
            if (count <= 0)
                return false;
            data += count;
            length -= size_t(count);
        }
        return true;
    }
    bool writeAll(const QByteArray& bytes) { return writeAll(bytes.constData(), size_t(bytes.size())); }

    SSL* ssl() const { return ssl_; }

private:
    int fd_;
    SSL* ssl_;
};

// Buffered reading of heads and bodies from a channel.
class Reader {
public:
    explicit Reader(Channel& channel) : channel_(channel) {}

    // A line without its CR LF; none at the end of the stream or past `limit`.
    std::optional<QByteArray> readLine(qsizetype limit = MaxHeadSize) {
        while (true) {
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end >= 0) {
                QByteArray line = buffer_.left(end);
                buffer_.remove(0, end + 2);
                return line;
            }
            // The limit is tested before more is read, so the buffer can pass it by up to one
            // fill.
            if (buffer_.size() > limit || !fill())
                return std::nullopt;
        }
    }

    // Hands exactly `count` bytes to `sink`; false when the stream ends first.
    bool read(qint64 count, const std::function<void(const char*, qint64)>& sink) {
        // fill() may have read past the head, so buffered bytes go first: of a 10-byte body with 4
        // buffered, the sink gets 4 and then 6 from the channel.
        const qint64 buffered = std::min<qint64>(count, buffer_.size());
        if (buffered > 0) {
            sink(buffer_.constData(), buffered);
            buffer_.remove(0, buffered);
            count -= buffered;
        }
        // One block per connection, made on first use: a chunked body calls
        // this once per chunk.
        if (count > 0 && block_.empty())
            block_.resize(IoBlock);
        while (count > 0) {
            // Never asks for more than is left, so the bytes of a following request stay in the
            // socket.
            const ssize_t got = channel_.readSome(block_.data(), size_t(std::min<qint64>(count, qint64(IoBlock))));
            if (got <= 0)
                return false;
            sink(block_.data(), got);
            count -= got;
        }
        return true;
    }

private:
    bool fill() {
        char block[16 * 1024];
        const ssize_t got = channel_.readSome(block, sizeof block);
        if (got <= 0)
            return false;
        buffer_.append(block, got);
        return true;
    }

    Channel& channel_;
    // Bytes received but not yet used. They can include the start of the next request, so one
    // Reader must serve a connection for its whole life.
    QByteArray buffer_;
    std::vector<char> block_;
};

// The byte range of a "Range: bytes=..." field within a file of `size` bytes:
// none for a field we do not serve partially (absent, several ranges, another
// unit), an empty range for one that cannot be satisfied.
struct ByteRange {
    // The defaults, 0 to -1, already form a range that cannot be satisfied.
    qint64 first = 0;
    qint64 last = -1;
    bool satisfiable() const { return last >= first; }
};

// With size 100, "bytes=-30" gives 70 to 99, "bytes=90-200" is cut to 90 to 99, and "bytes=100-"
// cannot be satisfied. "bytes=-" names neither end and counts as no range.
std::optional<ByteRange> parseRange(const QByteArray& field, qint64 size) {
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = pattern.match(QString::fromLatin1(field.trimmed()));
    if (!match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(2) == 0))
        return std::nullopt;
    ByteRange range;
    if (match.capturedLength(1) == 0) {  // the last n bytes
        const qint64 suffix = match.captured(2).toLongLong();
        range.first = std::max<qint64>(0, size - suffix);
        // "bytes=-0" asks for no bytes, so it is made unsatisfiable.
        range.last = suffix > 0 ? size - 1 : -1;
    } else {
        range.first = match.captured(1).toLongLong();
        range.last = match.capturedLength(2) ? std::min(match.captured(2).toLongLong(), size - 1) : size - 1;
        if (range.first >= size)
            range.last = -1;
    }
    return range;
}

} // namespace

QByteArray HttpServer::CapturedRequest::header(const QByteArray& name) const {
    return fieldValue(headers, name);
}

HttpServer::Reply HttpServer::Reply::text(int status, const QByteArray& body) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The first piece goes out at once and the pause precedes each later one: three pieces with 100 ms
// between them take about 200 ms.
HttpServer::Reply HttpServer::Reply::slowBody(const QList<QByteArray>& pieces, Milliseconds pause) {
    Reply reply;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        reply.pieces.push_back({pieces[i], i == 0 ? Milliseconds(0) : pause});
    return reply;
}

// Owned jointly by the HttpServer and its threads, so a thread that is still finishing has valid
// state to work on.
struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
    struct Route {
        QByteArray method;
        QByteArray path;
        Handler handler;
        Intake intake;
    };
    // An entry outlives its connection, because stop() still has to join the thread. The number is
    // not reused, while the system reuses descriptors.
    struct Connection {
        int number = 0;
        int fd = -1;  // -1 once closed, so that stop() never touches a reused descriptor
        std::thread thread;
    };

    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    quint16 port = 0;
    QString address = QStringLiteral("127.0.0.1");
    std::thread acceptThread;
    // Atomic because the accept and conversation loops read it without the mutex.
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    // Shared by waiters for requests, stalls, releases and the stop. Each tests its own condition,
    // so every change has to notify all of them.
    mutable std::condition_variable changed;
    std::vector<Route> routes;
    Handler fallback;
    Chooser chooser;
    ReplyFilter replyFilter;
    std::vector<CapturedRequest> captured;
    std::list<Connection> connections;
    int connectionCounter = 0;
    qint64 captureLimit = DefaultCaptureLimit;
    bool digests = true;
    std::size_t stalls = 0;
    int releases = 0;  // counts releaseStalls()

    ~Impl() {
        if (tls)
            SSL_CTX_free(tls);
    }

    // Waits `duration` unless the server stops first; false when it stopped.
    bool pause(Milliseconds duration) {
        // wait_for() returns the predicate's value, true when stopping, hence the negation. stop()
        // sets the flag and then notifies under this mutex, so a waiter cannot miss it.
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [this] { return stopping.load(); });
    }

    // Looks for an exact route first, then asks the chooser, then the fallback, and ends with 404.
    // The route is returned by value, so a test may add routes while the request is served.
    Route routeFor(const CapturedRequest& head) {
        const QByteArray& method = head.method;
        const QByteArray& path = head.path;
        Chooser choose;
        {
            std::lock_guard lock(mutex);
            // Searched from the back, so a route added later replaces an earlier one for the same
            // method and path.
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (it->method == method && it->path == path)
                    return *it;
            }
            choose = chooser;
        }
        if (choose) {
            // Called unlocked, so the chooser may use the server's own methods. It sees the head
            // only, as the body has not been read yet.
            Choice choice = choose(head);
            return {method, path, std::move(choice.handler), std::move(choice.intake)};
        }
        std::lock_guard lock(mutex);
        if (fallback)
            return {method, path, fallback, {}};
        return {method, path, [](const CapturedRequest&) { return Reply::text(404, "not found"); }, {}};
    }

    // Holds a request body until releaseStalls() or stop(); false when stopped.
    bool stall() {
        std::unique_lock lock(mutex);
        ++stalls;
        changed.notify_all();
        // Only a release after this point counts; earlier ones are not saved up. Entering with 1
        // release, the wait ends at 2. One release frees every body stalled at that moment.
        const int released = releases;
        changed.wait(lock, [&] { return stopping.load() || releases != released; });
        return !stopping;
    }

    // Runs before the handler, so a test woken by waitForRequests() may be ahead of the reply.
    // Bodies that broke off are recorded too.
    void record(const CapturedRequest& request) {
        std::lock_guard lock(mutex);
        captured.push_back(request);
        changed.notify_all();
    }

    void acceptLoop() {
        while (!stopping) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // A signal, or a client that gave up before being accepted, is no reason to end.
                // Other errors end the loop, among them the one that follows stop()'s shutdown of
                // the listening socket.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            // Without this, small pieces could be held back and merged, and the pauses between
            // them would not show at the client.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard lock(mutex);
            // Tested again under the mutex: stop() sets the flag before it walks the list under
            // the same mutex, so a connection is either listed in time to be shut down or closed
            // here.
            if (stopping) {
                ::close(fd);
                return;
            }
            const int number = ++connectionCounter;
            connections.push_back({number, fd, {}});
            // Started with the mutex held. serve() needs the mutex to finish, so the thread handle
            // is in its entry before the thread can end.
            connections.back().thread = std::thread([self = shared_from_this(), fd, number] { self->serve(fd, number); });
        }
    }

    void serve(int fd, int number) {
        {
            SSL* ssl = nullptr;
            if (tls) {
                ssl = SSL_new(tls);
                SSL_set_fd(ssl, fd);
            }
            // Lives in the inner block so that the SSL object is freed before the descriptor under
            // it is closed.
            Channel channel(fd, ssl);
            // The handshake runs on the connection's own thread, so a slow client does not hold up
            // accepting others.
            if (!ssl || SSL_accept(ssl) == 1)
                converse(channel, number);
            ERR_clear_error();
        }
        std::lock_guard lock(mutex);
        // Marking and closing share one lock, so stop() sees either an open descriptor or -1.
        for (auto& connection : connections) {
            if (connection.number == number)
                connection.fd = -1;
        }
        ::close(fd);
    }

    // Handles requests one after another on a kept-alive connection. Returning is how each failure
    // or wish to close ends it; serve() does the closing.
    void converse(Channel& channel, int number) {
        Reader reader(channel);
        while (!stopping) {
            CapturedRequest request;
            request.connection = number;
            if (!readHead(reader, request))
                return;
            // The client may hold its body back until this arrives, so it has to go out before
            // readBody().
            if (sameName(request.header("Expect"), "100-continue") && !channel.writeAll(QByteArray("HTTP/1.1 100 Continue\r\n\r\n")))
                return;
            captureClientCertificate(channel, request);
            // Chosen from the head alone, since the route's intake decides where the body goes.
            const Route route = routeFor(request);
            const bool bodyComplete = readBody(reader, request, route.intake);
            record(request);
            // A body that broke off is on record with `complete` false, but reaches no handler and
            // gets no answer.
            if (!bodyComplete)
                return;
            Reply reply = route.handler(request);
            ReplyFilter filter;
            {
                std::lock_guard lock(mutex);
                // Copied and then called unlocked, so a filter may use the server and a test may
                // replace it meanwhile.
                filter = replyFilter;
            }
            if (filter)
                reply = filter(request, std::move(reply));
            if (!answer(channel, request, reply))
                return;
            if (sameName(request.header("Connection"), "close"))
                return;
        }
    }

    // SSL_get1_peer_certificate returns a reference of our own, which must be freed. The server
    // asks for a certificate only when it was given a client authority; otherwise the subject
    // stays empty.
    static void captureClientCertificate(Channel& channel, CapturedRequest& request) {
        if (!channel.ssl())
            return;
        X509* peer = SSL_get1_peer_certificate(channel.ssl());
        if (!peer)
            return;
        char subject[512] = {};
        X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
        request.clientCertificateSubject = subject;
        X509_free(peer);
    }

    static bool readHead(Reader& reader, CapturedRequest& request) {
        std::optional<QByteArray> line = reader.readLine();
        while (line && line->isEmpty())  // tolerate blank lines between requests
            line = reader.readLine();
        if (!line)
            return false;
        request.rawHead = *line + "\r\n";
        const QList<QByteArray> parts = line->split(' ');
        // A request line without exactly three parts ends the connection with no answer and no
        // record.
        if (parts.size() != 3)
            return false;
        request.method = parts[0];
        request.target = parts[1];
        request.version = parts[2];
        // "/a?b=1" gives the path "/a", which routes are matched on; `target` keeps the query.
        const qsizetype query = request.target.indexOf('?');
        request.path = query < 0 ? request.target : request.target.left(query);
        while (true) {
            line = reader.readLine();
            if (!line)
                return false;
            request.rawHead += *line + "\r\n";
            if (line->isEmpty())
                return true;
            const qsizetype colon = line->indexOf(':');
            // A line with no colon, or with nothing before it, is left out of the fields but stays
            // in rawHead.
            if (colon > 0)
                request.headers.append({line->left(colon).trimmed(), line->mid(colon + 1).trimmed()});
        }
    }

    // Reads the body the head announces, as the route's intake says; false when
    // the connection ended first or is to be dropped.
    bool readBody(Reader& reader, CapturedRequest& request, const Intake& intake) {
        qint64 limit;
        bool digest;
        {
            // Copied once, so a change made by a test takes effect with the next body, not in the
            // middle of this one.
            std::lock_guard lock(mutex);
            limit = captureLimit;
            digest = digests;
        }
        QFile file(intake.bodyFile);
        if (!intake.bodyFile.isEmpty()) {
            // Opened before the first byte, so an empty body still leaves an empty file and no
            // older content survives.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            request.bodyFile = intake.bodyFile;
        }
        bool written = true;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A sink function goes before a file, and a file before memory. Once a write fails nothing
        // more is written, yet the rest is still read, hashed and counted, and the body ends as
        // incomplete.
        auto sink = [&](const char* data, qint64 length) {
            if (intake.bodySink)
                written = written && intake.bodySink(data, length);
            else if (file.isOpen())
                written = written && file.write(data, length) == length;
            else if (request.body.size() < limit)
                request.body.append(data, qsizetype(std::min(length, limit - request.body.size())));
            if (digest)
                hash.addData(QByteArrayView(data, length));
            request.bodySize += length;
        };
        // Takes the next `count` body bytes, stopping where the intake says.
        bool stalled = false;
        // Called once for a plain body and once per chunk, so both limits are measured against the
        // running bodySize.
        auto take = [&](qint64 count) {
            const qint64 stallAt = stalled ? -1 : intake.stallAfterBodyBytes;
            if (stallAt >= 0 && request.bodySize + count > stallAt) {
                // With a stall after 10 bytes, 8 already read and 5 to come, this reads 2, waits,
                // then reads 3. A body of exactly 10 bytes does not stall, and the flag keeps it
                // to one stall per body.
                const qint64 before = stallAt - request.bodySize;
                stalled = true;
                return reader.read(before, sink) && stall() && reader.read(count - before, sink);
            }
            const qint64 dropAt = intake.dropAfterBodyBytes;
            if (dropAt >= 0 && request.bodySize + count > dropAt) {
                // Reads up to the limit so that the record holds those bytes; returning false then
                // closes the connection unanswered.
                reader.read(dropAt - request.bodySize, sink);
                return false;
            }
            return reader.read(count, sink);
        };
        bool complete = true;
        // Chunked encoding takes precedence over a length. With neither field there is no body and
        // the request is complete as it stands.
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            request.chunked = true;
            complete = readChunked(reader, take);
        } else if (const QByteArray length = request.header("Content-Length"); !length.isNull()) {
            complete = take(length.trimmed().toLongLong());
        }
        // Flushed before the handler runs, so a handler that reads the file finds every byte; a
        // buffered write error also shows up here.
        complete = complete && written && (!file.isOpen() || file.flush());
        request.complete = complete;
        // For a body that broke off, the digest covers the bytes that arrived.
        if (digest)
            request.bodySha256 = hash.result().toHex();
        return complete;
    }

    static bool readChunked(Reader& reader, const std::function<bool(qint64)>& take) {
        while (true) {
            const std::optional<QByteArray> sizeLine = reader.readLine();
            if (!sizeLine)
                return false;
            bool ok = false;
            // Sizes are hexadecimal and may carry an extension: "1a;x=y" announces 26 bytes.
            const qint64 size = sizeLine->split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return false;
            if (size == 0) {
                // Trailers are read and dropped, since otherwise they would be taken for the next
                // request line.
                while (true) {  // trailer fields up to the blank line
                    const std::optional<QByteArray> trailer = reader.readLine();
                    if (!trailer)
                        return false;
                    if (trailer->isEmpty())
                        return true;
                }
            }
            if (!take(size))
                return false;
            // An empty line has to follow the chunk's data; anything else means that data and
            // sizes are out of step.
            const std::optional<QByteArray> end = reader.readLine();
            if (!end || !end->isEmpty())
                return false;
        }
    }

    // Sends the reply; false when the connection is to be closed.
    bool answer(Channel& channel, const CapturedRequest& request, const Reply& reply) {
        // Tries the ways to answer in a fixed order: delay, silence, drop, file, then pieces or
        // body. A stop during a pause gives up the connection.
        if (reply.delay.count() > 0 && !pause(reply.delay))
            return false;
        if (reply.neverAnswer) {
            // Held until the server stops or the client goes.
            std::unique_lock lock(mutex);
            // Polls every 20 ms, because a client that hangs up does not signal the condition
            // variable.
            while (!changed.wait_for(lock, Milliseconds(20), [this] { return stopping.load(); }))
                if (channel.peerClosed())
                    break;
            return false;
        }
        if (reply.dropWithoutAnswer)
            return false;
        if (!reply.file.isEmpty())
            return serveFile(channel, request, reply);

        // Pieces take the place of `body`, which is sent as a single piece when there are none.
        std::vector<Reply::Piece> pieces = reply.pieces;
        if (pieces.empty() && !reply.body.isEmpty())
            pieces.push_back({reply.body, Milliseconds(0)});
        // The length announced covers every piece, even when dropAfterBodyBytes will cut the body,
        // so the client can tell that bytes are missing.
        qint64 total = 0;
        for (const auto& piece : pieces)
            total += piece.bytes.size();
        // HEAD gets the same fields as GET would, length included, and no body.
        const bool withBody = bodyAllowed(reply.status) && request.method != "HEAD";
        if (!channel.writeAll(head(reply, reply.status, reply.headers, reply.chunked ? -1 : total)))
            return false;
        if (!withBody)
            return !reply.closeConnection;
        qint64 sent = 0;
        for (const auto& piece : pieces) {
            if (piece.pauseBefore.count() > 0 && !pause(piece.pauseBefore))
                return false;
            QByteArray bytes = piece.bytes;
            // With a drop after 5 bytes and pieces of 3 and 4, the client gets 3, then 2, then the
            // close. In a chunked reply the cut chunk is well formed but the closing zero chunk is
            // missing.
            const bool cut = reply.dropAfterBodyBytes >= 0 && sent + bytes.size() >= reply.dropAfterBodyBytes;
            if (cut)
                bytes.truncate(reply.dropAfterBodyBytes - sent);
            // An empty piece must not be written as a chunk: its size line "0" would end the body
            // early.
            if (!bytes.isEmpty() && !channel.writeAll(reply.chunked ? chunk(bytes) : bytes))
                return false;
            sent += bytes.size();
            if (cut)
                return false;
        }
        if (reply.chunked && !channel.writeAll(QByteArray("0\r\n\r\n")))
            return false;
        return !reply.closeConnection;
    }

    static QByteArray chunk(const QByteArray& bytes) {
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    }

    // A negative length stands for chunked.
    static QByteArray head(const Reply& reply, int status, const QList<Field>& fields, qint64 length) {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                          (reply.reason.isEmpty() ? reasonPhrase(status) : reply.reason) + "\r\n";
        for (const auto& field : fields)
            text += field.first + ": " + field.second + "\r\n";
        // A reply that sets its own length or encoding keeps it as given, whether or not it fits
        // the body; nothing is added beside it.
        const bool framed = !fieldValue(fields, "Content-Length").isNull() || !fieldValue(fields, "Transfer-Encoding").isNull();
        if (!framed && bodyAllowed(status)) {
            if (length < 0)
                text += "Transfer-Encoding: chunked\r\n";
            else
                text += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        if (reply.closeConnection)
            text += "Connection: close\r\n";
        return text + "\r\n";
    }

    // Serves the file as if it began at fileOffset. For a 100-byte file with offset 20 the size is
    // 80, and "bytes=10-19" seeks to 30 and is reported as "bytes 10-19/80". The status comes from
    // here, not from the reply.
    bool serveFile(Channel& channel, const CapturedRequest& request, const Reply& reply) {
        QFile file(reply.file);
        if (!file.open(QIODevice::ReadOnly))
            return channel.writeAll(head(reply, 404, reply.headers, 0)) && !reply.closeConnection;
        // An offset beyond the end leaves an empty file rather than a negative size.
        const qint64 offset = std::clamp<qint64>(reply.fileOffset, 0, file.size());
        const qint64 size = file.size() - offset;
        QList<Field> fields = reply.headers;
        fields.append(Field("Accept-Ranges", "bytes"));
        int status = 200;
        qint64 first = 0;
        qint64 length = size;
        if (const auto range = parseRange(request.header("Range"), size)) {
            if (!range->satisfiable()) {
                fields.append(Field("Content-Range", "bytes */" + QByteArray::number(size)));
                return channel.writeAll(head(reply, 416, fields, 0)) && !reply.closeConnection;
            }
            status = 206;
            first = range->first;
            length = range->last - range->first + 1;
            fields.append(Field("Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                                     QByteArray::number(range->last) + '/' + QByteArray::number(size)));
        }
        if (!channel.writeAll(head(reply, status, fields, length)))
            return false;
        if (request.method == "HEAD")
            return !reply.closeConnection;
        file.seek(offset + first);
        qint64 allowed = reply.dropAfterBodyBytes >= 0 ? std::min(length, reply.dropAfterBodyBytes) : length;
        const bool cut = allowed < length;
        while (allowed > 0) {
            // The head has already promised a length, so if the file turns out shorter, closing
            // the connection is how the client learns of it.
            const QByteArray block = file.read(std::min<qint64>(allowed, qint64(IoBlock)));
            if (block.isEmpty() || !channel.writeAll(block))
                return false;
            allowed -= block.size();
        }
        // After a cut the connection must close, since a client would take any later bytes for the
        // rest of this body.
        return !cut && !reply.closeConnection;
    }
};

HttpServer::HttpServer() : impl_(std::make_shared<Impl>()) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
}

HttpServer::HttpServer(TlsOptions tls) : HttpServer() {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certificates = BIO_new_mem_buf(tls.certificatePem.constData(), int(tls.certificatePem.size()));
    // The first certificate is the server's own; those after it are sent along as its chain.
    // SSL_CTX_use_certificate takes its own reference, so the leaf is freed here, whereas
    // SSL_CTX_add_extra_chain_cert takes over the extras, which must not be.
    if (X509* leaf = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr)) {
        SSL_CTX_use_certificate(context, leaf);
        X509_free(leaf);
        while (X509* extra = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr))
            SSL_CTX_add_extra_chain_cert(context, extra);
    }
    BIO_free(certificates);
    BIO* key = BIO_new_mem_buf(tls.keyPem.constData(), int(tls.keyPem.size()));
    if (EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr)) {
        SSL_CTX_use_PrivateKey(context, privateKey);
        EVP_PKEY_free(privateKey);
    }
    BIO_free(key);
    if (!tls.clientAuthorityPem.isEmpty()) {
        BIO* authority = BIO_new_mem_buf(tls.clientAuthorityPem.constData(), int(tls.clientAuthorityPem.size()));
        if (X509* ca = PEM_read_bio_X509(authority, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context), ca);
            // The store is what client certificates are checked against; this list only tells
            // clients which authority is wanted.
            SSL_CTX_add_client_CA(context, ca);
            X509_free(ca);
        }
        BIO_free(authority);
        // A client without a certificate, or with one that does not verify, fails the handshake
        // and so reaches no handler.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    // The loop over the chain ends on a failed read, which leaves an error queued on this thread.
    ERR_clear_error();
    impl_->tls = context;
}

HttpServer::~HttpServer() {
    stop();
}

// Takes a numeric IPv4 address; a name such as "localhost" returns false. Call it once per server:
// assigning a second thread over a running accept thread ends the process.
bool HttpServer::listen(quint16 port, const QString& host) {
    sockaddr_in address{};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Lets a port be bound again while old connections on it are still winding down.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname() is what tells the port the system picked when 0 was asked for.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    // Set before the accept thread starts, as that thread reads the descriptor without the mutex.
    impl_->listenFd = fd;
    impl_->port = ntohs(address.sin_port);
    impl_->address = host;
    impl_->acceptThread = std::thread([impl = impl_] { impl->acceptLoop(); });
    return true;
}

// Only the first call does the work; later ones return at once. It must not be called from a
// handler, whose thread would then wait for itself.
void HttpServer::stop() {
    if (impl_->stopping.exchange(true))
        return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->changed.notify_all();
        for (auto& connection : impl_->connections) {
            // Shutdown wakes a thread blocked on the socket but leaves the descriptor open, since
            // serve() closes it.
            if (connection.fd >= 0)
                ::shutdown(connection.fd, SHUT_RDWR);
        }
    }
    if (impl_->listenFd >= 0)
        ::shutdown(impl_->listenFd, SHUT_RDWR);
    // The accept thread is joined before its descriptor is closed, so it cannot accept on a number
    // that has been given out again. After this no connection is added.
    if (impl_->acceptThread.joinable())
        impl_->acceptThread.join();
    if (impl_->listenFd >= 0)
        ::close(impl_->listenFd);
    // Moved out and joined without the mutex, because each serve() needs that mutex to finish.
    std::list<Impl::Connection> connections;
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    for (auto& connection : connections)
        connection.thread.join();
}

quint16 HttpServer::port() const {
    return impl_->port;
}

QString HttpServer::url(const QString& path) const {
    // The path is put in last, so a "%1" inside it is left as it is.
    return QStringLiteral("%1://%2:%3%4")
        .arg(impl_->tls ? QStringLiteral("https") : QStringLiteral("http"), impl_->address)
        .arg(impl_->port)
        .arg(path);
}

void HttpServer::route(const QByteArray& method, const QByteArray& path, Reply reply) {
    // Each request gets a copy of the one reply.
    route(method, path, [reply](const CapturedRequest&) { return reply; });
}

void HttpServer::route(const QByteArray& method, const QByteArray& path, Handler handler) {
    route(method, path, Intake(), std::move(handler));
}

void HttpServer::route(const QByteArray& method, const QByteArray& path, Intake intake, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back({method, path, std::move(handler), std::move(intake)});
}

void HttpServer::setChooser(Chooser chooser) {
    std::lock_guard lock(impl_->mutex);
    impl_->chooser = std::move(chooser);
}

void HttpServer::setFallback(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void HttpServer::setReplyFilter(ReplyFilter filter) {
    std::lock_guard lock(impl_->mutex);
    impl_->replyFilter = std::move(filter);
}

void HttpServer::setBodyCaptureLimit(qint64 bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->captureLimit = bytes;
}

void HttpServer::setBodyDigests(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->digests = on;
}

std::vector<HttpServer::CapturedRequest> HttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->captured;
}

std::size_t HttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->captured.size();
}

// Counts all requests since the start, not those since the call; it returns at once if enough have
// already come.
bool HttpServer::waitForRequests(std::size_t count, Milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->captured.size() >= count; });
}

bool HttpServer::connectionIsOpen(int connection) const {
    std::lock_guard lock(impl_->mutex);
    return std::any_of(impl_->connections.cbegin(), impl_->connections.cend(),
                       [connection](const Impl::Connection& each) { return each.number == connection && each.fd >= 0; });
}

// All connections accepted so far, closed ones included.
int HttpServer::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connectionCounter;
}

// Stalls are totalled and a release does not lower the number, so waiting for a second stall takes
// a count of 2.
bool HttpServer::waitForStalls(std::size_t count, Milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->stalls >= count; });
}

void HttpServer::releaseStalls() {
    std::lock_guard lock(impl_->mutex);
    ++impl_->releases;
    impl_->changed.notify_all();
}

} // namespace testing_support
