#include "platform/session/LogindScreenLock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace platform {

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString AutoSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString LockedHint = QStringLiteral("LockedHint");

QVariant unwrapped(const QVariant& value) {
    return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

QDBusMessage propertyRequest(const QString& path, const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(LogindService, path, PropertiesInterface, QStringLiteral("Get"));
    message << SessionInterface << name;
    return message;
}

// The first value of a reply, or none for an error or a reply without values.
std::optional<QVariant> firstValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapped(reply.arguments().first());
}

std::optional<QVariant> call(QDBusConnection& bus, const QDBusMessage& message) {
    return firstValue(bus.call(message, QDBus::Block, int(LogindScreenLock::CallTimeout.count())));
}

// The object path of the user's session.
std::optional<QString> sessionPath(QDBusConnection& bus) {
    const auto id = call(bus, propertyRequest(AutoSessionPath, QStringLiteral("Id")));
    if (!id || id->toString().isEmpty())
        return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(LogindService, ManagerPath, ManagerInterface,
                                                          QStringLiteral("GetSession"));
    request << id->toString();
    const auto path = call(bus, request);
    if (!path || path->userType() != qMetaTypeId<QDBusObjectPath>())
        return std::nullopt;
    return path->value<QDBusObjectPath>().path();
}

std::atomic<int> connectionCounter{0};

} // namespace

// Receives the session's property changes on the main thread and hands the
// lock state to its owner while the owner lives.
class LogindReceiver : public QObject {
    Q_OBJECT
public:
    struct Link {
        platform::Mutex mutex;
        std::function<void(bool)> setLocked TESSERA_GUARDED_BY(mutex);  // cleared when the owner goes
    };

    LogindReceiver(std::shared_ptr<Link> link, QDBusConnection bus, QString path)
        : link_(std::move(link)), bus_(std::move(bus)), path_(std::move(path)) {}

    void deliver(bool locked) const {
        platform::MutexLock lock(link_->mutex);
        if (link_->setLocked)
            link_->setLocked(locked);
    }

public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
        if (interface != SessionInterface)
            return;
        if (changed.contains(LockedHint))
            deliver(unwrapped(changed.value(LockedHint)).toBool());
        else if (invalidated.contains(LockedHint))
            reread();
    }

private:
    // The new value was not sent along: ask for it without blocking the loop.
    void reread() {
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(propertyRequest(path_, LockedHint), int(LogindScreenLock::CallTimeout.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
            if (const auto value = firstValue(finished->reply()))
                deliver(value->toBool());
            finished->deleteLater();
        });
    }

    std::shared_ptr<Link> link_;
    QDBusConnection bus_;
    QString path_;
};

struct LogindScreenLock::Impl {
    QString privateConnectionName;  // set when this object opened the connection
    std::optional<QDBusConnection> bus;
    QString path;
    std::shared_ptr<LogindReceiver::Link> link = std::make_shared<LogindReceiver::Link>();
    LogindReceiver* receiver = nullptr;
};

LogindScreenLock::LogindScreenLock(const QString& busAddress) : impl_(std::make_unique<Impl>()) {
    if (busAddress.isEmpty()) {
        impl_->bus = QDBusConnection::systemBus();
    } else {
        impl_->privateConnectionName = QStringLiteral("platform.screenlock.%1").arg(++connectionCounter);
        impl_->bus = QDBusConnection::connectToBus(busAddress, impl_->privateConnectionName);
    }
    QDBusConnection& bus = *impl_->bus;
    if (!bus.isConnected())
        return;
    const auto path = sessionPath(bus);
    if (!path)
        return;
    impl_->path = *path;

    {
        platform::MutexLock lock(impl_->link->mutex);
        impl_->link->setLocked = [this](bool locked) { setLocked(locked); };
    }
    impl_->receiver = new LogindReceiver(impl_->link, bus, *path);
    if (auto* application = QCoreApplication::instance())
        impl_->receiver->moveToThread(application->thread());
    bus.connect(LogindService, *path, PropertiesInterface, QStringLiteral("PropertiesChanged"), impl_->receiver,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // Read after subscribing, so that no change falls in between.
    if (const auto locked = call(bus, propertyRequest(*path, LockedHint)))
        setLocked(locked->toBool());
}

LogindScreenLock::~LogindScreenLock() {
    {
        platform::MutexLock lock(impl_->link->mutex);
        impl_->link->setLocked = nullptr;
    }
    if (impl_->receiver) {
        impl_->bus->disconnect(LogindService, impl_->path, PropertiesInterface, QStringLiteral("PropertiesChanged"),
                               impl_->receiver, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        impl_->receiver->deleteLater();
    }
    if (!impl_->privateConnectionName.isEmpty()) {
        impl_->bus.reset();
        QDBusConnection::disconnectFromBus(impl_->privateConnectionName);
    }
}

bool LogindScreenLock::isReachable() const {
    return !impl_->path.isEmpty();
}

} // namespace platform

#include "LogindScreenLock.moc"
#include "platform/Mutex.h"
