#pragma once

#include <QString>

// Errors of the service request client. Besides these, callers see the HTTP
// status of an authentication reply that named no user (code = status, user info
// "HTTPResponse"), "Authentication Failed." with the configured
// authentication-failure status, transport errors ("NSURLErrorDomain", -999 for
// requests abandoned by killSession) and the errors of the delegate's parser.
inline const QString VQServiceErrorDomain = QStringLiteral("com.corvana.qor.tolmek.vqservice");

enum VQServiceErrorCode : qint64 {
    // Reachability monitoring runs and the host is not reachable.
    VQServiceErrorHostNotReachable = -1,
    // A session was needed and no data source (or delegate) could provide it.
    VQServiceErrorNoDatasource = -2,
    // The data source, the application or the authentication reply did not answer
    // within the service's session wait time-out.
    VQServiceErrorSessionTimedOut = -3,
    // The request could not be turned into a URL request (a method code outside 0-4).
    VQServiceErrorInvalidRequest = -4,
};
