#pragma once

// Base64 (RFC 4648 section 4) and Base64URL (section 5).
//
// Encoding gives one line without breaks; Base64 is padded with "=", Base64URL is
// not (as tokens carry it). Decoding ignores nothing: a character outside the
// alphabet (blanks and line breaks included), a misplaced "=" or a length that
// cannot come from encoding gives nullopt. Base64 must be padded; Base64URL may be
// padded or not.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

QString base64Encode(const QByteArray& data);
std::optional<QByteArray> base64Decode(QStringView text);

QString base64UrlEncode(const QByteArray& data);
std::optional<QByteArray> base64UrlDecode(QStringView text);

} // namespace platform
