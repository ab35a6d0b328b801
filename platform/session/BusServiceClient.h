#pragma once

// Questions to one service on a bus, each waited for: the session or system
// bus, or a private bus by its address (tests), on a connection of its own
// that ends with the client. For the services asked now and then (the user's
// service manager, NetworkManager); the caller's thread waits for each answer.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace platform {

class BusServiceClient {
public:
    enum class Bus { Session, System };

    // `address` empty: the bus named by `bus`.
    BusServiceClient(QString service, Bus bus, const QString& address, std::chrono::milliseconds timeout);
    ~BusServiceClient();
    BusServiceClient(const BusServiceClient&) = delete;
    BusServiceClient& operator=(const BusServiceClient&) = delete;

    bool connected() const;
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    // A property's value (unwrapped from its variant), or none when the
    // service does not give it.
    std::optional<QVariant> property(const QString& path, const QString& interface, const QString& name);
    // The first value of a reply (unwrapped), or none for an error or a reply without values.
    static std::optional<QVariant> firstValue(const QDBusMessage& reply);

private:
    QString service_;
    std::chrono::milliseconds timeout_;
    std::optional<QDBusConnection> bus_;
    QString connectionName_;  // set for a connection of its own
};

} // namespace platform
