#pragma once

// The Base64 text of data (RFC 4648 section 4): padded with "=", one line,
// ASCII only. The advisor session keeps the single sign-on ticket, received
// as bytes, in this form.

#include <QByteArray>
#include <QString>

namespace tav {

QString base64EncodedString(const QByteArray& data);

} // namespace tav
