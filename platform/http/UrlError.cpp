#include "UrlError.h"

#include <QUrl>

namespace platform::http {

QString UrlError::descriptionFor(int code, const QString& failingUrl) {
    switch (code) {
    case Cancelled:
        return QStringLiteral("cancelled");
    case BadURL:
        return QStringLiteral("bad URL");
    case TimedOut:
        return QStringLiteral("The request timed out.");
    case UnsupportedURL:
        return QStringLiteral("unsupported URL");
    case CannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case CannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case NetworkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case HTTPTooManyRedirects:
        return QStringLiteral("too many HTTP redirects");
    case BadServerResponse:
        return QStringLiteral("bad server response");
    case RequestBodyStreamExhausted:
        return QStringLiteral("request body stream exhausted");
    case NotConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case DataLengthExceedsMaximum:
        return QStringLiteral("resource exceeds maximum size");
    case SecureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case ServerCertificateUntrusted:
        return QStringLiteral("The certificate for this server is invalid. You might be connecting to a server that is "
                              "pretending to be \u201C%1\u201D which could put your confidential information at risk.")
            .arg(QUrl(failingUrl).host());
    default:
        return {};
    }
}

Error UrlError::redirectRefused(int status, const QString& failingUrl, const QString& target) {
    const QUrl to(target);
    const QString origin = to.isValid() && !to.host().isEmpty()
                               ? to.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
                               : QStringLiteral("an address that is not one");
    QVariantMap info{{FailingURLStringKey, failingUrl},
                     {Error::LocalizedDescriptionKey,
                      QStringLiteral("The server answered with a %1 redirect to %2, which this request does not follow.")
                          .arg(status)
                          .arg(origin)}};
    return Error(Domain, BadServerResponse, info);
}

Error UrlError::make(int code, const QString& failingUrl, const OptionalError& underlying) {
    QVariantMap info{{FailingURLStringKey, failingUrl}};
    const QString description = descriptionFor(code, failingUrl);
    if (!description.isNull())
        info.insert(Error::LocalizedDescriptionKey, description);
    if (underlying)
        info.insert(Error::UnderlyingErrorKey, QVariant::fromValue(*underlying));
    return Error(Domain, code, info);
}

} // namespace platform::http
