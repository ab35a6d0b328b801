#include "app/channels/operations/HostFieldRules.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Value.h"

#include <algorithm>

namespace tessera {

namespace {

bool hostFieldOnlyOf(const QString& text, const QString& allowed) {
    return std::all_of(text.cbegin(), text.cend(), [&](QChar c) { return allowed.contains(c); });
}

bool refuseHostField(platform::OptionalError* error, const char* key) {
    if (error)
        *error = platform::Error(localizedText(QLatin1String(key)), 0);
    return false;
}

bool isEmptyHostField(const QVariant& value) {
    return platform::isString(value) && value.toString().isEmpty();
}

} // namespace

bool HostFieldRules::validateForQuilletMandatoryFields(const QVariantMap& message, platform::OptionalError* error) {
    const char* const function = "+[TSSAppDelegate validateForQuilletMandatoryFields:error:]";
    static const QString digits = QStringLiteral("1234567890");
    static const QString interactionCharacters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_-");
    TS_LOG_DEBUG_IN(function, "START");
    const QVariant caseIdValue = message.value(QStringLiteral("CASEID"));
    const QString caseId = platform::stringValue(caseIdValue);
    if (caseId.size() > 20)
        return refuseHostField(error, "LOC_TSSCaseIdLen");
    if (!caseIdValue.isValid() || platform::isNull(caseIdValue) || !hostFieldOnlyOf(caseId, digits))
        return refuseHostField(error, "LOC_InValidCharacterSet");

    const QVariant interactionValue = message.value(QStringLiteral("INTERACTION_ID"));
    const QString interaction = platform::stringValue(interactionValue);
    if (isEmptyHostField(interactionValue))
        return refuseHostField(error, "LOC_TSSInteractionIdEmpty");
    if (interaction.size() > 100)
        return refuseHostField(error, "LOC_TSSInteractionIdLen");
    if (!interactionValue.isValid() || platform::isNull(interactionValue) ||
        !hostFieldOnlyOf(QString(interaction).replace(QLatin1Char(' '), QLatin1Char('_')), interactionCharacters))
        return refuseHostField(error, "LOC_InValidCharacterSet");
    TS_LOG_DEBUG_IN(function, "END");
    return true;
}

bool HostFieldRules::validateForMandatoryFields(const QVariantMap& message, platform::OptionalError* error) {
    const char* const function = "+[TSSAppDelegate validateForMandatoryFields:error:]";
    TS_LOG_DEBUG_IN(function, "START");
    const auto length = [&](const char* key) { return platform::stringValue(message.value(QLatin1String(key))).size(); };
    if (isEmptyHostField(message.value(QStringLiteral("interactionId"))))
        return refuseHostField(error, "LOC_TSSInteractionIdEmpty");
    if (length("interactionId") > 100)
        return refuseHostField(error, "LOC_TSSInteractionIdLen");
    if (isEmptyHostField(message.value(QStringLiteral("StationId"))))
        return refuseHostField(error, "LOC_TSSStationIdEmpty");
    if (length("StationId") > 50)
        return refuseHostField(error, "LOC_TSSStationIdLen");
    if (length("CaseId") > 20)
        return refuseHostField(error, "LOC_TSSCaseIdLen");
    TS_LOG_DEBUG_IN(function, "END");
    return true;
}

} // namespace tessera
