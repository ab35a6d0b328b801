#pragma once

#include "platform/Error.h"
#include "platform/Queue.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace platform {
class InputStream;
}
namespace platform::http {
class Response;
}

// Request headers, name to value.
using VQServiceHeaders = QMap<QString, QString>;

// The single-sign-on token of the authentication request: none, text (sent as it
// is) or bytes (sent as Base64).
using VQServiceAuthToken = std::variant<std::monostate, QString, QByteArray>;

// The outcome of a request: the HTTP response when one arrived, the body, and the
// error. Called once.
using VQServiceCompletionHandler = std::function<void(const std::optional<platform::http::Response>& response,
                                                      const QByteArray& responseBody,
                                                      const platform::OptionalError& error)>;

// One request to the service, or one of the two built-in requests (authentication
// and logout). Requests are shared between the caller and the engine; the engine
// counts its re-sends in requestCounter.
class VQServiceRequest {
public:
    // Method codes.
    enum HTTPMethod : qint64 { GET = 0, POST = 1, PUT = 2, DELETE = 3, PATCH = 4 };

    // The path is normalised with _validatedServicePath; the method code is not
    // checked here (see _httpMethodToString).
    VQServiceRequest(const QString& servicePath, qint64 httpMethod, const QByteArray& dataBody = QByteArray());
    VQServiceRequest(const QString& servicePath, qint64 httpMethod,
                     std::shared_ptr<platform::InputStream> inputStreamBody);

    QString servicePath;  // null: none
    qint64 httpMethod = GET;
    QByteArray requestBody;  // null: none
    VQServiceHeaders headers;
    QStringList parameters;  // each "escaped name=escaped value"
    bool isAuthenticationRequest = false;
    bool isLogoutRequest = false;
    std::shared_ptr<platform::InputStream> requestStream;
    unsigned requestCounter = 0;
    VQServiceCompletionHandler completionHandler;
    bool needsAuthentication = true;
    bool startRequestImmediately = true;
    qint64 retryCount = -1;  // -1: the configuration's maxRetryCount
    // Cancelling it ends the request wherever it is (waiting for a server
    // session, on the wire, between two attempts): its transfer stops, it is
    // sent no more, and its completion hears -999 once.
    platform::Cancellable cancellation;

    VQServiceHeaders allHeaders() const { return headers; }
    QStringList allParameters() const { return parameters; }

    // A second value for the same name replaces the first. A null value is not a
    // value and stores nothing.
    void addHeaderWithName(const QString& name, const QString& value);
    // Appends "name=value", both escaped with _urlEscapedString, when the escaped
    // name is not empty and the value could be escaped.
    void addParameterWithName(const QString& name, const QString& value);

    // Header values may be secrets: the description shows each one as the given
    // redaction makes it (by default every value reads "<<Redacted>>").
    using HeaderRedaction = std::function<QVariantMap(const QVariantMap& headers)>;
    static QVariantMap redactAllHeaderValues(const QVariantMap& headers);
    // Throws std::invalid_argument for a method code outside 0-4, as
    // _httpMethodToString does.
    QString description(const HeaderRedaction& redaction = redactAllHeaderValues) const;

    // "GET", "POST", "PUT", "DELETE", "PATCH"; any other code is a programming
    // error and throws std::invalid_argument with
    // "Invalid httpMethod value(<code>) passed to +[VQServiceRequest _httpMethodToString:]."
    static QString _httpMethodToString(qint64 httpMethod);
    // Percent-encodes exactly the 30 characters that may not stand in a query name
    // or value; null when the text cannot be encoded.
    static QString _urlEscapedString(const QString& text);
    // Drops a leading "/" (unless it is the whole path) and percent-encodes what
    // may not stand in a URL path; null stays null.
    static QString _validatedServicePath(const QString& path);
    static std::shared_ptr<VQServiceRequest> _logoutRequest();
    // The flag is accepted for callers and adds nothing.
    static std::shared_ptr<VQServiceRequest> _authRequestWithUserName(const QString& userName,
                                                                      const VQServiceAuthToken& token,
                                                                      bool addMobileProxyHeader);
    static QString _base64OfData(const QByteArray& data);
};

using VQServiceRequestPtr = std::shared_ptr<VQServiceRequest>;
