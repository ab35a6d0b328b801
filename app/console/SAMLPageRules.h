#pragma once

// What the console's SAML sign-in reads from pages and sends back: the launch
// token of a page, the SAML request and the identity provider's address of
// the sign-in page's form, and the assertion consumer's form body.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera::saml {

inline const QString LoginScriptPrefix = QStringLiteral("action=login&mechanism=elevate_token&token=");

// The text between "token=" and the next "=", "&" or line break of the part
// that follows the login script's pattern; empty without one.
QString extractToken(const QString& page);

// {"actionURL", "SAMLRequest"} of the sign-in page: the first form named
// "saml" gives the address, the first input named "SAMLRequest" anywhere in
// the body its value. None when the page does not parse or the value is
// missing or empty; both entries left out when that form has no action.
std::optional<QVariantMap> getSAMLRequestAttributes(const QByteArray& page);

// The bytes as UTF-8 text; bytes that are not UTF-8 read as no text.
QString utf8Text(const QByteArray& bytes);

// "SAMLResponse=" and the value with the 30 reserved characters encoded.
QByteArray assertionConsumerBody(const QString& samlResponse);

} // namespace tessera::saml
