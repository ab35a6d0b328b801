#pragma once

// Channel 3: the link to the local diagnostics agent, a separate program on
// this machine. startWithBlock searches (0.1 s later, on the calling thread's
// queue) for the service type "_PX<serial number>._tcp." in "local.", resolves
// the first service found and connects a TCP socket to "localhost" at its
// port, address by address. Messages are keyed-archived dictionaries, one per
// write; inbound data is split at the delimiter when one is set, otherwise
// every read is one message. Decoded dictionaries go to the listener given to
// listenWithBlock, on the socket's queue (a global queue); when the socket is
// missing or drops, the listener gets error 9001.
//
// Only a peer of this machine that runs as this user is accepted, and nothing
// is written before it has passed that check: what is sent while the socket
// connects goes out once the peer is accepted, and is dropped with the
// connection when it is refused or lost. Only plain value classes are decoded.

#include "app/channels/TSCommunicationChannel.h"

#include "platform/DiscoverableService.h"
#include "platform/LoopbackPeer.h"
#include "platform/Mutex.h"
#include "platform/ServiceBrowser.h"
#include "platform/Socket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Queue;
}

namespace tessera {

class TSPlexaXPCChannel : public TSCommunicationChannel,
                          public platform::ServiceBrowserDelegate,
                          public platform::DiscoverableServiceDelegate,
                          public platform::SocketDelegate {
public:
    static constexpr qint64 SocketNotOpenedErrorCode = 9001;
    static inline const QString PosixErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
    static constexpr std::chrono::milliseconds SearchDelay{100};
    static constexpr std::chrono::milliseconds ResolveTimeout{5000};
    static constexpr std::chrono::milliseconds WriteTimeout{10000};
    static constexpr long Tag = 1;

    // Where the channel's work runs; empty members take the process's own.
    struct Environment {
        std::shared_ptr<platform::Queue> searchQueue;  // the calling thread's queue, else the main queue
        std::shared_ptr<platform::Queue> socketQueue;  // the global queue
        std::shared_ptr<platform::Queue> timerQueue;   // the socket layer's
        platform::ServiceBrowser::Duration browsePollInterval = platform::ServiceBrowser::DefaultPollInterval;
        // Lines for the system log (standard error when empty).
        std::function<void(const QString&)> systemLog;
        // Whether the connected peer may hear the channel (empty: it must be
        // this machine's and run as this user).
        std::function<platform::Expected<void>(const platform::TcpEndpoints&)> peerCheck;
    };

    TSPlexaXPCChannel();
    explicit TSPlexaXPCChannel(Environment environment);
    ~TSPlexaXPCChannel() override;

    // Schedules the search; the block is neither kept nor called.
    void startWithBlock(CompletionBlock block) override;
    // Writes the keyed archive of the payload (held while the peer is not yet
    // accepted); the handler is never called.
    void sendData(const QVariant& payload, ReplyHandler handler) override;
    // Keeps the block as the listener, replacing an earlier one.
    void listenWithBlock(ListenBlock block) override;

    QString delimiter() const;
    void setDelimiter(const QString& delimiter);

    // The port of a socket address in the platform's layout; 0 when the data
    // is too short for its family or the family is unknown.
    static quint16 portOfAddress(const QByteArray& address);
    // "SocketTimoutTime" of the main bundle's information list less one
    // second (9 s without it).
    static std::chrono::milliseconds connectTimeout();
    // The messages of one read: split at the delimiter (the bytes after its
    // last occurrence are dropped), or the whole chunk without one. The walk
    // over a delimited chunk is told to `systemLog` when one is given.
    static QList<QByteArray> splitMessages(const QByteArray& chunk, const QByteArray& delimiter,
                                           const std::function<void(const QString&)>& systemLog = {});
    // A message as the listener gets it: a keyed-archived dictionary of plain
    // values; none for anything else.
    static std::optional<QVariantMap> decodeMessage(const QByteArray& message);

    // platform::ServiceBrowserDelegate
    void browserDidFindService(platform::ServiceBrowser& browser, std::shared_ptr<platform::DiscoverableService> service,
                               bool moreComing) override;
    // platform::DiscoverableServiceDelegate
    void serviceDidResolveAddress(platform::DiscoverableService& service) override;
    // platform::SocketDelegate
    void socketDidConnectToHost(platform::Socket& socket, const QString& host, quint16 port) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;
    void socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) override;

private:
    void search(const std::shared_ptr<platform::Queue>& queue);
    void connectToNextAddress();
    void notifyListener(const QVariant& payload, const platform::OptionalError& error);
    void log(const QString& line) const;

    const Environment environment_;
    mutable platform::Mutex mutex_;
    platform::ServiceBrowserPtr browser_ TESSERA_GUARDED_BY(mutex_);
    platform::DiscoverableServicePtr service_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QList<QByteArray>> addresses_ TESSERA_GUARDED_BY(mutex_);
    platform::SocketPtr socket_ TESSERA_GUARDED_BY(mutex_);
    // The connected peer passed the check; until then writes wait here.
    bool peerAccepted_ TESSERA_GUARDED_BY(mutex_) = false;
    QList<QByteArray> heldWrites_ TESSERA_GUARDED_BY(mutex_);
    QString delimiter_ TESSERA_GUARDED_BY(mutex_);
    ListenBlock listnerBlock_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
