#pragma once

// A text for a decoded value that names every kind, so that tests tell 1 from
// 1.0 from true from "1" (QVariant's own == does not).

#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QStringList>

#include <ostream>

// Lets test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace testing_archives {

inline QVariant integer(qint64 v) {
    return QVariant::fromValue<qint64>(v);
}

inline QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

inline QString debugText(const platform::Error& error) {
    return error.userInfo().value(platform::Error::DebugDescriptionKey).toString();
}

inline QString typedText(const QVariant& value);

inline QString quotedText(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

inline QString pairsText(const QList<std::pair<QVariant, QVariant>>& pairs) {
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts << typedText(key) + QStringLiteral(": ") + typedText(value);
    return parts.join(QStringLiteral(", "));
}

inline QString typedText(const QVariant& value) {
    using platform::ValueKind;
    if (value.userType() == qMetaTypeId<platform::PlistUid>())
        return QStringLiteral("uid(%1)").arg(value.value<platform::PlistUid>().value);
    if (value.userType() == qMetaTypeId<platform::KeyedDictionary>())
        return QStringLiteral("keyed{%1}").arg(pairsText(value.value<platform::KeyedDictionary>().entries));
    if (value.userType() == qMetaTypeId<platform::KeyedArchiveTop>())
        return QStringLiteral("top") + typedText(value.value<platform::KeyedArchiveTop>().objects);
    switch (platform::kindOf(value)) {
    case ValueKind::Absent: return QStringLiteral("nil");
    case ValueKind::Null: return QStringLiteral("null");
    case ValueKind::Boolean: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case ValueKind::Integer: return QStringLiteral("int(%1)").arg(value.toLongLong());
    case ValueKind::Real: return QStringLiteral("real(%1)").arg(value.toDouble(), 0, 'g', 17);
    case ValueKind::String: return quotedText(value.toString());
    case ValueKind::Data: return QStringLiteral("data(%1)").arg(QString::fromLatin1(value.toByteArray().toBase64()));
    case ValueKind::Date: return QStringLiteral("date(%1)").arg(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case ValueKind::Array: {
        QStringList parts;
        for (const QVariant& member : value.toList())
            parts << typedText(member);
        return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
    }
    case ValueKind::Dictionary: {
        const QVariantMap map = value.toMap();
        QList<std::pair<QVariant, QVariant>> pairs;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            pairs.append({it.key(), it.value()});
        return QStringLiteral("{%1}").arg(pairsText(pairs));
    }
    case ValueKind::Other: break;
    }
    return QStringLiteral("<%1>").arg(QLatin1String(value.typeName()));
}

} // namespace testing_archives
