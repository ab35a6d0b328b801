#include "platform/session/DBusNotificationCenter.h"

#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace platform {

namespace {

std::atomic<int> distributedConnectionCounter{0};

// The user info of a signal: empty bytes for none, else a property-list
// dictionary; none when it is something else.
std::optional<QVariantMap> userInfoFrom(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QVariantMap();
    const auto value = readPropertyList(bytes);
    if (!value || !isDictionary(*value))
        return std::nullopt;
    return value->toMap();
}

} // namespace

// Receives the bus's signals on the centre's thread and hands them to the
// centre while it lives.
class DistributedNotificationReceiver : public QObject {
    Q_OBJECT
public:
    struct Link {
        platform::Mutex mutex;
        std::function<void(const QString&, const QString&, const QVariantMap&)> deliver TESSERA_GUARDED_BY(mutex);  // cleared when the centre goes
    };

    explicit DistributedNotificationReceiver(std::shared_ptr<Link> link) : link_(std::move(link)) {}

public slots:
    void notification(const QString& name, const QString& object, const QByteArray& userInfo) {
        const auto info = userInfoFrom(userInfo);
        if (!info) {
            qWarning("DistributedNotificationCenter: dropped \"%s\", whose user info is not a dictionary", qPrintable(name));
            return;
        }
        platform::MutexLock lock(link_->mutex);
        if (link_->deliver)
            link_->deliver(name, object, *info);
    }

private:
    std::shared_ptr<Link> link_;
};

struct DBusNotificationCenter::Impl {
    QString connectionName;
    std::optional<QDBusConnection> bus;
    bool connected = false;
    std::shared_ptr<DistributedNotificationReceiver::Link> link =
        std::make_shared<DistributedNotificationReceiver::Link>();
    QThread* thread = nullptr;
    DistributedNotificationReceiver* receiver = nullptr;
};

DBusNotificationCenter::DBusNotificationCenter(const QString& busAddress) : impl_(std::make_unique<Impl>()) {
    // A connection of its own, so that its signals are not tied to the
    // application's use of the shared session connection.
    impl_->connectionName = QStringLiteral("platform.distributed-notifications.%1").arg(++distributedConnectionCounter);
    impl_->bus = busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, impl_->connectionName)
                                      : QDBusConnection::connectToBus(busAddress, impl_->connectionName);
    QDBusConnection& bus = *impl_->bus;
    if (!bus.isConnected()) {
        qWarning("DistributedNotificationCenter: no session bus; notifications stay within this process");
        return;
    }
    {
        platform::MutexLock lock(impl_->link->mutex);
        impl_->link->deliver = [this](const QString& name, const QString& object, const QVariantMap& userInfo) {
            deliver(name, object, userInfo);
        };
    }
    impl_->thread = new QThread;
    impl_->thread->setObjectName(QStringLiteral("platform.distributed-notifications.bus"));
    impl_->receiver = new DistributedNotificationReceiver(impl_->link);
    impl_->receiver->moveToThread(impl_->thread);
    impl_->thread->start();
    bus.connect(QString(), ObjectPath, InterfaceName, SignalName, impl_->receiver,
                SLOT(notification(QString, QString, QByteArray)));
    // A round trip to the bus after the subscription: once it is answered, the
    // bus has the subscription too, and a post made after this returns reaches
    // this centre.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    impl_->connected = bus.call(ping, QDBus::Block, int(CallTimeout.count())).type() == QDBusMessage::ReplyMessage;
}

DBusNotificationCenter::~DBusNotificationCenter() {
    {
        platform::MutexLock lock(impl_->link->mutex);
        impl_->link->deliver = nullptr;
    }
    if (impl_->receiver)
        impl_->bus->disconnect(QString(), ObjectPath, InterfaceName, SignalName, impl_->receiver,
                               SLOT(notification(QString, QString, QByteArray)));
    if (impl_->thread) {
        impl_->thread->quit();
        impl_->thread->wait();
        delete impl_->receiver;  // its thread has ended
        delete impl_->thread;
    }
    impl_->bus.reset();
    QDBusConnection::disconnectFromBus(impl_->connectionName);
}

bool DBusNotificationCenter::isConnected() const {
    return impl_->connected;
}

Expected<void> DBusNotificationCenter::postNotificationName(const QString& name, const QString& object,
                                                            const QVariantMap& userInfo) {
    QByteArray encoded;
    if (!userInfo.isEmpty()) {
        auto written = writePropertyList(userInfo, PlistFormat::Binary);
        if (!written)
            return written.error();
        encoded = *written;
    }
    if (!impl_->connected) {
        deliver(name, object, userInfo);
        return {};
    }
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, InterfaceName, SignalName);
    signal << name << object << encoded;
    if (!impl_->bus->send(signal))
        return Error(QStringLiteral("com.corvana.platform.DistributedNotifications"), 1,
                     QStringLiteral("The bus did not take the notification \"%1\".").arg(name));
    return {};
}

} // namespace platform

#include "DBusNotificationCenter.moc"
#include "platform/Mutex.h"
