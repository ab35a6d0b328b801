#pragma once

// The parts of the utility class that work on inputs given to them rather
// than on where those inputs come from, so that tests can give them any input.
// Not part of the foundation's interface.

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tessera::detail {

struct ReleaseNumbers {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
};
// The leading numbers of a release text ("13.4.1", "12"); missing ones are 0.
ReleaseNumbers releaseNumbers(const QString& release);
// "13.04.1": major and minor of two digits at least, then the patch.
QString paddedRelease(const ReleaseNumbers& release);
// "13.4.1", and "13.4" when the patch is 0.
QString plainRelease(const ReleaseNumbers& release);

// One address of the platform's interface list; `ipv4` is empty for an entry
// without an IPv4 address.
struct InterfaceAddress {
    QString interfaceName;
    QString ipv4;
};
// The last IPv4 address listed for the interface, or "error".
QString localIPAddressFrom(const QList<InterfaceAddress>& addresses, const QString& interfaceName);
// The interface of the default IPv4 route in a routing table of the kernel's
// "/proc/net/route" form; empty when there is none.
QString defaultRouteInterface(const QByteArray& routeTable);

// The web service's locale identifier for a localization ("pt-BR" gives "pt_BR").
QString localeIdentifierForLocalization(const QString& localization);

// The part of a picture of `pictureSize` that a rectangle in the platform's
// image coordinates (origin at the lower left) covers, in Qt's (origin at the
// top left).
QRectF topLeftRect(const QRectF& rect, const QSize& pictureSize);

// Signals the identity daemons of this user with that process name to reload
// their cache (TSUtility::reloadIXSCache with the daemon's name).
qint64 reloadIdentityCache(const QString& daemonName);

} // namespace tessera::detail
