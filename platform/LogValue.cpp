#include "platform/LogValue.h"

#include "platform/Value.h"

#include <QTextBoundaryFinder>

namespace platform {

namespace {

const QString RedactedValue = QStringLiteral("<<Redacted>>");

// Where each user-perceived character of the text starts, and the text's end.
QList<qsizetype> graphemeBoundaries(const QString& text) {
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

// The text with the characters [first, last) (counted as user-perceived
// characters) replaced by one "x" each.
QString maskCharacters(const QString& text, const QList<qsizetype>& boundaries, qsizetype first, qsizetype last) {
    return text.left(boundaries.at(first)) + QString(last - first, QLatin1Char('x')) + text.mid(boundaries.at(last));
}

QVariant redacted(const QVariant& value, const LogRules& rules) {
    if (isDictionary(value)) {
        QVariantMap map = value.toMap();
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            if (rules.hiddenKeys.contains(entry.key()))
                entry.value() = RedactedValue;
            else if (rules.customerKeys.contains(entry.key()) && isString(entry.value()))
                entry.value() = maskedIdentifier(entry.value().toString());
            else
                entry.value() = redacted(entry.value(), rules);
        }
        return map;
    }
    if (isArray(value)) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = redacted(item, rules);
        return list;
    }
    return value;
}

} // namespace

QString boundedForLog(const QString& text) {
    if (text.size() <= MaximumLoggedCharacters)
        return text;
    return text.left(MaximumLoggedCharacters) + QStringLiteral("\u2026 (%1 characters)").arg(text.size());
}

QString maskedIdentifier(const QString& identifier) {
    if (identifier.isEmpty())
        return identifier;
    const QList<qsizetype> boundaries = graphemeBoundaries(identifier);
    const qsizetype count = boundaries.size() - 1;
    const qsizetype at = identifier.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const qsizetype before = boundaries.indexOf(at);
        if (before < 2)
            return identifier;
        return maskCharacters(identifier, boundaries, 1, before);
    }
    if (count < 3)
        return identifier;
    return maskCharacters(identifier, boundaries, 0, count - 2);
}

QString loggable(const QVariant& value, const LogRules& rules) {
    return boundedForLog(description(redacted(value, rules)));
}

} // namespace platform
