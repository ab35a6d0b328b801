// Stand-ins for desktop services on a test's private bus, answering as the
// real ones do (another process, since the clients block for their answers):
//
//   fake_desktop_services <bus address> systemd <unit> <program>
//     "org.freedesktop.systemd1": the user manager with one loaded unit whose
//     ExecStart runs <program>. LoadUnit of another name gives a unit whose
//     LoadState is "not-found", as systemd does; StartUnit prints
//     "StartUnit <unit> <mode>" and answers a job, or NoSuchUnit.
//   fake_desktop_services <bus address> networkmanager <ssid>
//     "org.freedesktop.NetworkManager" with an ethernet device and a wireless
//     one associated with the network <ssid>; "-" for a wireless device that
//     is associated with nothing, "none" for no wireless device at all.
//
// It prints "ready" once it serves.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QPair>

#include <cstdio>

namespace {

struct ExecCommand {
    QString path;
    QStringList arguments;
};

} // namespace

Q_DECLARE_METATYPE(ExecCommand)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ExecCommand& command) {
    argument.beginStructure();
    argument << command.path << command.arguments << false << qulonglong(0) << qulonglong(0) << qulonglong(0)
             << qulonglong(0) << uint(0) << 0 << 0;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ExecCommand& command) {
    bool ignore = false;
    qulonglong stamp = 0;
    uint process = 0;
    int code = 0;
    argument.beginStructure();
    argument >> command.path >> command.arguments >> ignore >> stamp >> stamp >> stamp >> stamp >> process >> code >> code;
    argument.endStructure();
    return argument;
}

using PropertyKey = QPair<QString, QString>;  // interface, name

// Every object of the service: their properties by path, and the manager's methods.
class Service : public QDBusVirtualObject {
public:
    std::function<QDBusMessage(const QDBusMessage&)> methods;
    QMap<QString, QMap<PropertyKey, QVariant>> properties;

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
            const PropertyKey key{message.arguments().at(0).toString(), message.arguments().at(1).toString()};
            const auto object = properties.constFind(message.path());
            if (object == properties.constEnd() || !object->contains(key))
                return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                                QStringLiteral("no such property")));
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(object->value(key)))));
        }
        if (methods)
            return connection.send(methods(message));
        return false;
    }
};

const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString UnitsPath = QStringLiteral("/org/freedesktop/systemd1/unit/");

void serveSystemd(Service& service, const QString& unit, const QString& program) {
    const QString path = UnitsPath + QStringLiteral("agent_2eservice");
    service.properties[path] = {
        {{UnitInterface, QStringLiteral("LoadState")}, QStringLiteral("loaded")},
        {{QStringLiteral("org.freedesktop.systemd1.Service"), QStringLiteral("ExecStart")},
         QVariant::fromValue(QList<ExecCommand>{{program, {program}}})},
    };
    service.properties[UnitsPath + QStringLiteral("other")] = {{{UnitInterface, QStringLiteral("LoadState")}, QStringLiteral("not-found")}};
    service.methods = [unit, path](const QDBusMessage& message) {
        const QString name = message.arguments().value(0).toString();
        if (message.member() == QLatin1String("LoadUnit"))
            return message.createReply(QVariant::fromValue(QDBusObjectPath(name == unit ? path : UnitsPath + QStringLiteral("other"))));
        if (message.member() == QLatin1String("StartUnit")) {
            if (name != unit)
                return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("no such unit"));
            std::printf("StartUnit %s %s\n", qPrintable(name), qPrintable(message.arguments().value(1).toString()));
            std::fflush(stdout);
            return message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/7"))));
        }
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    };
}

void serveNetworkManager(Service& service, const QString& ssid) {
    const QString devices = QStringLiteral("/org/freedesktop/NetworkManager/Devices/");
    const QString device = QStringLiteral("org.freedesktop.NetworkManager.Device");
    QList<QDBusObjectPath> list{QDBusObjectPath(devices + QStringLiteral("1"))};
    service.properties[devices + QStringLiteral("1")] = {{{device, QStringLiteral("DeviceType")}, uint(1)}};
    if (ssid != QLatin1String("none")) {
        const QString accessPoint = ssid == QLatin1String("-") ? QStringLiteral("/") : QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/4");
        list.append(QDBusObjectPath(devices + QStringLiteral("2")));
        service.properties[devices + QStringLiteral("2")] = {
            {{device, QStringLiteral("DeviceType")}, uint(2)},
            {{QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"), QStringLiteral("ActiveAccessPoint")},
             QVariant::fromValue(QDBusObjectPath(accessPoint))},
        };
        service.properties[QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/4")] = {
            {{QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid")}, ssid.toUtf8()}};
    }
    service.methods = [list](const QDBusMessage& message) {
        if (message.member() == QLatin1String("GetDevices"))
            return message.createReply(QVariant::fromValue(list));
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool systemd = arguments.size() == 5 && arguments.at(2) == QLatin1String("systemd");
    const bool networkManager = arguments.size() == 4 && arguments.at(2) == QLatin1String("networkmanager");
    if (!systemd && !networkManager) {
        std::fprintf(stderr, "usage: fake_desktop_services <bus address> (systemd <unit> <program> | networkmanager <ssid>)\n");
        return 2;
    }
    qDBusRegisterMetaType<ExecCommand>();
    qDBusRegisterMetaType<QList<ExecCommand>>();
    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), QStringLiteral("services"));
    Service service;
    if (systemd)
        serveSystemd(service, arguments.at(3), arguments.at(4));
    else
        serveNetworkManager(service, arguments.at(3));
    const QString name = systemd ? QStringLiteral("org.freedesktop.systemd1") : QStringLiteral("org.freedesktop.NetworkManager");
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &service, QDBusConnection::SubPath) ||
        !bus.registerService(name)) {
        std::fprintf(stderr, "fake desktop services: %s\n", qPrintable(bus.lastError().message()));
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
