/*
 * Decides, without touching widgets or the network, whether the installed console may be used,
 * what the case-id fields show, what the key request contains and whether a refused request is
 * tried again. The functions return values for the caller to apply. SessionKeyThrottle alone keeps
 * state, a count of retries, so one object has to serve all the attempts that share a limit.
 */
#include "app/console/ConsoleRequestRules.h"

#include "app/console/ConsoleErrors.h"
#include "app/foundation/TSConfigurationManager.h"
#include "platform/Value.h"

namespace tessera::console {

bool consoleVersionMatches(const QString& installed, const QString& expected) {
    // The added dot makes the match stop at a component's end: "1.2" accepts "1.2.5" but not
    // "1.20". It works one way only, so an installed "1.2" does not match an expected "1.2.5".
    return installed == expected || installed.startsWith(expected + QLatin1Char('.'));
}

platform::OptionalError consoleCheckError(const std::optional<QVariantMap>& details) {
    if (!details || platform::stringValue(details->value(QStringLiteral("outpostAppPath"))).isEmpty())
        return consoleError(NotInstalled);
    const QString installed = platform::stringValue(details->value(QStringLiteral("outpostVersion")));
    const QString expected = platform::stringValue(details->value(QStringLiteral("outpostAppLatestVersion")));
    // The empty tests come first because an installed "1.2" compared with an empty expected
    // version would fail the match and be reported as 302.
    if (installed.isEmpty() || expected.isEmpty() || consoleVersionMatches(installed, expected))
        return std::nullopt;
    return consoleError(VersionMismatch);
}

LaunchScreenFields launchScreenFor(bool advisorEntered, const QString& hostCaseId) {
    LaunchScreenFields fields;
    // The defaults go back untouched, so the connect button and both texts keep what they have.
    if (advisorEntered)
        return fields;
    fields.enableConnect = true;
    fields.hideHostCaseId = false;
    fields.hideCustomerCaseId = true;
    if (!hostCaseId.isEmpty()) {
        fields.hostCaseIdText = hostCaseId;
        fields.customerCaseIdText = hostCaseId;
    } else {
        // An engaged but empty string clears the field; leaving the optional unset would keep the
        // old text.
        fields.hostCaseIdText = QString();
        fields.customerCaseIdText = QStringLiteral("nocase");
        fields.hideCaseIdLabel = true;
    }
    return fields;
}

QVariantMap sessionKeyRequest(const SessionKeyRequestInputs& inputs) {
    // A missing host key becomes an empty string, so its entry is still sent.
    const auto host = [&inputs](const char* key) {
        const QVariant value = inputs.hostDetails.value(QLatin1String(key));
        return value.isValid() ? platform::stringValue(value) : QString();
    };
    QVariantMap input{{QStringLiteral("businessUnit"), inputs.advisorInfo.value(QStringLiteral("advisorBusinessUnit"))},
                      {QStringLiteral("tesseraId"), inputs.advisorInfo.value(QStringLiteral("tesseraId"))}};
    // Without a case id the entry is absent, not empty.
    if (inputs.caseId)
        input.insert(QStringLiteral("caseId"), *inputs.caseId);
    const QVariant aws = inputs.advisorInfo.value(QStringLiteral("outpostProfile")).toMap().value(QStringLiteral("outpostAWSEnabled"));
    input.insert(QStringLiteral("outpostAWSEnabled"), aws.isValid() ? aws : QVariant(false));
    const bool standalone = inputs.standalone;
    input.insert(QStringLiteral("appName"), standalone ? QStringLiteral("STANDALONE") : QStringLiteral("QUILLET"));
    input.insert(QStringLiteral("interactionId"), standalone ? QStringLiteral("DEAD") : host("INTERACTION_ID"));
    input.insert(QStringLiteral("communicationMode"), standalone ? QStringLiteral("VOICE") : host("COMMUNICATION_TYPE"));
    if (!standalone) {
        input.insert(QStringLiteral("agentId"), host("AGENT_ID"));
        input.insert(QStringLiteral("placeStationId"), host("PLACE_STATION_ID"));
    }
    input.insert(QStringLiteral("sessionType"), inputs.training ? QStringLiteral("TR") : QStringLiteral("PW"));
    if (!inputs.externalKey.isEmpty())
        input.insert(QStringLiteral("externalKey"), inputs.externalKey);
    return {{QStringLiteral("api"), platform::number(qint64(2001))}, {QStringLiteral("inputParams"), input}};
}

SessionKeyThrottle::Settings SessionKeyThrottle::configuredSettings() {
    // A setting that is not loaded keeps its default: off, 0 retries, 5 seconds.
    Settings settings;
    if (const auto enabled = TSConfigurationManager::loadedValueForName(QStringLiteral("OUTPOST_THROTTLE_SESSIONKEY")))
        settings.enabled = platform::boolValue(*enabled);
    if (const auto maximum = TSConfigurationManager::loadedValueForName(QStringLiteral("OUTPOST_THROTTLE_SESSIONKEY_MAXRETRY")))
        settings.maximumRetries = qint32(platform::integerValue(*maximum));
    if (const auto seconds = TSConfigurationManager::loadedValueForName(QStringLiteral("OUTPOST_THROTTLE_SESSIONKEY_RETRYDURATION")))
        settings.retrySeconds = qint32(platform::integerValue(*seconds));
    return settings;
}

std::optional<std::chrono::seconds> SessionKeyThrottle::retryAfter(const QVariant& reply, const Settings& settings) {
    if (!settings.enabled || !platform::isDictionary(reply))
        return std::nullopt;
    const QVariant code = reply.toMap().value(QStringLiteral("responseCode"));
    // Only an integer 0 counts as accepted. It leaves the count as it is, so earlier retries still
    // count later.
    if (platform::isInteger(code) && platform::integerValue(code) == 0)
        return std::nullopt;
    // With a maximum of 3, three refusals get a delay and the fourth gets none.
    if (tries_ >= settings.maximumRetries)
        return std::nullopt;
    ++tries_;
    return std::chrono::seconds(settings.retrySeconds);
}

} // namespace tessera::console
