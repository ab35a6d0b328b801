#pragma once

// Asynchronous TCP sockets with queued, tagged reads and writes.
//
// One class serves both roles: a socket either listens (acceptOnPort) and hands
// each accepted connection to its delegate as a new Socket, or connects
// (connectToHost). The Qt sockets live on one socket thread of the process; the
// calls below may be made from any thread, and every report reaches the delegate
// on the delegate queue, in the order of the events, one at a time per listening
// socket and the connections it accepted (also on a concurrent queue).
//
// Reads are served in the order they were queued. A plain read completes with
// whatever bytes have arrived; a read to data completes with the bytes up to and
// including the first occurrence of the given bytes. Bytes that arrive while no
// read is queued wait for the next read. A read to data may be bounded: when
// its maximum length has arrived without the delimiter (or the delimiter ends
// past it), the connection closes with ReadMaxedOutError instead of holding on
// to more bytes. Writes go out in call order; a write of
// no bytes is skipped and reported to nobody.
//
// Time-outs (a negative duration means none) start when the read or write
// becomes the current one on a connected socket, and are measured on the timer
// queue, so tests drive them with a ManualQueue. A read that runs out of time
// closes the connection with ReadTimedOut. A write that runs out of time asks the
// delegate for more time; with none granted (the default) the connection closes
// with WriteTimedOut.
//
// A connection that ends is reported once, through socketDidDisconnect, after the
// call that asked for it has returned: with no error when disconnect() asked for
// it; with Closed when the peer closed, once the bytes it sent before have served
// the reads (also reads queued after the close) or a read cannot complete with
// them; otherwise with the time-out or the system's error ("NSPOSIXErrorDomain"
// with the errno where one is known).
// Queued reads and writes of a connection that ended are dropped. A socket that
// is disconnected may listen or connect again.
//
// Listeners bind the loopback address unless told otherwise: the services built
// on them are reached from this machine only.
//
// The delegate is held weakly. A socket whose last handle goes away closes
// silently: reports still on their way are dropped. A new connection is kept by
// the report that hands it over until that is delivered.

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

namespace platform {

class Queue;
class Socket;

class SocketDelegate {
public:
    using Timeout = std::chrono::milliseconds;

    virtual ~SocketDelegate() = default;

    // A listening socket accepted a connection. The new socket has the same
    // delegate and queues; it is closed when nobody keeps it.
    virtual void socketDidAcceptNewSocket(Socket& /*listener*/, std::shared_ptr<Socket> /*newSocket*/) {}
    virtual void socketDidConnectToHost(Socket& /*socket*/, const QString& /*host*/, quint16 /*port*/) {}
    virtual void socketDidReadData(Socket& /*socket*/, const QByteArray& /*data*/, long /*tag*/) {}
    // Bytes arrived for the current read without completing it; `length` is what
    // it holds so far.
    virtual void socketDidReadPartialData(Socket& /*socket*/, qint64 /*length*/, long /*tag*/) {}
    virtual void socketDidWriteData(Socket& /*socket*/, long /*tag*/) {}
    // A write ran out of time: answer the extra time to grant; zero or less closes
    // the connection.
    virtual Timeout socketShouldTimeoutWrite(Socket& /*socket*/, long /*tag*/, Timeout /*elapsed*/,
                                             qint64 /*bytesDone*/) {
        return Timeout::zero();
    }
    virtual void socketDidDisconnect(Socket& /*socket*/, const OptionalError& /*error*/) {}
};

class Socket : public std::enable_shared_from_this<Socket> {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout NoTimeout{-1};

    // Errors of the socket layer itself; system errors use "NSPOSIXErrorDomain".
    static inline const QString ErrorDomain = QStringLiteral("com.tessera.platform.socket");
    enum ErrorCode : qint64 {
        ClosedError = 1,          // the peer closed the connection
        ConnectTimedOutError = 2,
        ReadTimedOutError = 3,
        WriteTimedOutError = 4,
        BadParameterError = 5,    // a call that the socket's state or the arguments do not allow
        HostNotFoundError = 6,
        OtherError = 7,           // anything else, described in the user info
        ReadMaxedOutError = 8,    // a bounded read reached its maximum length
    };

    // `timerQueue` measures the time-outs; by default a shared queue of the
    // socket layer.
    static std::shared_ptr<Socket> create(std::weak_ptr<SocketDelegate> delegate,
                                          std::shared_ptr<Queue> delegateQueue,
                                          std::shared_ptr<Queue> timerQueue = nullptr);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Listens on the loopback address; port 0 lets the system choose (see localPort()).
    Expected<void> acceptOnPort(quint16 port);
    // Listens on the given address: "localhost" or an empty text for the loopback
    // address, "0.0.0.0" or "::" for every interface, or another address literal.
    Expected<void> acceptOnInterface(const QString& address, quint16 port);

    // Starts connecting; an error means the attempt was refused at once (the
    // socket is busy or the arguments are bad). The outcome arrives later as
    // socketDidConnectToHost or socketDidDisconnect.
    Expected<void> connectToHost(const QString& host, quint16 port, Timeout timeout = NoTimeout);

    void readData(Timeout timeout, long tag);
    void readDataToData(const QByteArray& data, Timeout timeout, long tag);
    // At most `maxLength` bytes, delimiter included; 0 for no limit.
    void readDataToData(const QByteArray& data, Timeout timeout, qsizetype maxLength, long tag);
    void writeData(const QByteArray& data, Timeout timeout, long tag);

    // The most unread bytes the connection holds (0, the default: no limit).
    // Once that many wait for reads it takes no more from the system until
    // reads take them, so that a peer that sends faster than it is read is held
    // back by the connection itself instead of filling memory. A read to data
    // whose delimiter lies further than this can then not complete: use plain
    // reads, or a larger limit.
    void setReadBufferLimit(qsizetype bytes);
    // Bytes given to writeData that the system has not taken yet (what a peer
    // that does not read leaves waiting). Any thread.
    qint64 unwrittenBytes() const;

    // Closes at once; queued reads and writes are dropped.
    void disconnect();
    // Stops reading and closes once the queued writes are done.
    void disconnectAfterWriting();

    bool isConnected() const;
    bool isDisconnected() const;  // neither listening, connecting nor connected
    // Whether the peer of a connection is gone (it closed or reset it, or the
    // connection ended), also before that is reported: the bytes it sent may
    // still wait for reads, or for room to be read into. Any thread.
    bool isPeerGone() const;
    // Of a listening or connected socket; empty / 0 otherwise.
    QString localHost() const;
    quint16 localPort() const;
    QString connectedHost() const;
    quint16 connectedPort() const;

private:
    struct Impl;
    explicit Socket(std::shared_ptr<Impl> impl);

    std::shared_ptr<Impl> impl_;
};

using SocketPtr = std::shared_ptr<Socket>;

} // namespace platform
