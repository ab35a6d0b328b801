#include "LogRedaction.h"

#include "Json.h"
#include "Value.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace platform {

bool namesSecret(const QString& name) {
    static const QStringList secretWords{QStringLiteral("token"), QStringLiteral("authorization"), QStringLiteral("cookie"),
                                         QStringLiteral("password"), QStringLiteral("secret")};
    return std::any_of(secretWords.begin(), secretWords.end(),
                       [&](const QString& word) { return name.contains(word, Qt::CaseInsensitive); });
}

namespace {

const QString RedactedValue = QStringLiteral("<<Redacted>>");

// The value with each dictionary entry, at any depth, replaced by what the
// function makes of it (its key and value), or walked into when it makes nothing.
template <typename Entry>
QVariant rewritingEntries(const QVariant& value, const Entry& entry) {
    if (isDictionary(value)) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (std::optional<QVariant> replaced = entry(it.key(), it.value()))
                it.value() = *replaced;
            else
                it.value() = rewritingEntries(it.value(), entry);
        }
        return map;
    }
    if (isArray(value)) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(rewritingEntries(element, entry));
        return list;
    }
    return value;
}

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

} // namespace

QVariant redactingSecrets(const QVariant& value) {
    return rewritingEntries(value, [](const QString& key, const QVariant&) {
        return namesSecret(key) ? std::optional<QVariant>(RedactedValue) : std::nullopt;
    });
}

QString redactedJsonText(const QByteArray& body) {
    const auto parsed = parseJson(body);
    if (!parsed)
        return QString::fromUtf8(body);
    return QString::fromUtf8(writeJson(redactingSecrets(*parsed)).valueOr(QByteArray()));
}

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

QVariant maskingCustomers(const QVariant& value, const QStringList& customerKeys) {
    return rewritingEntries(value, [&customerKeys](const QString& key, const QVariant& entry) {
        return customerKeys.contains(key) && isString(entry) ? std::optional<QVariant>(maskedIdentifier(entry.toString())) : std::nullopt;
    });
}

QString loggable(const QVariant& value, const LogRules& rules) {
    const QVariant shown = rewritingEntries(value, [&rules](const QString& key, const QVariant& entry) -> std::optional<QVariant> {
        if (namesSecret(key) || rules.hiddenKeys.contains(key))
            return RedactedValue;
        if (rules.customerKeys.contains(key) && isString(entry))
            return maskedIdentifier(entry.toString());
        return std::nullopt;
    });
    return boundedForLog(description(shown));
}

} // namespace platform
