#include "LogRedaction.h"

#include "Json.h"
#include "Value.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

const QString RedactedValue = QStringLiteral("<<Redacted>>");
const QString NameValueNameKey = QStringLiteral("name");
const QString NameValueValueKey = QStringLiteral("value");

// A configuration entry whose name marks its value a secret.
bool configurationNamesSecret(const QVariantMap& container) {
    const QVariant name = container.value(NameValueNameKey);
    return isString(name) && namesSecret(name.toString());
}

// The value with each dictionary entry, at any depth, replaced by what the
// function makes of it (its container, key and value), or walked into when it
// makes nothing; none when nothing changes, so that a value without secrets
// is not copied.
template <typename Entry>
std::optional<QVariant> rewrittenEntries(const QVariant& value, const Entry& entry) {
    if (isDictionary(value)) {
        const QVariantMap original = value.toMap();
        std::optional<QVariantMap> changed;
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            std::optional<QVariant> replaced = entry(original, it.key(), it.value());
            if (!replaced)
                replaced = rewrittenEntries(it.value(), entry);
            if (!replaced)
                continue;
            if (!changed)
                changed = original;
            changed->insert(it.key(), *replaced);
        }
        return changed ? std::optional<QVariant>(*changed) : std::nullopt;
    }
    if (isArray(value)) {
        const QVariantList original = value.toList();
        std::optional<QVariantList> changed;
        for (qsizetype i = 0; i < original.size(); ++i) {
            std::optional<QVariant> replaced = rewrittenEntries(original.at(i), entry);
            if (!replaced)
                continue;
            if (!changed)
                changed = original;
            (*changed)[i] = *replaced;
        }
        return changed ? std::optional<QVariant>(*changed) : std::nullopt;
    }
    return std::nullopt;
}

// The name as the secret words are looked for in it.
QString folded(const QString& name) {
    QString text = name.toLower();
    text.remove(QLatin1Char('_'));
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char(' '));
    return text;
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

bool namesSecret(const QString& name) {
    static const QStringList secretWords{QStringLiteral("token"),    QStringLiteral("authorization"), QStringLiteral("cookie"),
                                         QStringLiteral("password"), QStringLiteral("secret"),        QStringLiteral("ticket"),
                                         QStringLiteral("sessionkey")};
    const QString text = folded(name);
    return name.compare(QLatin1String("sessionId"), Qt::CaseInsensitive) == 0
           || std::any_of(secretWords.begin(), secretWords.end(), [&](const QString& word) { return text.contains(word); });
}

bool namesCustomer(const QString& name) {
    static const QStringList customerKeys{QStringLiteral("customerCorvanaId"), QStringLiteral("CUSTOMER_CORVANA_ID"),
                                          QStringLiteral("lookupId"),          QStringLiteral("customerZuid"),
                                          QStringLiteral("customerAlternateZuid"), QStringLiteral("NimbraId"),
                                          QStringLiteral("customerName"),      QStringLiteral("CUSTOMER_NAME")};
    return customerKeys.contains(name, Qt::CaseInsensitive);
}

QString redactedJsonText(const QByteArray& body) {
    const auto parsed = parseJson(body);
    if (!parsed)
        return QString::fromUtf8(body);
    return QString::fromUtf8(writeJson(loggableValue(*parsed)).valueOr(QByteArray()));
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

QVariant loggableValue(const QVariant& value, const QStringList& moreCustomerKeys) {
    return rewrittenEntries(value, [&moreCustomerKeys](const QVariantMap& container, const QString& key,
                                                       const QVariant& entry) -> std::optional<QVariant> {
        if (namesSecret(key) || (key == NameValueValueKey && configurationNamesSecret(container)))
            return RedactedValue;
        if ((namesCustomer(key) || moreCustomerKeys.contains(key)) && isString(entry))
            return maskedIdentifier(entry.toString());
        return std::nullopt;
    }).value_or(value);
}

QString loggable(const QVariant& value, const QStringList& moreCustomerKeys) {
    return boundedForLog(description(loggableValue(value, moreCustomerKeys)));
}

} // namespace platform
