#pragma once

#include "platform/Error.h"
#include "platform/http/AuthenticationChallenge.h"

#include <QByteArray>
#include <QString>

namespace platform::http {

class Response;
class SessionTask;

// The delegate of a URL session. Every method is optional. The session holds its
// delegate weakly.
//
// All methods except didReceiveChallenge run on the session's delegate queue, one
// at a time, in the order of the events of each task: the response before its
// body, body data and progress, then the completion. Tasks made with a completion
// handler report their response, data and end through that handler only; their
// upload progress and challenges still come here.
//
// After a task's cancel() no method is called for it any more, except
// didCompleteWithError once with -999.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;

    virtual void didReceiveResponse(SessionTask&, const Response&) {}
    virtual void didReceiveData(SessionTask&, const QByteArray&) {}
    // Upload progress: bytes sent since the last call, the total sent, and the total
    // to send (-1 when the body's length is unknown).
    virtual void didSendBodyData(SessionTask&, qint64 /*bytesSent*/, qint64 /*totalBytesSent*/,
                                 qint64 /*totalBytesExpectedToSend*/) {}
    // Download tasks: bytes written to the download file, and the total expected
    // (-1 when unknown).
    virtual void didWriteData(SessionTask&, qint64 /*bytesWritten*/, qint64 /*totalBytesWritten*/,
                              qint64 /*totalBytesExpectedToWrite*/) {}
    // Download tasks: the file holding the body; it is removed when this returns,
    // so move it to keep it.
    virtual void didFinishDownloadingToLocation(SessionTask&, const QString& /*location*/) {}
    virtual void didCompleteWithError(SessionTask&, const OptionalError&) {}
    // After finishTasksAndInvalidate() or invalidateAndCancel(), once every task ended.
    virtual void didBecomeInvalidWithError(const OptionalError&) {}

    // Runs on the session's network thread while the TLS handshake waits for the
    // answer: answer at once, without waiting on other threads.
    virtual ChallengeResponse didReceiveChallenge(SessionTask&, const AuthenticationChallenge&) { return {}; }
};

} // namespace platform::http
