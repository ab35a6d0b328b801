#include "Error.h"

#include "Value.h"

namespace platform {

Error::Error(QString domain, qint64 code, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

Error::Error(QString domain, qint64 code, const QString& localizedDescription)
    : domain_(std::move(domain)), code_(code) {
    userInfo_.insert(LocalizedDescriptionKey, localizedDescription);
}

QString Error::localizedDescription() const {
    const QVariant description = userInfo_.value(LocalizedDescriptionKey);
    if (description.typeId() == QMetaType::QString)
        return description.toString();
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain_).arg(code_);
}

QVariantMap Error::toPropertyList() const {
    QVariantMap info = userInfo_;
    const QVariant underlying = info.value(UnderlyingErrorKey);
    if (underlying.userType() == qMetaTypeId<Error>())
        info.insert(UnderlyingErrorKey, underlying.value<Error>().toPropertyList());
    return {
        {QStringLiteral("domain"), domain_},
        {QStringLiteral("code"), code_},
        {QStringLiteral("userInfo"), info},
    };
}

std::optional<Error> Error::fromPropertyList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant domain = map.value(QStringLiteral("domain"));
    const QVariant code = map.value(QStringLiteral("code"));
    if (!isString(domain) || !isInteger(code))
        return std::nullopt;
    QVariantMap info = map.value(QStringLiteral("userInfo")).toMap();
    if (const auto underlying = fromPropertyList(info.value(UnderlyingErrorKey)))
        info.insert(UnderlyingErrorKey, QVariant::fromValue(*underlying));
    return Error(domain.toString(), integerValue(code), info);
}

} // namespace platform
