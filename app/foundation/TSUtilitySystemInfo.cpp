// Facts about this machine, the advisor's and the customer's platform
// releases, the application, the metadata folder, the product lookup and the
// window snapshot of the utility class.

#include "app/foundation/TSUtility.h"

#include "app/foundation/FoundationSupport.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtilityDetail.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Bundle.h"
#include "platform/MachineIdentity.h"
#include "platform/Paths.h"
#include "platform/Queue.h"
#include "platform/SystemRelease.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "platform/Value.h"
#include "platform/gui/WindowCapture.h"
#include "platform/http/Session.h"
#include "platform/http/UrlError.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QNetworkInterface>
#include <QPainter>
#include <QRegularExpression>
#include <QTime>

#include <limits>

namespace tessera {

namespace {

const QString UnknownVersion = QStringLiteral("Unknown");
const QString NoAddress = QStringLiteral("error");
const QString KestrelRelease = QStringLiteral("10.12.4");
const QString ProductLookupPath = QStringLiteral("/sp/product");
const QString ProductLookupLanguage = QStringLiteral("en_US");
const QString DevelopmentLocalization = QStringLiteral("en");

// The distribution's release: reported, never compared.
detail::ReleaseNumbers distributionRelease() {
    return detail::releaseNumbers(platform::distributionRelease());
}

// The release the feature checks compare with (platform/SystemRelease.h).
detail::ReleaseNumbers platformRelease() {
    return detail::releaseNumbers(platform::platformRelease());
}

QString digitsOnly(const QString& text) {
    return NSStringTSString::scanString(text, NSStringTSString::decimalDigitCharacterSet().inverted());
}

// The localizations the application carries ("en" for "en.lproj").
QStringList bundleLocalizations() {
    QStringList localizations;
    const QDir resources(platform::Bundle::main().resourcePath());
    for (const QString& folder : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot))
        localizations.append(folder.chopped(6));
    return localizations;
}

// The first of the user's languages that the application carries, matched
// whole or by its language alone.
QString preferredLocalization() {
    const QStringList available = bundleLocalizations();
    for (const QString& language : QLocale::system().uiLanguages()) {
        if (available.contains(language))
            return language;
        if (const QString base = language.section(u'-', 0, 0); available.contains(base))
            return base;
    }
    return DevelopmentLocalization;
}

QString primaryInterface() {
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return QString();
    return detail::defaultRouteInterface(routes.readAll());
}

// A host, with an optional port, and nothing that could change the rest of the URL.
bool isHostAndPort(const QString& text) {
    static const QRegularExpression hostAndPort(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(?::[0-9]{1,5})?$"));
    return hostAndPort.match(text).hasMatch();
}

} // namespace

namespace detail {

ReleaseNumbers releaseNumbers(const QString& release) {
    const QStringList parts = release.split(u'.');
    const auto number = [&parts](qsizetype index) {
        return index < parts.size() ? platform::integerValue(parts.at(index)) : 0;
    };
    return {number(0), number(1), number(2)};
}

QString paddedRelease(const ReleaseNumbers& release) {
    return platform::format("%02ld.%02ld.%ld", release.major, release.minor, release.patch);
}

QString plainRelease(const ReleaseNumbers& release) {
    if (release.patch == 0)
        return platform::format("%ld.%ld", release.major, release.minor);
    return platform::format("%ld.%ld.%ld", release.major, release.minor, release.patch);
}

QString localIPAddressFrom(const QList<InterfaceAddress>& addresses, const QString& interfaceName) {
    QString found = NoAddress;
    for (const InterfaceAddress& address : addresses)
        if (!address.ipv4.isEmpty() && address.interfaceName == interfaceName)
            found = address.ipv4;
    return found;
}

QString defaultRouteInterface(const QByteArray& routeTable) {
    QString chosen;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line names the columns
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != "00000000" || fields.at(7) != "00000000")
            continue;
        bool ok = false;
        const qint64 metric = fields.at(6).toLongLong(&ok);
        if (ok && metric < bestMetric) {
            bestMetric = metric;
            chosen = QString::fromUtf8(fields.at(0));
        }
    }
    return chosen;
}

QString localeIdentifierForLocalization(const QString& localization) {
    static const QHash<QString, QString> identifiers{
        {QStringLiteral("pt-BR"), QStringLiteral("pt_BR")}, {QStringLiteral("zh-Hans"), QStringLiteral("zh_CN")},
        {QStringLiteral("ja"), QStringLiteral("ja_JP")},    {QStringLiteral("ko"), QStringLiteral("ko_KR")},
        {QStringLiteral("fr"), QStringLiteral("fr_FR")},
    };
    return identifiers.value(localization, QStringLiteral("en_US"));
}

