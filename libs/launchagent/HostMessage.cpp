#include "libs/launchagent/HostMessage.h"

#include "platform/KeyedArchive.h"
#include "platform/Value.h"

namespace tessera::hostmessage {

std::optional<qint64> messageIdentifier(const QVariantMap& message) {
    return platform::exactInteger(message.value(MessageIdKey));
}

namespace {

platform::Error formatError(const QString& what, const platform::OptionalError& underlying = std::nullopt) {
    QVariantMap info{{QStringLiteral("message"), HostMessageFormatText},
                     {platform::Error::LocalizedDescriptionKey, HostMessageFormatText},
                     {platform::Error::DebugDescriptionKey, what}};
    if (underlying)
        info.insert(platform::Error::UnderlyingErrorKey, underlying->toPropertyList());
    return platform::Error(HostMessageErrorDomain, HostMessageFormatError, info);
}

} // namespace

platform::OptionalError messageIdentifierKindError(const QVariantMap& message) {
    if (!message.contains(MessageIdKey) || messageIdentifier(message))
        return std::nullopt;
    return formatError(QStringLiteral("MESSAGE_ID is neither a number nor decimal text: ")
                       + platform::description(message.value(MessageIdKey)));
}

platform::Expected<QVariantMap> decodeHostMessage(const QByteArray& archive) {
    auto decoded = platform::keyedUnarchive(archive, platform::AnyArchiveRoot);
    if (!decoded)
        return formatError(QStringLiteral("not a keyed archive"), decoded.error());
    if (decoded->typeId() != QMetaType::QVariantMap)
        return formatError(QStringLiteral("the archive's root is not a dictionary of string keys"));
    QVariantMap message = decoded->toMap();
    if (auto error = messageIdentifierKindError(message))
        return *error;
    return message;
}

void putIfPresent(QVariantMap& message, const QString& key, const QVariant& value) {
    if (value.isValid() && !value.isNull())
        message.insert(key, value);
}

QVariantMap echoReply(const QVariantMap& request, const QString& apiVersion) {
    QVariantMap reply;
    putIfPresent(reply, MessageIdKey, request.value(MessageIdKey));
    putIfPresent(reply, TxnGuidKey, request.value(TxnGuidKey));
    const QVariant interaction = request.value(InteractionIdKey);
    reply.insert(InteractionIdKey, interaction.isValid() && !interaction.isNull() ? interaction : QVariant(QString()));
    putIfPresent(reply, ApiVersionKey, apiVersion.isNull() ? QVariant() : QVariant(apiVersion));
    return reply;
}

} // namespace tessera::hostmessage
