// The console sign-in's page rules: reading any page never crashes; a token
// found holds no separator; a request found is never empty; the consumer's
// body leaves none of the reserved characters unencoded.
#include "app/console/SAMLPageRules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = tessera::saml::utf8Text(bytes);
    const QString token = tessera::saml::extractToken(text);
    if (token.contains(QLatin1Char('=')) || token.contains(QLatin1Char('&')) || token.contains(QLatin1Char('\n')) ||
        token.contains(QLatin1Char('\r')))
        std::abort();
    if (const auto attributes = tessera::saml::getSAMLRequestAttributes(bytes)) {
        if (attributes->contains(QStringLiteral("SAMLRequest")) && attributes->value(QStringLiteral("SAMLRequest")).toString().isEmpty())
            std::abort();
    }
    const QByteArray body = tessera::saml::assertionConsumerBody(text);
    for (const char reserved : QByteArray("*!'();:@+$,/?#[]\"<>~`{}|^.\\&"))
        if (body.indexOf(reserved, 13) >= 0)
            std::abort();
    return 0;
}
