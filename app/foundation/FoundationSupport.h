#pragma once

// Small helpers shared by the foundation's sources; not part of its interface.

#include <QByteArray>
#include <QString>

#include <optional>

class QImage;

namespace tessera::detail {

// The error domain of the application's own failures.
inline const QString HalyardErrorDomain = QStringLiteral("com.corvana.Halyard");
// The server configuration value that asks for an identity-cache reload at connect.
inline const QString ReloadIXSCacheAtConnectName = QStringLiteral("RELOAD_IXS_CACHE_AT_CONNECT");

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes);

// The picture as PNG; none when it cannot be encoded.
std::optional<QByteArray> pngData(const QImage& image);

// A line on standard error. That is no private console: where the networking
// framework's or the agent's file logger runs, standard error points at its log
// file. Personal identifiers and secrets never go into such a line.
void consoleLog(const QString& text);

} // namespace tessera::detail
