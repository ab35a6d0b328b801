#pragma once

// The request plumbing of the storage client that every build of the client
// shares: this client (OstromFS.cpp) and the older build carried in the
// application (app/legacystorage), whose client, records and request layer
// are classes of their own under the same names. Each step is a template
// over the client (and its request and record types) and uses only what
// both builds have: config(), credential(), delegate(), the log methods,
// _fetchAuthroizationHeadersForOpType, canConnectToOstromServers,
// _isNetworkFailureError, _parseErrorFromCompletedRequest,
// _ostromConnectivityCheck, and the request's own fields.
//
// The request context every request carries ("bucketid", "opType", and
// "authError" once the delegate refused it) and the server's error header
// are named here for both.

#include "frameworks/networking/storage/OstromFSTypes.h"

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/LogRedaction.h"
#include "platform/Operation.h"
#include "platform/Paths.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace ostromfs::core {

inline const QString BucketIdContextKey = QStringLiteral("bucketid");
inline const QString OperationTypeContextKey = QStringLiteral("opType");
inline const QString AuthErrorContextKey = QStringLiteral("authError");
inline const QString ServerErrorHeader = QStringLiteral("x-ostrom-server-error");
inline const QString TopicRevisionHeader = QStringLiteral("x-ostrom-topic-rev");
inline constexpr qsizetype LargestLoggedBody = 102400;
inline constexpr double DefaultRequestTimeout = 60.0;

// A build's types, as the upload and download cores name them; a flavour of
// a core takes them from here.
template <typename ClientT, typename FileT, typename OperationT, typename RequestT, typename ConfigT, typename DelegateT,
          typename ProgressHandlerT>
struct CoreTypes {
    using Client = ClientT;
    using File = FileT;
    using Operation = OperationT;
    using Request = RequestT;
    using Config = ConfigT;
    using Delegate = DelegateT;
    using ProgressHandler = ProgressHandlerT;
};

// The request hook's common part: the delegate's authorization headers for
// the request's operation type and bucket (a refusal cancels the request and
// leaves the error in its context), then the "Host" header, without cookies.
template <typename Client, typename Request>
void addAuthorizationAndHost(Client& client, Request& request) {
    const QVariantMap context = request.contextInfo().toMap();
    platform::OptionalError error;
    const auto headers = client._fetchAuthroizationHeadersForOpType(platform::intValue(context.value(OperationTypeContextKey)),
                                                                    platform::stringValue(context.value(BucketIdContextKey)), error);
    if (error) {
        QVariantMap withError = context;
        withError.insert(AuthErrorContextKey, QVariant::fromValue(*error));
        request.setContextInfo(withError);
        request.cancel();
    } else if (headers && !headers->isEmpty()) {
        request.addHTTPHeaderFields(*headers);
    } else {
        client._logErrorMessage("User level authorization headers not included!");
    }
    const QUrl url(request.url());
    request.addHTTPHeaderFields(
        {{QStringLiteral("Host"), url.port() > 0 ? platform::format("%@:%d", url.host(), url.port()) : url.host()}});
    request.setShouldHandleCookies(false);
}

// What every request carries before it is queued: the topic's revision when
// the configuration asks for it, and the bucket and operation type as its
// context.
template <typename Client, typename Request>
void prepareRequest(Client& client, Request& request, const QString& bucketID, qint32 operationType) {
    const auto config = client.config();
    if (config && config->version().isValid() && config->includeTopicVersionInRequests())
        request.addHTTPHeaderFields({{TopicRevisionHeader, platform::stringValue(config->version())}});
    request.setContextInfo(QVariantMap{{BucketIdContextKey, bucketID.isNull() ? QStringLiteral("") : bucketID},
                                       {OperationTypeContextKey, platform::number(qint64(operationType))}});
}

// The request for a verb with the headers given; "Content-Length" "0" is
// added when there is no body.
template <typename Request, typename Client>
std::shared_ptr<Request> verbRequest(const Client& client, const QString& verb, const QString& identifier, qint32 method,
                                     const QVariantMap& headers, const QByteArray& body) {
    auto request = Request::initWithURL(client._urlOfVerb(verb, identifier), method, body);
    QVariantMap fields = headers;
    if (body.isEmpty() && !fields.contains(QStringLiteral("Content-Length")))
        fields.insert(QStringLiteral("Content-Length"), QStringLiteral("0"));
    request->addHTTPHeaderFields(fields);
    return request;
}

