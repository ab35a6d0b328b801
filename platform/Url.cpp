#include "platform/Url.h"

#include "platform/PercentEncoding.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

// The five parts of RFC 3986; a null QString is an absent part.
struct UrlParts {
    QString scheme;
    QString authority;
    QString path;
    QString query;
    QString fragment;
};

UrlParts split(const QString& url) {
    // The expression of RFC 3986 appendix B.
    static const QRegularExpression pattern(
        QStringLiteral("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(url);
    const auto part = [&match](int group, int content) {
        return match.capturedStart(group) < 0 ? QString() : match.captured(content);
    };
    UrlParts parts;
    parts.scheme = part(1, 2);
    parts.authority = part(3, 4);
    parts.path = match.captured(5);
    parts.query = part(6, 7);
    parts.fragment = part(8, 9);
    if (parts.path.isNull())
        parts.path = QStringLiteral("");
    return parts;
}

QString join(const UrlParts& parts) {
    QString url;
    if (!parts.scheme.isNull())
        url += parts.scheme + QLatin1Char(':');
    if (!parts.authority.isNull())
        url += QStringLiteral("//") + parts.authority;
    url += parts.path;
    if (!parts.query.isNull())
        url += QLatin1Char('?') + parts.query;
    if (!parts.fragment.isNull())
        url += QLatin1Char('#') + parts.fragment;
    return url;
}

// RFC 3986 section 5.2.4.
QString removeDotSegments(QString input) {
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith(QLatin1String("../"))) {
            input.remove(0, 3);
        } else if (input.startsWith(QLatin1String("./"))) {
            input.remove(0, 2);
        } else if (input.startsWith(QLatin1String("/./"))) {
            input.remove(0, 2);
        } else if (input == QLatin1String("/.")) {
            input = QStringLiteral("/");
        } else if (input.startsWith(QLatin1String("/../")) || input == QLatin1String("/..")) {
            input = QLatin1Char('/') + input.mid(input.size() == 3 ? 3 : 4);
            output.truncate(std::max<qsizetype>(output.lastIndexOf(QLatin1Char('/')), 0));
        } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
            input.clear();
        } else {
            const qsizetype next = input.indexOf(QLatin1Char('/'), 1);
            const qsizetype end = next < 0 ? input.size() : next;
            output += input.left(end);
            input.remove(0, end);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
QString merge(const UrlParts& base, const QString& path) {
    if (!base.authority.isNull() && base.path.isEmpty())
        return QLatin1Char('/') + path;
    const qsizetype slash = base.path.lastIndexOf(QLatin1Char('/'));
    return base.path.left(slash + 1) + path;
}

const CharacterSet& queryItemSet() {
    static const CharacterSet set = CharacterSet::urlQueryAllowed().removing(u"&=+");
    return set;
}

QString decodedOrRaw(const QString& text) {
    if (text.isNull())
        return text;
    const QString decoded = percentDecoded(text).value_or(text);
    return decoded.isNull() ? QStringLiteral("") : decoded;
}

} // namespace

QString resolvedUrl(const QString& base, const QString& reference) {
    const UrlParts r = split(reference);
    const UrlParts b = split(base);
    UrlParts t;
    if (!r.scheme.isNull()) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (!r.authority.isNull()) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            if (r.path.isEmpty()) {
                t.path = b.path;
                t.query = r.query.isNull() ? b.query : r.query;
            } else {
                t.path = removeDotSegments(r.path.startsWith(QLatin1Char('/')) ? r.path : merge(b, r.path));
                t.query = r.query;
            }
        }
        t.fragment = r.fragment;
    }
    return join(t);
}

QString urlByAppendingPathComponent(const QString& url, const QString& component) {
    UrlParts parts = split(url);
    QString path = parts.path;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString added = component;
    while (added.startsWith(QLatin1Char('/')))
        added.remove(0, 1);
    parts.path = path + QLatin1Char('/') + added;
    return join(parts);
}

QString urlByAddingQueryItems(const QString& url, const QList<QueryItem>& items) {
    if (items.isEmpty())
        return url;
    QStringList encoded;
    for (const QueryItem& item : items) {
        QString text = percentEncoded(item.name, queryItemSet()).value_or(QString());
        if (!item.value.isNull())
            text += QLatin1Char('=') + percentEncoded(item.value, queryItemSet()).value_or(QString());
        encoded.append(text);
    }
    UrlParts parts = split(url);
    const QString added = encoded.join(QLatin1Char('&'));
    parts.query = parts.query.isEmpty() ? added : parts.query + QLatin1Char('&') + added;
    return join(parts);
}

QList<QueryItem> queryItems(const QString& url) {
    const QString query = split(url).query;
    QList<QueryItem> items;
    if (query.isNull())
        return items;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            items.append({decodedOrRaw(piece), QString()});
        else
            items.append({decodedOrRaw(piece.left(equals)), decodedOrRaw(piece.mid(equals + 1))});
    }
    return items;
}

bool isWebServiceAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"https" || url.scheme() == u"http");
}

} // namespace platform
