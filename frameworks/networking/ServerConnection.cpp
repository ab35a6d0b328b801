#include "ServerConnection.h"

#include "NSDictionaryJSONCategories.h"

#include "platform/http/Request.h"

namespace {
const QString JsonType = QStringLiteral("application/json");
}

platform::http::Request ServerConnection::conxnReqToTWS(const QVariantMap& body, const QString& /*sessionID*/,
                                                        const QString& serverURL, const QString& /*authToken*/) {
    platform::http::Request request(serverURL);
    request.setHttpMethod(QStringLiteral("POST"));
    const QByteArray json = NSDictionaryJSONCategories::toJSON(body).value_or(QByteArray());
    request.setValueForHTTPHeaderField(JsonType, QStringLiteral("Accept"));
    request.setValueForHTTPHeaderField(JsonType, QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QString::number(json.size()), QStringLiteral("Content-Length"));
    request.setHttpBody(json);
    request.setMaximumResponseLength(platform::http::Request::DocumentLimit);
    return request;
}
