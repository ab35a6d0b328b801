#include "app/NativeBridge/base/NativeBridgeUtility.h"

#include "app/NativeBridge/base/LanguageManager.h"
#include "app/NativeBridge/base/TextModels.h"
#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/JsonDecoding.h"
#include "platform/MachineIdentity.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QVersionNumber>

#include <array>
#include <utility>

#include <unistd.h>

namespace tessera {

namespace {

// The user defaults of the bridge's bundle, else the standard ones.
std::shared_ptr<platform::UserDefaults> bridgeDefaults() {
    if (const auto bundle = NativeBridgeConstants::bundle(); bundle && !bundle->bundleIdentifier().isEmpty())
        return std::make_shared<platform::UserDefaults>(bundle->bundleIdentifier());
    return platform::UserDefaults::standardUserDefaults();
}

// The preferred languages when the entry is a list of texts; none otherwise.
std::optional<QStringList> preferredLanguages(const platform::UserDefaults& defaults) {
    const QVariant entry = defaults.objectForKey(NativeBridgeConstants::preferredLanguagesKey);
    if (!entry.isValid())
        return QLocale::system().uiLanguages();
    if (!platform::isArray(entry))
        return std::nullopt;
    QStringList languages;
    for (const QVariant& language : entry.toList()) {
        if (!platform::isString(language))
            return std::nullopt;
        languages.append(language.toString());
    }
    return languages;
}

// ["a", "b"], as a list of texts is written out.
QString writtenList(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

const std::array<std::pair<const char*, const QString*>, 6> LanguagePrefixes{{
    {"en-", &NativeBridgeConstants::SupportedLanguages::enUS},
    {"fr-", &NativeBridgeConstants::SupportedLanguages::frFR},
    {"zh-", &NativeBridgeConstants::SupportedLanguages::zhCN},
    {"ja-", &NativeBridgeConstants::SupportedLanguages::jaJP},
    {"ko-", &NativeBridgeConstants::SupportedLanguages::koKR},
    {"pt-", &NativeBridgeConstants::SupportedLanguages::ptBR},
}};

QString noSuchFileText(const QString& path) {
    return QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.")
        .arg(QFileInfo(path).fileName());
}

} // namespace

QString NativeBridgeUtility::getSelectedLanguage() {
    const QString function = QStringLiteral("getSelectedLanguage()");
    QString candidate = NativeBridgeConstants::SupportedLanguages::enUS;
    // An empty list says nothing worth a line.
    if (const std::optional<QStringList> languages = preferredLanguages(*bridgeDefaults()); languages && !languages->isEmpty()) {
        NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("SupportedLanguages: ") + writtenList(*languages), function);
        candidate = languages->first();
    }
    QString code = NativeBridgeConstants::SupportedLanguages::enUS;
    for (const auto& [prefix, language] : LanguagePrefixes) {
        if (candidate.startsWith(QLatin1String(prefix))) {
            code = *language;
            break;
        }
    }
    NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("SelectedLanguage: ") + code, function);
    return code;
}

void NativeBridgeUtility::savedLocalizationDataCameFromAPI(const QByteArray& data) {
    bridgeDefaults()->setObject(data, getSelectedLanguage());
    NB_LOG(NativeBridgeLogLevel::error,
           QStringLiteral("savedLocalizationDataCameFromAPI: Success, AppTranslatorResponse data saved in UserDefaults for ") +
               getSelectedLanguage(),
           QStringLiteral("savedLocalizationDataCameFromAPI(data:)"));
}

void NativeBridgeUtility::loadLastSavedLocalizationDataCameFromAPI() {
    const QString function = QStringLiteral("loadLastSavedLocalizationDataCameFromAPI()");
    const QVariant stored = bridgeDefaults()->objectForKey(getSelectedLanguage());
    if (!platform::isData(stored)) {
        NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("loadLastSavedLocalizationDataCameFromAPI: data not found in UserDefaults"),
               function);
        return;
    }
    const platform::Expected<AppTranslatorResponse> reply = platform::decodeJson<AppTranslatorResponse>(stored.toByteArray());
    if (!reply) {
        NB_LOG(NativeBridgeLogLevel::error,
               QStringLiteral("loadLastSavedLocalizationDataCameFromAPI: Error decoding data: ") + platform::description(reply.error()),
               function);
        return;
    }
    LanguageManager::shared().updateTranslations(*reply);
}

qint64 NativeBridgeUtility::getCurrentTimeInMilliseconds() {
    return platform::Clock::system()->currentTimeMillis();
}

bool NativeBridgeUtility::isDarkMode() {
    const QVariant style = bridgeDefaults()->objectForKey(NativeBridgeConstants::interfaceStyleKey);
    return platform::isString(style) && style.toString() == QLatin1String("Dark");
}

std::optional<QString> NativeBridgeUtility::serialNumber() {
    std::optional<QString> serial = platform::MachineIdentity::shared()->serialNumber();
    if (!serial)
        return std::nullopt;
    const QString trimmed = serial->trimmed();
    NB_LOG(NativeBridgeLogLevel::info, QStringLiteral("User Machine SerialNumber: ") + trimmed, QStringLiteral("serialNumber"));
    return trimmed;
}

QString NativeBridgeUtility::getMachineSerialNumber() {
    const QString serial = serialNumber().value_or(QStringLiteral("Unknown"));
    NB_LOG(NativeBridgeLogLevel::info, QStringLiteral("User Machine SerialNumber: ") + serial, QStringLiteral("getMachineSerialNumber()"));
    return serial;
}

std::optional<QString> NativeBridgeUtility::getMachineModel() {
    return platform::MachineIdentity::shared()->hardwareModel();
}

QString NativeBridgeUtility::getOSVersion() {
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    return QStringLiteral("%1.%2.%3").arg(version.majorVersion()).arg(version.minorVersion()).arg(version.microVersion());
}

QString NativeBridgeUtility::getOSBuildVersion() {
    return QSysInfo::kernelVersion();
}

QString NativeBridgeUtility::getOSVersionString() {
    return QSysInfo::prettyProductName();
}

quint64 NativeBridgeUtility::getPhysicalMemoryInGB() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return (quint64(pages) * quint64(pageSize)) >> 30;
}

QString NativeBridgeUtility::getCurrentDateString() {
    // The pattern's "yyy" is the year written in full.
    QString pattern = NativeBridgeConstants::fileDateFormat;
    pattern.replace(QStringLiteral("yyy"), QStringLiteral("yyyy"));
    return QLocale().toString(platform::Clock::system()->now().toLocalTime(), pattern);
}

QString NativeBridgeUtility::getCurrentUTCDateString() {
    return QLocale::c().toString(platform::Clock::system()->now().toUTC(), NativeBridgeConstants::utcDateFormat);
}

quint64 NativeBridgeUtility::calculateFileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("File size exception=") + noSuchFileText(path),
               QStringLiteral("calculateFileSize(_:)"));
        return 0;
    }
    return quint64(info.size());
}

void NativeBridgeUtility::deleteFile(const QString& file) {
    if (!QFileInfo::exists(file))
        return;
    QFile target(file);
    if (!target.remove()) {
        NB_LOG(NativeBridgeLogLevel::info,
               QStringLiteral("Unable to delete file - ") + file + QStringLiteral(", error=") + target.errorString(),
               QStringLiteral("deleteFile(file:)"));
    }
}

QString base64Encoded(const QString& text) {
    return platform::base64Encode(text.toUtf8());
}

} // namespace tessera
