#pragma once

// The application's interface texts: looked up by key ("LOC_...") in the main
// bundle's default string table, with the empty text as the default value, so
// that a key missing from the table gives the key itself.

#include "platform/Format.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessera {

QString localizedText(const QString& key);

// A text used as a format ("%@", "%ld", ...) filled with the arguments, as
// the platform's string formatting fills it.
template <typename... Args>
QString formattedText(const QString& text, const Args&... args) {
    const QByteArray format = text.toUtf8();
    return platform::format(std::string_view(format.constData(), std::size_t(format.size())), args...);
}

// The key's text used as a format.
template <typename... Args>
QString localizedFormat(const QString& key, const Args&... args) {
    return formattedText(localizedText(key), args...);
}

// Tests: the lookup that localizedText performs; nullptr restores the bundle's.
void setLocalizedTextLookupForTesting(std::function<QString(const QString& key)> lookup);

} // namespace tessera

// A read-only static text of a holder, looked up once, on its first read
// (thread-safe), and kept for the life of the process.
#define TS_LOCALIZED_TEXT(name, key)                                   \
    static const QString& name() {                                     \
        static const QString text = ::tessera::localizedText(QStringLiteral(key)); \
        return text;                                                   \
    }
