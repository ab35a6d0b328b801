#pragma once

#include <QString>
#include <QVariantMap>

namespace platform::http {
class Request;
}

// Builds the request of one long poll.
class ServerConnection {
public:
    // POST of the body's compact JSON to the URL. Only the body and the URL are
    // used: the poll carries no credential.
    static platform::http::Request conxnReqToTWS(const QVariantMap& body, const QString& sessionID,
                                                 const QString& serverURL, const QString& authToken);
};
