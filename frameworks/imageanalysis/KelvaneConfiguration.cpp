#include "KelvaneConfiguration.h"

#include "configuration/JsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelvane {

namespace {

PIIFormat decodeFormat(const QJsonValue& json, const QStringList& path) {
    const json::ObjectDecoder keys(json, path);
    PIIFormat format;
    format.regEx = keys.optionalText(QStringLiteral("regEx"));
    format.preValidationCheckList = keys.optionalTextList(QStringLiteral("preValidationCheckList"));
    return format;
}

PII decodePII(const QJsonValue& json, const QStringList& path) {
    const json::ObjectDecoder keys(json, path);
    PII pii;
    pii.name = keys.text(QStringLiteral("name"));
    pii.status = keys.text(QStringLiteral("status"));
    pii.textFormat = keys.optionalRecord<PIIFormat>(QStringLiteral("textFormat"), decodeFormat);
    pii.imageFormat = keys.optionalRecord<PIIFormat>(QStringLiteral("imageFormat"), decodeFormat);
    return pii;
}

} // namespace

platform::Expected<PIIFormat> PIIFormat::decode(const QJsonValue& json, const QStringList& codingPath) {
    return json::run<PIIFormat>([&] { return decodeFormat(json, codingPath); });
}

platform::Expected<PII> PII::decode(const QJsonValue& json, const QStringList& codingPath) {
    return json::run<PII>([&] { return decodePII(json, codingPath); });
}

// Keys are read in declaration order; the first failure ends the decode.
platform::Expected<KelvaneConfiguration> KelvaneConfiguration::decode(const QJsonValue& json,
                                                                      const QStringList& codingPath) {
    return json::run<KelvaneConfiguration>([&] {
        const json::ObjectDecoder keys(json, codingPath);
        KelvaneConfiguration c;
        c.confidanceFrameCount_ = keys.integer(QStringLiteral("confidanceFrameCount"));
        c.enableVisionLogs_ = keys.boolean(QStringLiteral("enableVisionLogs"));
        c.countryList_ = keys.textList(QStringLiteral("countryList"));
        c.languageList_ = keys.textList(QStringLiteral("languageList"));
        c.piiSupported_ = keys.list<PII>(QStringLiteral("piiSupported"), decodePII);
        c.memoryThreshold = keys.optionalInteger(QStringLiteral("memoryThreshold"));
        c.iOSMemoryThreshold = keys.optionalInteger(QStringLiteral("iOSMemoryThreshold"));
        c.macOSMemoryThreshold = keys.optionalInteger(QStringLiteral("macOSMemoryThreshold"));
        c.kelvaneOption1_ = keys.optionalText(QStringLiteral("kelvaneOption1"));
        c.kelvaneOption2_ = keys.optionalText(QStringLiteral("kelvaneOption2"));
        c.kelvaneMaskDisablingIsSupported = keys.boolean(QStringLiteral("kelvaneMaskDisablingIsSupported"));
        c.maskingUnmaskingEventsCountThreshold = keys.optionalInteger(QStringLiteral("maskingUnmaskingEventsCountThreshold"));
        c.consecutiveEventsIntervalThreshold = keys.optionalInteger(QStringLiteral("consecutiveEventsIntervalThreshold"));
        c.maskingIntervalThreshold = keys.optionalInteger(QStringLiteral("maskingIntervalThreshold"));
        c.vireoConfidenceThreshold = keys.optionalReal(QStringLiteral("vireoConfidenceThreshold"));
        c.passcodeConfidenceThreshold = keys.optionalReal(QStringLiteral("passcodeConfidenceThreshold"));
        c.vireoPrivacyMaskingEnabled = keys.boolean(QStringLiteral("vireoPrivacyMaskingEnabled"));
        return c;
    });
}

platform::Expected<KelvaneConfiguration> KelvaneConfiguration::decode(const QByteArray& jsonText) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return json::dataCorrupted(parseError.errorString());
    const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return decode(root);
}

} // namespace kelvane
