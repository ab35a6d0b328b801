#include "app/shareflows/SessionInfo.h"

#include <array>
#include <utility>

namespace tessera {

namespace {

const QString ReturnParamsKey = QStringLiteral("returnParams");

// The five fields with their keys, in declaration order.
template <typename Details>
auto sessionDetailFields(Details& details) {
    using Field = std::pair<const char*, decltype(&details.sstId)>;
    return std::array<Field, 5>{Field{"sstId", &details.sstId}, Field{"ssToken", &details.ssToken},
                                Field{"sstSessionId", &details.sstSessionId}, Field{"ssType", &details.ssType},
                                Field{"lsid", &details.lsid}};
}

} // namespace

SessionDetails SessionDetails::fromJson(const platform::JsonObject& json) {
    SessionDetails details;
    for (const auto& [key, field] : sessionDetailFields(details))
        *field = json.optional<QString>(QString::fromLatin1(key));
    return details;
}

QVariantMap SessionDetails::toJson() const {
    QVariantMap json;
    for (const auto& [key, field] : sessionDetailFields(*this))
        if (*field)
            json.insert(QString::fromLatin1(key), **field);
    return json;
}

QString SessionDetails::description() const {
    QString text;
    for (const auto& [key, field] : sessionDetailFields(*this))
        text += QString::fromLatin1(key) + QStringLiteral(": ") + field->value_or(QString()) + QStringLiteral(" \n ");
    return text;
}

SessionInfo SessionInfo::fromJson(const platform::JsonObject& json) {
    return {json.optional<SessionDetails>(ReturnParamsKey)};
}

QVariantMap SessionInfo::toJson() const {
    QVariantMap json;
    if (sessionDetails)
        json.insert(ReturnParamsKey, sessionDetails->toJson());
    return json;
}

} // namespace tessera
