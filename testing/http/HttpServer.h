#pragma once

// A scriptable HTTP/1.1 stand-in server on loopback, for tests of every HTTP
// client of the system.
//
// Routes answer by method and path (the query is not part of the match; a later
// route for the same method and path replaces the earlier one); requests no route
// takes go to the fallback (404 unless set). A route answers with a
// scripted Reply, or with a handler that builds one from the request. Replies can
// be delayed, sent in pieces with pauses (slow bodies), chunked, cut off, never
// sent, or taken from a file with Range support. Request bodies are decoded
// (Content-Length or chunked; "Expect: 100-continue" is answered) and every request
// is captured (request line, header fields, raw head, decoded body) for assertions.
// A route's Intake decides how its request bodies are taken: written to a file
// instead of memory (for large uploads), handed to a function as they arrive,
// or cut off or stalled after a number of body bytes (for uploads that break or
// stop moving). A chooser can decide intake and answer from each request's head.
// Connections are kept alive unless a side asks to close.
//
// Each connection is served by a thread of its own with blocking sockets; handlers
// run on those threads. Every method may be called from any thread. Delays and
// pauses take real time (they are what clients' time-outs measure), and are cut
// short when the server stops.
//
// With TLS options the server speaks HTTPS only, optionally asking for a client
// certificate issued by a given authority.

#include "testing/Waiting.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class HttpServer {
public:
    using Milliseconds = std::chrono::milliseconds;
    using Field = QPair<QByteArray, QByteArray>;

    struct CapturedRequest {
        QByteArray method;
        QByteArray target;   // as sent: path and query
        QByteArray path;     // the target without its query
        QByteArray version;  // "HTTP/1.1"
        QList<Field> headers;
        QByteArray rawHead;  // request line and header lines as received, blank line included
        QByteArray body;     // decoded; at most bodyCaptureLimit() bytes are kept
        qint64 bodySize = 0; // the whole decoded body
        QByteArray bodySha256;  // of the whole decoded body (empty unless digests are on)
        bool chunked = false;
        bool complete = false;  // the whole body arrived
        int connection = 0;     // numbers the connections in the order they were accepted
        QByteArray clientCertificateSubject;  // TLS with client certificates: the peer's subject
        QString bodyFile;       // where the body went, when its route wrote it to a file

        // Values of the fields of that name joined with ", ", or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray reason;  // the standard phrase when empty
        QList<Field> headers;
        QByteArray body;
        // A body in pieces, each sent after its pause; replaces `body` when given.
        struct Piece {
            QByteArray bytes;
            Milliseconds pauseBefore{0};
        };
        std::vector<Piece> pieces;
        bool chunked = false;        // "Transfer-Encoding: chunked" instead of "Content-Length"
        Milliseconds delay{0};       // before the status line
        bool neverAnswer = false;    // read the request, then hold the connection silently until the client goes
        bool dropWithoutAnswer = false;  // close the connection instead of answering
        qint64 dropAfterBodyBytes = -1;  // close once this many body bytes are out (a file's too)
        bool closeConnection = false;    // "Connection: close" and close after the reply
        QString file;  // serve this file, with Range requests (206, 416) and HEAD
        qint64 fileOffset = 0;  // ...from this offset on, as if the file began there

        static Reply text(int status, const QByteArray& body = {});
        static Reply slowBody(const QList<QByteArray>& pieces, Milliseconds pause);
    };

    using Handler = std::function<Reply(const CapturedRequest&)>;

    // How a route takes request bodies, decided before the body is read. The
    // byte counts are of the decoded body.
    struct Intake {
        // The body is written to this file (replaced), and none of it is kept in
        // memory: CapturedRequest::body stays empty.
        QString bodyFile;
        // Close the connection, unanswered, once this many body bytes have been
        // read (the request is captured as incomplete).
        qint64 dropAfterBodyBytes = -1;
        // Stop reading once this many body bytes have been read, until
        // releaseStalls() or stop(); then read on as usual.
        qint64 stallAfterBodyBytes = -1;
        // The body goes to this function piece by piece, as it arrives, and is
        // neither kept nor written (the digest is still made when on). False
        // ends the connection unanswered, as a broken body does.
        std::function<bool(const char* data, qint64 length)> bodySink;
    };

    // A route chosen from a request's head, before its body is read: how its
    // body is taken and how it is answered.
    struct Choice {
        Intake intake;
        Handler handler;
    };
    using Chooser = std::function<Choice(const CapturedRequest& head)>;

    struct TlsOptions {
        QByteArray certificatePem;  // the server's certificate (and chain)
        QByteArray keyPem;
        // When set, a client certificate issued by this authority is required.
        QByteArray clientAuthorityPem;
    };

    HttpServer();
    explicit HttpServer(TlsOptions tls);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1, or another loopback address ("127.0.0.2" stands
    // for another host); port 0 picks a free port. False when the port is taken.
    bool listen(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"));
    // Stops accepting, cuts every connection and waits for their threads.
    void stop();
    quint16 port() const;
    // "http://<address>:<port>" (https with TLS) followed by the path.
    QString url(const QString& path = {}) const;

    void route(const QByteArray& method, const QByteArray& path, Reply reply);
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    void route(const QByteArray& method, const QByteArray& path, Intake intake, Handler handler);
    void setFallback(Handler handler);
    // Every reply, whichever route made it, goes through the filter before it
    // is sent (a stand-in made hostile changes how its answers go out).
    using ReplyFilter = std::function<Reply(const CapturedRequest& request, Reply reply)>;
    void setReplyFilter(ReplyFilter filter);
    // Requests that no route takes go to the chooser instead of the fallback.
    void setChooser(Chooser chooser);

    // Body capture: how many bytes of each body are kept (default 16 MB), and
    // whether bodies are digested (default on).
    void setBodyCaptureLimit(qint64 bytes);
    void setBodyDigests(bool on);

    std::vector<CapturedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until `count` requests have been captured, at most `timeout`.
    bool waitForRequests(std::size_t count, Milliseconds timeout = Patience) const;
    int connectionCount() const;
    // Whether that connection (CapturedRequest::connection) is still open: a
    // connection ends when either side closes it (a held answer, neverAnswer,
    // notices the client's close).
    bool connectionIsOpen(int connection) const;

    // Waits until `count` request bodies have stalled (since the server started).
    bool waitForStalls(std::size_t count, Milliseconds timeout = Patience) const;
    // Lets every stalled body go on.
    void releaseStalls();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace testing_support
