#pragma once

// A stand-in for the local diagnostics agent: listens on loopback, publishes
// "_PX<serial>._tcp." in "local." through this machine's service discovery,
// serves one connection at a time from a peer of this user (a newer one
// replaces it), records every request the application sends (keyed archives,
// split where writes arrived together) and writes the messages it is given,
// one archive per write. It answers nothing by itself: a test sends each
// reply once the last one has shown, or the program tessera_diagnostics_agent
// (testing/diagnosticsagent/) answers for it.

#include "platform/DiscoverableService.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace testing_support {

class DiagnosticsAgentStandIn : public platform::SocketDelegate,
                                public platform::DiscoverableServiceDelegate,
                                public std::enable_shared_from_this<DiagnosticsAgentStandIn> {
public:
    // The requests kept for requests(); older ones give way to newer ones.
    static constexpr qsizetype MaximumRecordedRequests = 10000;
    // Bytes of a connection that do not make a request yet; a peer that sends
    // more is disconnected (a request is a few hundred bytes).
    static constexpr qsizetype MaximumPendingBytes = 1 << 20;

    // What happens, told as it happens on the pool's threads (Queue::global()),
    // outside the stand-in's lock; the connection's reports come one at a time,
    // in order. Any member may be left empty.
    struct Observer {
        std::function<void()> published;
        std::function<void(const QString& problem)> notPublished;
        std::function<void()> connected;
        std::function<void(const QString& problem)> refused;  // a peer of another user
        std::function<void()> disconnected;
        std::function<void(const QVariantMap& request)> request;
        // The message that send() was given with this tag went to the system.
        std::function<void(long tag)> written;
    };

    explicit DiagnosticsAgentStandIn(QString serialNumber) : serialNumber_(std::move(serialNumber)) {}
    ~DiagnosticsAgentStandIn() override;

    // Before start().
    void setObserver(Observer observer);
    // Listens and publishes; an error when it cannot listen. Whether the
    // publication succeeds is told to the observer.
    platform::Expected<void> start();
    // Withdraws the publication and closes; the observer hears no more.
    void stop();
    bool isConnected();

    // The requests read so far, in order.
    QList<QVariantMap> requests();
    QList<qint64> requestTypes();
    // Writes one message as one keyed archive; false while nobody is connected.
    bool send(const QVariant& message, long tag = 0);
    // The same with {"requestType": type, "data": data}.
    bool reply(qint64 type, const QVariant& data, long tag = 0);

    // The requests that the bytes read so far hold, taken from the front of
    // `pending`; what stays is the start of one still on its way.
    static QList<QVariantMap> takeRequests(QByteArray& pending);

    void socketDidAcceptNewSocket(platform::Socket& listener, std::shared_ptr<platform::Socket> socket) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;
    void socketDidWriteData(platform::Socket& socket, long tag) override;
    void socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) override;
    void serviceDidPublish(platform::DiscoverableService& service) override;
    void serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) override;

private:
    Observer observer();

    const QString serialNumber_;
    platform::Mutex mutex_;
    Observer observer_ TESSERA_GUARDED_BY(mutex_);
    platform::SocketPtr listener_ TESSERA_GUARDED_BY(mutex_);
    platform::SocketPtr connection_ TESSERA_GUARDED_BY(mutex_);
    platform::DiscoverableServicePtr service_ TESSERA_GUARDED_BY(mutex_);
    QByteArray pending_ TESSERA_GUARDED_BY(mutex_);
    QList<QVariantMap> requests_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace testing_support
