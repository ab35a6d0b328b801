#pragma once

// A stand-in for the local diagnostics agent: listens on loopback, publishes
// "_PX<serial>._tcp." in "local." through this machine's service discovery,
// records every request the application sends (keyed archives, split where
// writes arrived together) and writes the messages a test gives it, one
// archive per write. It answers nothing by itself, so a test sends each reply
// once the last one has shown.

#include "platform/DiscoverableService.h"
#include "platform/Socket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace testing_support {

class DiagnosticsAgentStandIn : public platform::SocketDelegate, public std::enable_shared_from_this<DiagnosticsAgentStandIn> {
public:
    explicit DiagnosticsAgentStandIn(QString serialNumber) : serialNumber_(std::move(serialNumber)) {}
    ~DiagnosticsAgentStandIn() override;

    void start();
    void stop();
    bool isConnected();

    // The requests read so far, in order.
    QList<QVariantMap> requests();
    QList<qint64> requestTypes();
    // Writes one message as one keyed archive; false while nobody is connected.
    bool send(const QVariant& message);
    // The same with {"requestType": type, "data": data}.
    bool reply(qint64 type, const QVariant& data);

    void socketDidAcceptNewSocket(platform::Socket& listener, std::shared_ptr<platform::Socket> socket) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;

private:
    const QString serialNumber_;
    std::mutex mutex_;
    platform::SocketPtr listener_;
    platform::SocketPtr connection_;
    platform::DiscoverableServicePtr service_;
    QByteArray pending_;
    QList<QVariantMap> requests_;
};

} // namespace testing_support
