#pragma once

// URL texts: joining a base and a path, and query items. Work is done on the
// text as given (nothing is normalised or re-encoded beyond what each function
// says), so that URLs reach servers exactly as built.

#include <QList>
#include <QString>

namespace platform {

struct QueryItem {
    QString name;
    QString value;  // null when the item has no "="

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// `reference` resolved against `base` as RFC 3986 section 5.2 does it: a full URL
// stays itself, "/x" replaces the path, "x" replaces the base's last segment
// ("https://h/api/" + "v1/x" gives "https://h/api/v1/x"), "." and ".." segments are
// removed.
QString resolvedUrl(const QString& base, const QString& reference);

// The URL with `component` added to its path after exactly one "/"; its query and
// fragment are kept.
QString urlByAppendingPathComponent(const QString& url, const QString& component);

// The URL with the items added to its query ("?" or "&" before them), names and
// values percent-encoded with the URL query set less "&", "=" and "+".
QString urlByAddingQueryItems(const QString& url, const QList<QueryItem>& items);

// The items of the URL's query in order, percent-decoded (a part that does not
// decode keeps its text); "+" stays "+".
QList<QueryItem> queryItems(const QString& url);

// Whether the text is an http or https address with a host, as a setting that
// names a service must be.
bool isWebServiceAddress(const QString& text);

} // namespace platform
