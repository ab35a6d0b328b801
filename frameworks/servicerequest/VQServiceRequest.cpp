#include "VQServiceRequest.h"

#include "platform/Base64.h"
#include "platform/Format.h"
#include "platform/PercentEncoding.h"
#include "platform/Value.h"

#include <stdexcept>

namespace {

const QString UsernameHeader = QStringLiteral("X-Corvana-ZU-Username");
const QString TokenHeader = QStringLiteral("X-Corvana-OSX-SSO-Token");
const QString RedactedValue = QStringLiteral("<<Redacted>>");

// The characters that the service's query parser treats as syntax.
const platform::CharacterSet& queryEscapedCharacters() {
    static const auto set = platform::CharacterSet::allExcept(u"*!'();:@+$,/?%#[]\"<>~`{}|^.\\&=");
    return set;
}

QString encodedOrNull(const std::optional<QString>& encoded) {
    return encoded ? *encoded : QString();
}

QVariantMap headersAsDictionary(const VQServiceHeaders& headers) {
    QVariantMap map;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

VQServiceRequest::VQServiceRequest(const QString& path, qint64 method, const QByteArray& dataBody)
    : servicePath(_validatedServicePath(path)), httpMethod(method), requestBody(dataBody) {}

VQServiceRequest::VQServiceRequest(const QString& path, qint64 method,
                                   std::shared_ptr<platform::InputStream> inputStreamBody)
    : servicePath(_validatedServicePath(path)), httpMethod(method), requestStream(std::move(inputStreamBody)) {}

void VQServiceRequest::addHeaderWithName(const QString& name, const QString& value) {
    if (value.isNull())
        return;
    headers.insert(name, value);
}

void VQServiceRequest::addParameterWithName(const QString& name, const QString& value) {
    if (value.isNull())
        return;
    const auto escapedName = platform::percentEncoded(name, queryEscapedCharacters());
    const auto escapedValue = platform::percentEncoded(value, queryEscapedCharacters());
    if (!escapedName || escapedName->isEmpty() || !escapedValue)
        return;
    parameters.append(platform::format("%@=%@", *escapedName, *escapedValue));
}

QVariantMap VQServiceRequest::redactAllHeaderValues(const QVariantMap& headers) {
    QVariantMap redacted;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        redacted.insert(it.key(), RedactedValue);
    return redacted;
}

QString VQServiceRequest::description(const HeaderRedaction& redaction) const {
    if (isAuthenticationRequest)
        return platform::format("<VQServiceRequest %p: Auth Request>", static_cast<const void*>(this));
    if (isLogoutRequest)
        return platform::format("<VQServiceRequest %p: Logout Request>", static_cast<const void*>(this));
    const QString headerText =
        headers.isEmpty() ? QString() : platform::description(QVariant(redaction(headersAsDictionary(headers))));
    return platform::format("%p <VQServiceRequest: %@ /%@ %@>", static_cast<const void*>(this),
                            _httpMethodToString(httpMethod), servicePath, headerText);
}

QString VQServiceRequest::_httpMethodToString(qint64 method) {
    switch (method) {
    case GET:
        return QStringLiteral("GET");
    case POST:
        return QStringLiteral("POST");
    case PUT:
        return QStringLiteral("PUT");
    case DELETE:
        return QStringLiteral("DELETE");
    case PATCH:
        return QStringLiteral("PATCH");
    }
    throw std::invalid_argument(platform::format("Invalid httpMethod value(%i) passed to %s.", method,
                                                 "+[VQServiceRequest _httpMethodToString:]")
                                    .toStdString());
}

QString VQServiceRequest::_urlEscapedString(const QString& text) {
    return encodedOrNull(platform::percentEncoded(text, queryEscapedCharacters()));
}

QString VQServiceRequest::_validatedServicePath(const QString& path) {
    if (path.isNull())
        return {};
    const QString trimmed = path.size() > 1 && path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return encodedOrNull(platform::percentEncoded(trimmed, platform::CharacterSet::urlPathAllowed()));
}

std::shared_ptr<VQServiceRequest> VQServiceRequest::_logoutRequest() {
    auto request = std::make_shared<VQServiceRequest>(QString(), POST);
    request->isLogoutRequest = true;
    request->needsAuthentication = false;
    return request;
}

std::shared_ptr<VQServiceRequest> VQServiceRequest::_authRequestWithUserName(const QString& userName,
                                                                             const VQServiceAuthToken& token,
                                                                             bool /*addMobileProxyHeader*/) {
    auto request = std::make_shared<VQServiceRequest>(QString(), POST);
    request->needsAuthentication = false;
    request->isAuthenticationRequest = true;
    request->retryCount = 3;
    request->addHeaderWithName(UsernameHeader, userName);
    if (const auto* bytes = std::get_if<QByteArray>(&token))
        request->addHeaderWithName(TokenHeader, _base64OfData(*bytes));
    else if (const auto* text = std::get_if<QString>(&token))
        request->addHeaderWithName(TokenHeader, *text);
    return request;
}

QString VQServiceRequest::_base64OfData(const QByteArray& data) {
    return platform::base64Encode(data);
}
