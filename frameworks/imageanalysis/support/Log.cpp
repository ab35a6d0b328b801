#include "support/Log.h"

#include <QLocale>

#include <cmath>

namespace kelvane::support {

QString decimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString decimalList(const QList<double>& values) {
    QStringList parts;
    parts.reserve(values.size());
    for (double value : values)
        parts << decimal(value);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString textList(const QStringList& values) {
    QStringList parts;
    parts.reserve(values.size());
    for (const QString& value : values)
        parts << u'"' + value + u'"';
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString redacted(const QString& kind, const QString& text) {
    return QStringLiteral("<%1, %2 characters>").arg(kind).arg(text.size());
}

QString redactedList(const QString& kind, const QStringList& texts) {
    QStringList parts;
    parts.reserve(texts.size());
    for (const QString& text : texts)
        parts << redacted(kind, text);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

} // namespace kelvane::support
