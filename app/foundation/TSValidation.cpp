#include "app/foundation/TSValidation.h"

#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QDir>

#include <optional>

namespace tessera {

namespace {

const QString BundleVersionKey = QStringLiteral("CFBundleVersion");
constexpr qint64 VersionMismatchEvent = 3104;

std::optional<QString> bundleVersion(const platform::Bundle& bundle) {
    if (!bundle.isValid())
        return std::nullopt;
    const QVariant version = bundle.objectForInfoDictionaryKey(BundleVersionKey);
    return platform::isString(version) ? std::optional<QString>(version.toString()) : std::nullopt;
}

QVariant orAbsent(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// The global domain alone, as the platform's defaults read it "in" that domain.
bool isLockdownModeEnabled() {
    const platform::UserDefaults global(QStringLiteral(".GlobalPreferences"), QStringList());
    const QVariant value = global.objectForKey(TSValidation::LockdownModeDefaultKey);
    return (platform::isBool(value) || platform::isNumber(value)) && platform::boolValue(value);
}

} // namespace

QString TSValidation::agentBundlePath() {
    return QDir(platform::Paths::machineApplicationSupport()).filePath(QStringLiteral("TesseraAgent/TesseraAgent.app"));
}

void TSValidation::validateTesseraMandatoryRequirementsWithHandler(const Handler& handler) {
    const std::optional<QString> serial = TSUtility::getMacSerialNumber();
    platform::OptionalError error;
    if (!serial || serial->isEmpty())
        error = platform::Error(ErrorDomain, SerialNumberMissing);
    else if (isLockdownModeEnabled())
        error = platform::Error(ErrorDomain, LockdownModeEnabled);
    if (handler)
        handler(error);
}

void TSValidation::validateTesseraMandatoryRequirementsAfterUserSessionCreationWithHandler(const Handler& handler) {
    TS_LOG_FUNCTION("+[TSValidation validateTesseraMandatoryRequirementsAfterUserSessionCreationWithHandler:]");
    const std::optional<QString> own = bundleVersion(platform::Bundle::main());
    TS_LOG_INFO("Tessera Bundle VersionString:%@", orAbsent(own));
    const std::optional<QString> agent = bundleVersion(platform::Bundle(agentBundlePath()));
    TS_LOG_INFO("TesseraAgent Bundle VersionString:%@", orAbsent(agent));

    platform::OptionalError error;
    if (!own || !agent || own->isEmpty() || *own != *agent) {
        TSEventManager::logEventWithEventId(
            VersionMismatchEvent,
            platform::format("Tessera Bundle VersionString:%@, TesseraAgent Bundle VersionString:%@",
                             own.value_or(QStringLiteral("")), agent.value_or(QStringLiteral(""))));
        error = platform::Error(ErrorDomain, BundleVersionMismatch);
    }
    if (handler)
        handler(error);
}

} // namespace tessera