// Queues the request; `finished` runs in its completion block with the
// client, which the block holds, and the request, which it holds weakly.
template <typename Client, typename RequestPtr, typename Finished>
void sendRequest(Client& client, const RequestPtr& request, const QString& bucketID, qint32 operationType, Finished finished,
                 bool veryHighPriority) {
    using Request = typename RequestPtr::element_type;
    const std::weak_ptr<Request> weakRequest = request;
    request->setCompletionBlock([client = client.shared_from_this(), weakRequest, finished = std::move(finished)] {
        if (const auto request = weakRequest.lock())
            finished(*client, *request);
    });
    if (veryHighPriority)
        request->setQueuePriority(platform::Operation::VeryHigh);
    client._sendRequest(request, bucketID, operationType);
}

// The delegate's authorization headers, when the traffic server is in use.
template <typename Client>
std::optional<QVariantMap> authorizationHeaders(Client& client, qint32 operationType, const QString& bucketID,
                                                platform::OptionalError& error) {
    const auto config = client.config();
    const auto delegate = client.delegate();
    if (!config || !config->useOstromTrafficServer() || !delegate)
        return std::nullopt;
    platform::OptionalError delegateError;
    auto headers = delegate->ostromFSAuthorizationHeadersForOperation(client, operationType, bucketID, delegateError);
    error = delegateError;
    return headers;
}

// Traffic lines, with the values of headers and JSON keys that name secrets
// left out; they go to the logging queue in order, as every line does.
template <typename Client, typename Request>
void logSentRequest(Client& client, Request& request) {
    const auto urlRequest = request.urlRequest();
    if (!urlRequest)
        return;
    client._logTransactionMessage("------------\nURL: %@ %@\nRequest Headers:\n%@\n------------\n", urlRequest->httpMethod(),
                                  urlRequest->url(), platform::loggableValue(urlRequest->allHTTPHeaderFields().toMap()));
}

template <typename Client, typename Request>
void logFinishedRequest(Client& client, Request& request) {
    if (request.isCancelled())
        return;
    const auto urlRequest = request.urlRequest();
    const auto response = request.httpResponse();
    const QByteArray body = request.responseHTTPBody();
    QString text = platform::format("------------\nURL: %@ %@\nStatusCode: %i\nResponse Headers:\n%@\n",
                                    urlRequest ? urlRequest->httpMethod() : QString(), request.url(), request.statusCode(),
                                    platform::loggableValue(response ? response->headers().toMap() : QVariantMap()));
    if (!body.isEmpty()) {
        if (body.size() > LargestLoggedBody)
            text += platform::format("Not logging response body because its larger than 100KB. Response Size: %i\n", body.size());
        else
            text += platform::format("Response Body:\n%@\n", platform::redactedJsonText(body));
    }
    text += QStringLiteral("------------\n");
    client._logTransactionMessage("%@", text);
}

// The error of a finished request: 401, the server's error header, the
// delegate's refusal, the request's own error; a network failure, or no
// answer while the servers cannot be reached, as -1000; else "unknown".
template <typename Client, typename Request>
platform::Error parseErrorFromCompletedRequest(Client& client, const Request& request) {
    const auto response = request.httpResponse();
    const int status = response ? response->statusCode() : 0;
    const auto config = client.config();
    platform::OptionalError error;
    const QString serverError = response ? response->valueForHTTPHeaderField(ServerErrorHeader) : QString();
    const QVariant authError = request.contextInfo().toMap().value(AuthErrorContextKey);
    if (status == 401) {
        error = ostromfs::error(ostromfs::ErrorNotAuthorized,
                                platform::format("You are not authorized to use %@'s asset service",
                                                 config ? config->appName() : QString()));
    } else if (!serverError.isEmpty()) {
        error = ostromfs::error(status, serverError);
    } else if (authError.userType() == qMetaTypeId<platform::Error>()) {
        error = authError.value<platform::Error>();
    } else if (request.error()) {
        error = request.error();
    }
    if (client._isNetworkFailureError(error) || (!response && !client.canConnectToOstromServers()))
        error = ostromfs::error(ostromfs::ErrorNetworkFailure, QStringLiteral("Network Failure."));
    if (!error) {
        client._logErrorMessage("Unknown error. StatusCode: %i, URL: %@, Request headers : %@, Response Headers: %@", status,
                                request.url(), platform::loggableValue(request.httpHeaderFields()),
                                response ? platform::loggableValue(response->headers().toMap()) : QVariant());
        error = ostromfs::error(status, QStringLiteral("Unknown error occurred. Please try again."));
    }
    client._logErrorMessage("OstromFS Parsed Error: %@", error->localizedDescription());
    return *error;
}