QRectF topLeftRect(const QRectF& rect, const QSize& pictureSize) {
    return QRectF(rect.x(), pictureSize.height() - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace detail

qint64 TSUtility::getOSVersion() {
    TS_LOG_FUNCTION("+[TSUtility getOSVersion]");
    const detail::ReleaseNumbers release = platformRelease();
    const qint64 version = release.major * 10000 + release.minor * 100 + release.patch;
    TS_LOG_INFO("Advisor_OS_Version=%ld", version);
    return version;
}

QString TSUtility::getOSVersionAsString() {
    return detail::paddedRelease(distributionRelease());
}

QString TSUtility::getOSVersionAsStringOtherFormat() {
    return detail::plainRelease(distributionRelease());
}

QString TSUtility::platformReleaseAsStringOtherFormat() {
    return detail::plainRelease(platformRelease());
}

bool TSUtility::isAdvisorOSInKestrelOrLater() {
    return NSStringTSString::compareToVersion(detail::paddedRelease(platformRelease()), KestrelRelease) >= 0;
}

bool TSUtility::isCustomerOSLaterThanTenmileAndCatilina(const QString& version, const QString& osType) {
    TS_LOG_FUNCTION("+[TSUtility isCustomerOSLaterThanTenmileAndCatilina:andOSType:]");
    TS_LOG_INFO("Customer_OS_Version=%@", version);
    TS_LOG_INFO("Customer_OS_Type=%@", osType);
    const QStringList parts = version.split(u'.');
    bool later = false;
    if (!osType.isNull() && parts.size() >= 2) {
        const qint64 major = platform::integerValue(digitsOnly(parts.at(0)));
        if (osType == QStringLiteral("iOS"))
            later = major > 12;
        else if (osType == QStringLiteral("macOS"))
            later = major > 10 || (parts.at(1).size() >= 2 && platform::integerValue(parts.at(1).left(2)) > 14);
    }
    TS_LOG_INFO("Is_Customer_OS_Later_Than_Tenmile_And_Catilina=%hhd", later);
    return later;
}

bool TSUtility::isCustomeriOSGreaterOrEqualTo15(const QString&, const QString&) {
    return true;
}

std::optional<QString> TSUtility::getMacSerialNumber() {
    return platform::MachineIdentity::shared()->serialNumber();
}

std::optional<QString> TSUtility::getSystemUUID() {
    return platform::MachineIdentity::shared()->hardwareUUID();
}

QString TSUtility::getLocalIPAddress() {
    const QString interface = primaryInterface();
    if (interface.isEmpty())
        return NoAddress;
    QList<detail::InterfaceAddress> addresses;
    for (const QNetworkInterface& entry : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& address : entry.addressEntries())
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append({entry.name(), address.ip().toString()});
    }
    return detail::localIPAddressFrom(addresses, interface);
}

QString TSUtility::getTesseraVersion() {
    const QVariant version =
        platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    return platform::isString(version) ? version.toString() : UnknownVersion;
}

QString TSUtility::getCurrentLocale() {
    return detail::localeIdentifierForLocalization(preferredLocalization());
}

QString TSUtility::preferredBundleLocalization() {
    return preferredLocalization();
}

QString TSUtility::getPreferredLocalization() {
    return preferredLocalization();
}

bool TSUtility::using12hClockFormat() {
    const QLocale locale = QLocale::system();
    const QString time = locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    const auto shows = [&time](const QString& symbol) { return !symbol.isEmpty() && time.contains(symbol); };
    return !shows(locale.amText()) && !shows(locale.pmText());
}

QString TSUtility::generateGUID() {
    return platform::uuidString();
}

QString TSUtility::URLValidation(const QString& text) {
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    return QStringLiteral("https://") + text;
}

QString TSUtility::tesseraApplicationSupportFolder() {
    const QVariant name = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    QDir folder(platform::Paths::applicationSupport());
    if (platform::isString(name) && !name.toString().isEmpty())
        folder.setPath(folder.filePath(name.toString()));
    return folder.filePath(QStringLiteral("Metadata"));
}

QString TSUtility::getMetaDataFolder() {
    const QString folder = tesseraApplicationSupportFolder();
    // Recordings wait here: for the advisor's eyes only. A failure shows later,
    // when something is written.
    (void)platform::Paths::createFolder(folder, true);
    return folder;
}

void TSUtility::getProductDetails(const QString& productCode, ProductDetailsHandler handler) {
    if (!handler)
        return;
    const QString host =
        platform::UserDefaults::standardUserDefaults()->stringForKey(ProductLookupHostDefaultKey).trimmed();
    if (!isHostAndPort(host)) {
        platform::Queue::global()->async([handler] {
            handler(std::nullopt, platform::Error(platform::http::UrlError::Domain, platform::http::UrlError::BadURL,
                                                  QStringLiteral("No valid product lookup host is set.")));
        });
        return;
    }
    const QString url = platform::urlByAddingQueryItems(
        QStringLiteral("http://") + host + ProductLookupPath,
        {{QStringLiteral("cc"), productCode}, {QStringLiteral("lang"), ProductLookupLanguage}});
    // The answer is a product's name.
    platform::http::Request request(url);
    request.setMaximumResponseLength(platform::http::Request::ShortAnswerLimit);
    platform::http::Session::shared()
        ->dataTask(request,
                   [handler](const QByteArray& data, const std::optional<platform::http::Response>&,
                             const platform::OptionalError& error) {
                       handler(data.isEmpty() ? std::nullopt : detail::utf8Text(data), error);
                   })
        ->resume();
}

std::optional<QByteArray> TSUtility::captureScreeniOS(quint32 windowNumber, const QRectF& rect) {
    TS_LOG_FUNCTION("+[TSUtility captureScreeniOS:forRect:]");
    QImage picture = platform::WindowCapture::shared()->captureWindow(windowNumber);
    if (picture.isNull()) {
        TS_LOG_WARNING("CGWindowListCreateImage failed for capture screenshot");
        return std::nullopt;
    }
    picture.setDevicePixelRatio(1.0);
    QImage image = picture;
    if (rect.width() != 0) {
        image = QImage(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(QPointF(0, 0), rect.size()), picture, detail::topLeftRect(rect, picture.size()));
    }
    std::optional<QByteArray> data = detail::pngData(image);
    if (data)
        TS_LOG_INFO("Converted captured image to PNGFiletype data");
    return data;
}

} // namespace tessera
