#pragma once

// Transport failures as the platform reports them: domain "NSURLErrorDomain" with
// the platform's codes, so that callers can decide retries and pauses on the code.
// The user info carries "NSErrorFailingURLStringKey" (the request's URL), the
// platform's description where it has a fixed one, and, for failures found by the
// transport, an underlying error of domain "com.corvana.platform.curl" with the
// transport's own code and message for the logs.

#include "platform/Error.h"

#include <QString>

namespace platform::http {

class UrlError {
public:
    static inline const QString Domain = QStringLiteral("NSURLErrorDomain");
    static inline const QString FailingURLStringKey = QStringLiteral("NSErrorFailingURLStringKey");
    static inline const QString TransportErrorDomain = QStringLiteral("com.corvana.platform.curl");

    enum Code : int {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        HTTPTooManyRedirects = -1007,
        BadServerResponse = -1011,
        CannotDecodeContentData = -1015,
        RequestBodyStreamExhausted = -1021,
        NotConnectedToInternet = -1009,
        FileDoesNotExist = -1100,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
        ClientCertificateRejected = -1205,
        CannotWriteToFile = -3003,
    };

    // The error for `code` with the failing URL and, when given, the underlying error.
    static Error make(int code, const QString& failingUrl, const OptionalError& underlying = std::nullopt);

    // A redirect the request may not follow (Request::RedirectCheck): a bad
    // server response whose description names the redirect's status and the
    // origin it leads to (never its path or query, which may carry a token).
    static Error redirectRefused(int status, const QString& failingUrl, const QString& target);

    // The platform's description of the code; a null string for codes that have
    // none of their own (the error then shows the generic text).
    static QString descriptionFor(int code, const QString& failingUrl);
};

} // namespace platform::http
