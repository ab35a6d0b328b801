#include "platform/session/BusServiceClient.h"

#include <QDBusVariant>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> serviceConnectionCounter{0};

} // namespace

BusServiceClient::BusServiceClient(QString service, Bus bus, const QString& address, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {
    if (address.isEmpty()) {
        bus_ = bus == Bus::Session ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    } else {
        connectionName_ = QStringLiteral("platform.service.%1").arg(++serviceConnectionCounter);
        bus_ = QDBusConnection::connectToBus(address, connectionName_);
    }
}

BusServiceClient::~BusServiceClient() {
    if (!connectionName_.isEmpty()) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

bool BusServiceClient::connected() const {
    return bus_->isConnected();
}

QDBusMessage BusServiceClient::call(const QString& path, const QString& interface, const QString& method,
                                    const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path, interface, method);
    message.setArguments(arguments);
    return bus_->call(message, QDBus::Block, int(timeout_.count()));
}

std::optional<QVariant> BusServiceClient::property(const QString& path, const QString& interface, const QString& name) {
    return firstValue(call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name}));
}

std::optional<QVariant> BusServiceClient::firstValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().first();
    return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

} // namespace platform