// With pausing on network failures on: the client's -1000 and the platform's
// time-out, host not found, cannot connect, connection lost, not connected.
template <typename Config>
bool isNetworkFailureError(const Config* config, const platform::OptionalError& error) {
    if (!error || !config || !config->pauseTransfersOnNetworkFailure())
        return false;
    if (error->domain() == ostromfs::ErrorDomain)
        return error->code() == ostromfs::ErrorNetworkFailure;
    if (error->domain() == QLatin1String("NSURLErrorDomain")) {
        switch (error->code()) {
        case -1009:
        case -1005:
        case -1004:
        case -1003:
        case -1001:
            return true;
        default:
            return false;
        }
    }
    return false;
}

// The "metadata" part of an upload: times, creator and permissions, and the
// file's service metadata.
template <typename Client, typename FilePtr>
QVariantMap metaDataDictForFile(const Client& client, const FilePtr& file) {
    const QString now = Client::_tsStringFromDate(QDateTime::currentDateTimeUtc());
    const auto credential = client.credential();
    return {{QStringLiteral("attr"),
             QVariantMap{{QStringLiteral("createTime"), now},
                         {QStringLiteral("modTime"), now},
                         {QStringLiteral("creator"), credential ? credential->userName() : QString()},
                         {QStringLiteral("permissions"), QStringLiteral("rwrxrwxrwx")}}},
            {QStringLiteral("extAttr"), file->metadata()}};
}

template <typename Config>
QString cacheDirectory(const Config* config) {
    const QString folder = config ? config->cacheFolder() : QString();
    return folder.isEmpty() ? platform::Paths::temporary() : folder;
}

// Queue priority by size: up to 1 MiB high, 5 MiB normal, 10 MiB low, then
// very low; folders keep theirs.
template <typename File>
void assignPriorityForTransferRequest(platform::Operation& request, const File& file) {
    if (file.isFolder())
        return;
    const quint64 size = file.fileSize();
    if (size <= 1048576)
        request.setQueuePriority(platform::Operation::High);
    else if (size <= 5242880)
        request.setQueuePriority(platform::Operation::Normal);
    else if (size <= 10485760)
        request.setQueuePriority(platform::Operation::Low);
    else
        request.setQueuePriority(platform::Operation::VeryLow);
}

template <typename FilePtr>
QList<FilePtr> flattenFileHeirarchy(const FilePtr& file) {
    if (!file->isFolder())
        return {file};
    QList<FilePtr> files;
    for (const auto& child : file->children())
        files += flattenFileHeirarchy(child);
    return files;
}

// Takes the item out of its parent, and a parent left empty out of its own;
// `resize` gives each parent left its size again.
template <typename FilePtr, typename Resize>
void updateParentsAfterDeletingChild(const FilePtr& item, Resize resize) {
    auto child = item;
    while (const auto parent = child->parent()) {
        auto children = parent->children();
        children.removeIf([&](const FilePtr& each) { return each == child; });
        parent->setChildren(children);
        resize(parent);
        if (!children.isEmpty())
            return;
        child = parent;
    }
}

// The item of a metadata or listing reply, handed to `handler`: the
// service's error for a status other than 200, the connectivity check's (or
// an unknown error) for an empty body, after `onEmptyBody` (the build's own
// line, if any), and else what the build's `readItem` makes of the body.
template <typename Client, typename Request, typename Handler, typename ReadItem, typename OnEmptyBody>
void finishItemFetch(Client& client, Request& request, const Handler& handler, ReadItem readItem, OnEmptyBody onEmptyBody) {
    if (request.statusCode() != 200) {
        handler(nullptr, client._parseErrorFromCompletedRequest(request));
        return;
    }
    const QByteArray body = request.responseHTTPBody();
    if (body.isEmpty()) {
        onEmptyBody();
        const auto connectivity = client._ostromConnectivityCheck();
        handler(nullptr, connectivity ? *connectivity
                                      : ostromfs::error(ostromfs::ErrorValidation,
                                                        QStringLiteral("Unknown error occurred. Please try again.")));
        return;
    }
    auto item = readItem(body);
    if (!item) {
        client._logErrorMessage("%@", item.error().localizedDescription());
        handler(nullptr, item.error());
        return;
    }
    handler(*item, std::nullopt);
}

} // namespace ostromfs::core
