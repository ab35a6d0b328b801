#pragma once

// URL sessions over libcurl, in place of the platform's URL session.
//
// A session owns a network thread that drives all of its transfers; the
// transfer library is called on that thread only. What a task reports (response,
// data, progress, end) is delivered on the session's delegate queue, never on the
// network thread: the queue named at creation, or a serial queue of the session's
// own. A session without delegate reports through the completion handlers of its
// tasks (the platform's default kind); a session with a delegate reports the
// events of tasks made without handler to it (the file-transfer kind). See
// SessionDelegate for the order of the calls.
//
// Transfers:
//  - Requests go out with the method, headers and body of the Request; the
//    configuration's additional headers are added where the request does not set
//    the same field. Redirects are followed (at most 16) to the request's own
//    origin and where its redirect check allows, keeping a method other than
//    GET and HEAD only through 307 and 308 (Request::RedirectCheck); any other
//    redirect ends the task with UrlError::redirectRefused. Responses with a
//    content coding are decoded.
//  - A body stream is pulled on the network thread. When it has nothing available
//    (InputStream::hasBytesAvailable() false before its end), its transfer pauses
//    and the stream is asked again every 10 ms, so a slow stream stalls only its own
//    request. Bodies of unknown length go out chunked.
//  - The time-out is an idle one: a request fails with -1001 when no byte has moved
//    in either direction for its time-out, connecting included. Besides, a reply
//    has a whole time, counted from the moment the request has gone out whole
//    (Request::replyTimeoutInterval, 60 s unless set): a reply that comes a byte
//    at a time fails with -1001 too.
//  - Received data waiting on the delegate queue is bounded: past 4 MB the transfer
//    stops reading from the network until the delegate has caught up.
//  - Transport failures are platform::Errors of UrlError::Domain (see UrlError.h).
//    A body that cannot be read ends the task with the body's own error: the
//    stream's streamError(), or "NSPOSIXErrorDomain" for a file (a file that
//    cannot be opened gives UrlError::FileDoesNotExist).
//    A body that ends before its declared length (a stream short of its
//    "Content-Length", a file that shrank while it was sent) ends the task at
//    once with -1021 (UrlError::RequestBodyStreamExhausted).
//
// A session stays alive while it has running tasks, even when its owner released
// it; releasing it means finishTasksAndInvalidate().

#include "platform/Error.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/SessionConfiguration.h"
#include "platform/http/SessionDelegate.h"
#include "platform/http/SessionTask.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Queue;
}

namespace platform::http {

class Session {
public:
    // Data and upload tasks: the body received (empty on failure), the response
    // when one arrived, and the error.
    using DataCompletion =
        std::function<void(const QByteArray& data, const std::optional<Response>& response, const OptionalError& error)>;
    // Download tasks: the file holding the body (removed when the handler returns;
    // null on failure), the response, and the error.
    using DownloadCompletion =
        std::function<void(const QString& location, const std::optional<Response>& response, const OptionalError& error)>;

    static std::shared_ptr<Session> create(SessionConfiguration configuration = {},
                                           std::weak_ptr<SessionDelegate> delegate = {},
                                           std::shared_ptr<Queue> delegateQueue = nullptr);
    // The process's shared session: default configuration, no delegate.
    static std::shared_ptr<Session> shared();
    // Installs another session as the process's shared one (tests; see
    // ScopedOverride in platform/SharedInstance.h) and returns the one it
    // replaced; nullptr makes a new default one on next use. Callers that took
    // the shared session before keep it.
    static std::shared_ptr<Session> setShared(std::shared_ptr<Session> session);

    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionConfiguration& configuration() const;
    const std::shared_ptr<Queue>& delegateQueue() const;

    // The body of the request (bytes or stream), if any, is sent.
    SessionTaskPtr dataTask(const Request& request, DataCompletion completion = nullptr);
    // The given bytes or file are the body, whatever the request holds.
    SessionTaskPtr uploadTaskFromData(const Request& request, const QByteArray& body,
                                      DataCompletion completion = nullptr);
    SessionTaskPtr uploadTaskFromFile(const Request& request, const QString& path,
                                      DataCompletion completion = nullptr);
    // The body is the request's body stream (reported through the delegate).
    SessionTaskPtr uploadTaskWithStreamedRequest(const Request& request);
    // The response body goes to a temporary file.
    SessionTaskPtr downloadTask(const Request& request, DownloadCompletion completion = nullptr);

    // No new tasks; running ones finish, then the delegate hears didBecomeInvalid.
    void finishTasksAndInvalidate();
    // Same, cancelling every task first.
    void invalidateAndCancel();

private:
    struct Impl;
    explicit Session(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using SessionPtr = std::shared_ptr<Session>;

} // namespace platform::http
