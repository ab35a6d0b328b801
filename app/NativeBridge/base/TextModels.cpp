#include "app/NativeBridge/base/TextModels.h"

#include "app/NativeBridge/base/JsonCoding.h"
#include "platform/Value.h"

namespace tessera {

using json_coding::putOptional;

#define NB_TEXT_KEY_TEXT(member, accessor, key) \
    case CodingKeys::member: return QStringLiteral(key);
#define NB_TEXT_KEY_FROM_TEXT(member, accessor, key) \
    if (text == QLatin1String(key))        \
        return CodingKeys::member;
#define NB_TEXT_READ(member, accessor, key) section.member = json.optional<QString>(QStringLiteral(key));
#define NB_TEXT_WRITE(member, accessor, key) putOptional(json, QStringLiteral(key), member);

#define NB_TEXT_SECTION_CODE(Name, TEXTS)                                       \
    QString Name::stringValue(CodingKeys key) {                                 \
        switch (key) { TEXTS(NB_TEXT_KEY_TEXT) }                                \
        return QString();                                                       \
    }                                                                           \
    std::optional<Name::CodingKeys> Name::codingKey(const QString& text) {      \
        TEXTS(NB_TEXT_KEY_FROM_TEXT)                                            \
        return std::nullopt;                                                    \
    }                                                                           \
    Name Name::fromJson(const platform::JsonObject& json) {                     \
        Name section;                                                           \
        TEXTS(NB_TEXT_READ)                                                     \
        return section;                                                         \
    }                                                                           \
    QVariantMap Name::toJson() const {                                          \
        QVariantMap json;                                                       \
        TEXTS(NB_TEXT_WRITE)                                                    \
        return json;                                                            \
    }

NB_TEXT_SECTION_CODE(AlertModel, NB_ALERT_TEXTS)
NB_TEXT_SECTION_CODE(CommonModel, NB_COMMON_TEXTS)
NB_TEXT_SECTION_CODE(DiagnosticsModel, NB_DIAGNOSTICS_TEXTS)

#undef NB_TEXT_SECTION_CODE
#undef NB_TEXT_WRITE
#undef NB_TEXT_READ
#undef NB_TEXT_KEY_FROM_TEXT
#undef NB_TEXT_KEY_TEXT

QString NBTranslationMap::stringValue(CodingKeys key) {
    switch (key) {
    case CodingKeys::alert: return QStringLiteral("alert");
    case CodingKeys::commom: return QStringLiteral("commom");
    case CodingKeys::diagnosticsStatus: return QStringLiteral("diagnosticsStatus");
    }
    return QString();
}

std::optional<NBTranslationMap::CodingKeys> NBTranslationMap::codingKey(const QString& text) {
    for (const CodingKeys key : {CodingKeys::alert, CodingKeys::commom, CodingKeys::diagnosticsStatus}) {
        if (text == stringValue(key))
            return key;
    }
    return std::nullopt;
}

NBTranslationMap NBTranslationMap::fromJson(const platform::JsonObject& json) {
    NBTranslationMap map;
    map.alert = json.optional<AlertModel>(stringValue(CodingKeys::alert));
    map.commom = json.optional<CommonModel>(stringValue(CodingKeys::commom));
    map.diagnosticsStatus = json.optional<DiagnosticsModel>(stringValue(CodingKeys::diagnosticsStatus));
    return map;
}

QVariantMap NBTranslationMap::toJson() const {
    QVariantMap json;
    putOptional(json, stringValue(CodingKeys::alert), alert);
    putOptional(json, stringValue(CodingKeys::commom), commom);
    putOptional(json, stringValue(CodingKeys::diagnosticsStatus), diagnosticsStatus);
    return json;
}

NBResponseStatus NBResponseStatus::fromJson(const platform::JsonObject& json) {
    NBResponseStatus status;
    status.code = json.value<qint64>(QStringLiteral("code"));
    status.message = json.value<QString>(QStringLiteral("message"));
    status.errorCode = json.value<qint64>(QStringLiteral("errorCode"));
    status.errorMessage = json.optional<QString>(QStringLiteral("errorMessage"));
    return status;
}

QVariantMap NBResponseStatus::toJson() const {
    QVariantMap json{{QStringLiteral("code"), platform::number(code)},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("errorCode"), platform::number(errorCode)}};
    putOptional(json, QStringLiteral("errorMessage"), errorMessage);
    return json;
}

AppTranslatorResponse AppTranslatorResponse::fromJson(const platform::JsonObject& json) {
    AppTranslatorResponse response;
    response.translationMap = json.value<NBTranslationMap>(QStringLiteral("translationMap"));
    response.responseStatus = json.value<NBResponseStatus>(QStringLiteral("responseStatus"));
    response.locale = json.value<QString>(QStringLiteral("locale"));
    return response;
}

QVariantMap AppTranslatorResponse::toJson() const {
    return {{QStringLiteral("translationMap"), translationMap.toJson()},
            {QStringLiteral("responseStatus"), responseStatus.toJson()},
            {QStringLiteral("locale"), locale}};
}

LanguageRequest LanguageRequest::fromJson(const platform::JsonObject& json) {
    return LanguageRequest{json.value<QString>(QStringLiteral("locale"))};
}

QVariantMap LanguageRequest::toJson() const {
    return {{QStringLiteral("locale"), locale}};
}

} // namespace tessera
