#include "platform/session/WirelessNetwork.h"

#include "platform/session/BusServiceClient.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

const QString NetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NetworkManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString AccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr uint WifiDeviceType = 2;
// The longest list of the kernel's wireless interfaces that is read.
constexpr qint64 WirelessListMaximum = 64 * 1024;

// NetworkManager's answer: none outside when it does not answer; inside, none
// when it knows of no associated wireless device.
std::optional<std::optional<QString>> askNetworkManager(const QString& address) {
    BusServiceClient manager(WirelessNetwork::NetworkManagerService, BusServiceClient::Bus::System, address,
                             WirelessNetwork::CallTimeout);
    if (!manager.connected())
        return std::nullopt;
    const QDBusMessage devices = manager.call(NetworkManagerPath, NetworkManagerInterface, QStringLiteral("GetDevices"));
    if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().isEmpty() ||
        devices.arguments().first().userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(devices.arguments().first().value<QDBusArgument>());
    for (const QDBusObjectPath& device : paths) {
        const auto type = manager.property(device.path(), DeviceInterface, QStringLiteral("DeviceType"));
        if (!type || type->toUInt() != WifiDeviceType)
            continue;
        const auto accessPoint = manager.property(device.path(), WirelessInterface, QStringLiteral("ActiveAccessPoint"));
        if (!accessPoint || accessPoint->userType() != qMetaTypeId<QDBusObjectPath>())
            return std::optional<QString>();
        const QString point = accessPoint->value<QDBusObjectPath>().path();
        if (point.isEmpty() || point == QLatin1String("/"))
            return std::optional<QString>();
        const auto ssid = manager.property(point, AccessPointInterface, QStringLiteral("Ssid"));
        if (!ssid || ssid->userType() != QMetaType::QByteArray)
            return std::optional<QString>();
        return std::optional<QString>(QString::fromUtf8(ssid->toByteArray()));
    }
    return std::optional<QString>();
}

// The first interface of the kernel's wireless list (two lines of headings,
// then "<interface>: ..." a line).
QString firstWirelessInterface(const QString& listPath) {
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = list.read(WirelessListMaximum).split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        const QByteArray name = colon > 0 ? lines.at(i).left(colon).trimmed() : QByteArray();
        if (!name.isEmpty() && name.size() < IFNAMSIZ)
            return QString::fromLatin1(name);
    }
    return QString();
}

// The ESSID the interface is associated with; none when it is associated with
// nothing or cannot be asked.
std::optional<QString> interfaceEssid(const QString& interfaceName) {
    const QByteArray name = interfaceName.toLatin1();
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return std::nullopt;
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return std::nullopt;
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    iwreq request{};
    std::memcpy(request.ifr_name, name.constData(), std::size_t(name.size()));
    request.u.essid.pointer = essid;
    request.u.essid.length = IW_ESSID_MAX_SIZE + 1;
    const bool asked = ::ioctl(probe, SIOCGIWESSID, &request) == 0;
    ::close(probe);
    const std::size_t length = std::min<std::size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE);
    if (!asked || length == 0)
        return std::nullopt;
    return QString::fromUtf8(essid, qsizetype(length));
}

} // namespace

std::optional<QString> WirelessNetwork::name() const {
    if (const auto answered = askNetworkManager(sources_.busAddress))
        return *answered;
    return interfaceEssid(firstWirelessInterface(sources_.wirelessList));
}

} // namespace platform
