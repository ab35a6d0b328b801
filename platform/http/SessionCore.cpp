/*
 * Runs the HTTP transfers of one session on a single network thread that drives a libcurl multi
 * handle. Calls from other threads queue a command under mutex_ and wake that thread, which turns
 * a submitted task into a Transfer, admits it within the limit per server and is then called back
 * by libcurl for heads, bodies, progress and TLS. Results reach the delegate or the completion
 * handler through the task's queue, while challenges are put to the delegate directly on the
 * network thread. finish() ends a transfer, and deliverCompletion() lets only the first end of a
 * task count. After invalidate() no task is accepted, and the loop leaves once commands and
 * transfers have run out.
 */
#include "SessionCore.h"

#include "CurlSupport.h"

#include "platform/InputStream.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/Queue.h"
#include "platform/http/CookieStore.h"
#include "platform/http/ServerTrust.h"
#include "platform/http/UrlError.h"
#include "platform/Mutex.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::http::detail {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How soon a paused body stream is asked again for bytes. serviceTransfers() does the asking, and
// pollTimeoutMilliseconds() keeps the loop from sleeping past it.
constexpr auto StreamPollInterval = 10ms;
constexpr auto LongestPoll = 1000ms;
// Receiving pauses above 4 MiB of undelivered chunks and resumes only below 1 MiB, so that a slow
// delegate does not make the transfer flip between the two with every chunk. The backlog is tested
// before a chunk is added, so it can pass 4 MiB by one chunk.
constexpr qint64 MaxPendingDelivery = 4 * 1024 * 1024;
constexpr qint64 ResumePendingDelivery = 1024 * 1024;
constexpr long MaxRedirects = 16;

CURLM* asMulti(void* multi) {
    return static_cast<CURLM*>(multi);
}

bool isHttps(const QUrl& address) {
    return address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Scheme, host and port, the port the scheme's own when the address names
// none: the key under which connections to one server are counted, and what
// a redirect may lead to without its caller's leave.
QString originOf(const QUrl& address) {
    return address.scheme().toLower() + QLatin1String("://") + address.host().toLower() + QLatin1Char(':') +
           QString::number(address.port(isHttps(address) ? 443 : 80));
}

// A header field that could end the field early or start another one is not sent.
bool isSendable(const HeaderFields::Field& field) {
    // A colon is refused only in the name, where it would end the name early; values such as
    // addresses may hold one.
    auto hasForbidden = [](const QString& text, bool isName) {
        return std::any_of(text.begin(), text.end(), [isName](QChar c) {
            return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0) || (isName && c == QLatin1Char(':'));
        });
    };
    return !field.first.trimmed().isEmpty() && !hasForbidden(field.first, true) && !hasForbidden(field.second, false);
}

// The request's time-out, else the configuration's; one that is not a positive
// number of seconds counts as the platform's default of 60 s.
Clock::duration idleTimeoutOf(std::optional<double> requested, double configured) {
    constexpr double Default = 60.0;
    constexpr double Longest = 365.0 * 24 * 3600;  // keeps the arithmetic of deadlines in range
    auto usable = [](double seconds) { return std::isfinite(seconds) && seconds > 0; };
    double seconds = requested.value_or(configured);
    // An unusable value of the request falls back to the configuration's before the default: 0
    // requested with 30 configured gives 30 s, and 0 with 0 gives 60 s.
    if (!usable(seconds))
        seconds = usable(configured) ? configured : Default;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, Longest)));
}

// The request's reply time, else the configuration's; none when it is not a
// positive number of seconds.
Clock::duration replyTimeoutOf(std::optional<double> requested, double configured) {
    constexpr double Longest = 365.0 * 24 * 3600;
    // Unlike the idle time-out, a 0 set by the request does not fall back: 0 requested with 60
    // configured means no reply limit for that request.
    const double seconds = requested.value_or(configured);
    if (!std::isfinite(seconds) || seconds <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, Longest)));
}

// The slot under which an SSL_CTX carries its Transfer. It is allocated once for the process,
// since the code that stores the pointer and the code that reads it must use the same index.
int sslTransferIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

// One running task on the network thread.
struct Transfer {
    enum class Body { None, Data, File, Stream };

    // The core owns this object through transfers_, so the reference stays valid for the
    // transfer's whole life.
    SessionCore& core;
    SessionTaskPtr task;
    // Shared with the blocks on the delegate queue, which can run after this transfer has been
    // destroyed.
    std::shared_ptr<TaskState> state;
    CURL* easy = nullptr;
    // libcurl does not copy this list, so it has to live as long as the handle may send from it.
    curl_slist* headerList = nullptr;
    std::shared_ptr<CookieStore> cookies;  // keeps the shared cookie list alive while the handle uses it
    // Taken from the request's own address and not changed by redirects, so that finish() lowers
    // the same count that admit() raised.
    QString hostKey;
    // True once the handle is in the multi handle and counted in activePerHost_; until then the
    // transfer may stand in waiting_. finish() relies on it to undo the right one of the two.
    bool admitted = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Body body = Body::None;
    QByteArray bodyData;
    qint64 bodyPosition = 0;
    int bodyFd = -1;
    std::shared_ptr<InputStream> bodyStream;
    // While this is negative the length is unknown and the body may end anywhere; otherwise
    // onReadBody() treats an earlier end as a failure.
    qint64 bodyLength = SessionTask::TransferSizeUnknown;
    // Bytes handed to libcurl since the last rewind, which can be ahead of what has gone out.
    qint64 bodyRead = 0;
    qint64 reportedSent = 0;

    bool sendPaused = false;     // the body stream had nothing available
    bool receivePaused = false;  // the delegate queue is behind
    Clock::time_point nextStreamPoll;
    Clock::time_point lastActivity;
    Clock::duration idleTimeout{};
    Clock::duration replyTimeout{};                  // zero: no deadline
    std::optional<Clock::time_point> replyDeadline;  // once the request is sent whole
    curl_off_t lastUploadCount = 0;
    curl_off_t lastDownloadCount = 0;

    int status = 0;
    // The fields of the newest head only: each status line clears them, so an interim or redirect
    // head leaves nothing behind.
    QList<HeaderFields::Field> headerLines;
    // Set by the first publishResponse(), so that a task gets one response even when trailer
    // fields end like a second head.
    bool published = false;
    bool collect = false;  // the body goes to the completion handler
    QByteArray collected;

    QString downloadPath;
    int downloadFd = -1;
    qint64 downloadWritten = 0;

    // finish() puts this ahead of libcurl's result, which would say only that a callback stopped
    // the transfer.
    OptionalError failure;  // decided here rather than by the transport
    // Set by the TLS callbacks; progressCallback() stops the transfer on it, and finish() reports
    // it as a cancellation.
    bool challengeCancelled = false;

    Transfer(SessionCore& owner, SessionTaskPtr t, std::shared_ptr<TaskState> s)
        : core(owner), task(std::move(t)), state(std::move(s)) {}

    // The handle goes first because it still refers to the header list and to the cookie share.
    // The cookies member is released only after this body has run, so the share outlives the
    // handle too.
    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        if (bodyFd >= 0)
            ::close(bodyFd);
        if (downloadFd >= 0)
            ::close(downloadFd);
        closeBodyStream();
    }

    // Reached from finish(), from a rewind and from the destructor. The status test makes a
    // repeated call do nothing and leaves a stream alone that was never opened.
    void closeBodyStream() {
        if (!bodyStream)
            return;
        const auto status = bodyStream->streamStatus();
        if (status != InputStream::Status::NotOpen && status != InputStream::Status::Closed)
            bodyStream->close();
    }

    void touch() { lastActivity = Clock::now(); }
    // The request has gone out whole: its reply has its time from now on.
    void requestSent() {
        // The first call sets the deadline and later ones leave it, because onReadBody() can
        // report the same end twice: with the last byte and again on the empty read after it.
        if (!replyDeadline && replyTimeout > Clock::duration::zero())
            replyDeadline = Clock::now() + replyTimeout;
    }

    QString url() const { return state->request.url(); }

    bool delegateListens() const { return !state->delegate.expired(); }

    // Runs `call` with the delegate on the delegate queue, unless the task was
    // cancelled meanwhile or the delegate is gone.
    void deliver(std::function<void(SessionTask&, SessionDelegate&)> call) const {
        // The block takes its own shared pointers, since the network thread may destroy this
        // Transfer before it runs. The delegate is held weakly, so a queued block does not keep it
        // alive. Cancellation is tested when the block runs, which also drops events queued before
        // the cancel.
        state->queue->async([task = task, state = state, delegate = state->delegate, call = std::move(call)] {
            if (state->cancelRequested)
                return;
            if (auto listener = delegate.lock())
                call(*task, *listener);
        });
    }

    // curl_easy_pause() sets both directions at once. Both flags are therefore passed each time,
    // as naming only one would resume the other.
    void updatePause() {
        curl_easy_pause(easy, (sendPaused ? CURLPAUSE_SEND : 0) | (receivePaused ? CURLPAUSE_RECV : 0));
    }

    // --- response head ---

    HeaderFields receivedFields() const {
        HeaderFields fields;
        for (const auto& line : headerLines)
            fields.append(line.first, line.second);
        return fields;
    }

    // Redirects are followed by the transport, and their heads are not
    // reported: every 3xx with a location (the transport follows a 304 or a
    // 300 too).
    bool redirectFollows() const {
        // A 304 without a Location field is thus an ordinary response and is published, while a
        // 302 with one is not.
        return status >= 300 && status < 400 && !receivedFields().value(QStringLiteral("Location")).isNull();
    }

    // Stores the response for deliverCompletion(), which reads it on the queue, hence the lock. A
    // task with a completion handler gets it there; otherwise the delegate is told now, ahead of
    // the body chunks queued later.
    void publishResponse() {
        published = true;
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        Response response(effective ? QString::fromUtf8(effective) : url(), status, receivedFields());
        state->expectedToReceive = response.expectedContentLength();
        {
            platform::MutexLock lock(state->mutex);
            state->response = response;
        }
        if (state->reportsThroughHandler())
            return;
        deliver([response](SessionTask& t, SessionDelegate& d) { d.didReceiveResponse(t, response); });
    }

    // Whether the transfer goes on: false stops it before a refused redirect.
    bool onHeaderLine(const QByteArray& raw) {
        touch();
        QByteArray line = raw;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A status line starts a new head: "HTTP/1.1 404 Not Found" splits at the spaces and gives
        // 404. A line without a readable number gives 0, which counts as no response.
        if (line.startsWith("HTTP/")) {
            const QList<QByteArray> parts = line.split(' ');
            status = parts.size() > 1 ? parts[1].toInt() : 0;
            headerLines.clear();
        } else if (line.isEmpty()) {
            // The end of a head; trailer fields after a chunked body end the same way.
            if (status >= 200 && !published && redirectFollows() && !mayFollowRedirect()) {
                // Nothing goes to the redirect's address, and its body is not read.
                failure = UrlError::redirectRefused(status, url(), redirectTarget().toString());
                // Makes headerCallback() return 0, on which libcurl gives up the transfer before
                // it requests the redirect's address. finish() then reports the failure set here.
                return false;
            }
            // Heads below 200, such as 100, are interim and are passed over; the final head
            // follows them.
            if (status >= 200 && !published && !redirectFollows())
                publishResponse();
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !headerLines.isEmpty()) {
            headerLines.last().second += QLatin1Char(' ') + QString::fromLatin1(line.trimmed());  // a folded line
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            headerLines.append({QString::fromLatin1(line.left(colon).trimmed()),
                                QString::fromLatin1(line.mid(colon + 1).trimmed())});
        }
        return true;
    }

    // The address that answered the head just received.
    QUrl effectiveUrl() const {
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        return QUrl(effective ? QString::fromUtf8(effective) : url());
    }

    // Where the redirect of the head just received leads.
    QUrl redirectTarget() const {
        return effectiveUrl().resolved(QUrl(receivedFields().value(QStringLiteral("Location"))));
    }

    // The redirect of the head just received: never from https to http; a
    // method other than GET and HEAD only where it is kept with its body
    // (307, 308); to the request's own origin, and elsewhere only where the
    // request's check lets it go.
    bool mayFollowRedirect() const {
        const QUrl from = effectiveUrl();
        const QUrl to = redirectTarget();
        if (!to.isValid() || to.host().isEmpty())
            return false;
        if (isHttps(from) && !isHttps(to))
            return false;
        const QString& method = state->request.httpMethod();
        const bool keepsMethod = status == 307 || status == 308;
        // A POST answered by 302 is refused here, while the same POST answered by 307 goes on to
        // the origin test.
        if (!keepsMethod && method != QLatin1String("GET") && method != QLatin1String("HEAD"))
            return false;
        // The comparison is with the address the request started from, not with the previous hop.
        // The port is part of the origin, so going from http to https on one host counts as
        // leaving it and needs the request's check; without a check it is refused.
        if (originOf(to) == originOf(QUrl(url())))
            return true;
        const Request::RedirectCheck& check = state->request.redirectCheck();
        return check && check(from.toString(), to.toString());
    }

    // --- response body ---

    size_t onBody(const char* data, size_t length) {
        touch();
        // Only chunks queued for the delegate count towards the backlog. Collected data and
        // downloads are taken up at once on this thread.
        const bool toDelegate = !collect && state->kind != SessionTask::Kind::Download;
        // This test has to come before anything is counted: after a pause libcurl hands over the
        // same bytes again, and they would be counted twice.
        if (toDelegate && state->pendingDelivery > MaxPendingDelivery) {
            receivePaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        const qint64 maximum = state->request.maximumResponseLength();
        // The limit itself is still allowed: with a maximum of 1000 and 900 received, 100 more
        // bytes pass and 101 fail. Returning 0 instead of the length makes libcurl end the
        // transfer.
        if (maximum > 0 && state->bytesReceived + qint64(length) > maximum) {
            failure = UrlError::make(UrlError::DataLengthExceedsMaximum, url());
            return 0;
        }
        if (!published)
            publishResponse();
        state->bytesReceived += qint64(length);
        if (state->kind == SessionTask::Kind::Download)
            return writeDownload(data, length) ? length : 0;
        if (collect) {
            collected.append(data, qsizetype(length));
            return length;
        }
        // A copy is needed because libcurl's buffer is valid only during this call, while the
        // block runs later.
        const QByteArray chunk(data, qsizetype(length));
        state->pendingDelivery += qint64(length);
        state->queue->async([task = task, state = state, delegate = state->delegate, chunk, weakCore = state->core] {
            // The backlog shrinks even for a cancelled task or a vanished delegate; otherwise a
            // paused transfer would wait for room that never comes.
            const qint64 left = state->pendingDelivery -= chunk.size();
            if (!state->cancelRequested) {
                if (auto listener = delegate.lock())
                    listener->didReceiveData(*task, chunk);
            }
            // Only the network thread may touch the handle, so the queue just wakes it and
            // serviceTransfers() lifts the pause. Without the wake-up the transfer could stay
            // paused until the loop's current wait ends.
            if (left < ResumePendingDelivery) {
                if (auto core = weakCore.lock())
                    core->wakeup();
            }
        });
        return length;
    }

    // Writes until the whole chunk is on disk, because write() may take only part of it or be
    // interrupted by a signal. False leaves the reason in failure and makes onBody() return 0.
    bool writeDownload(const char* data, size_t length) {
        size_t written = 0;
        while (written < length) {
            const ssize_t count = ::write(downloadFd, data + written, length - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                failure = UrlError::make(UrlError::CannotWriteToFile, url(), posixError(errno, downloadPath));
                return false;
            }
            written += size_t(count);
        }
        downloadWritten += qint64(length);
        if (!state->reportsThroughHandler() && delegateListens()) {
            // The totals are copied as they stand after this chunk, since the members may have
            // moved on by the time the block runs.
            const qint64 total = downloadWritten;
            const qint64 expected = state->expectedToReceive;
            deliver([length, total, expected](SessionTask& t, SessionDelegate& d) {
                d.didWriteData(t, qint64(length), total, expected);
            });
        }
        return true;
    }

    // --- request body ---

    size_t onReadBody(char* buffer, size_t capacity) {
        // The result follows libcurl's read callback: a count of bytes, 0 for the end of the body,
        // or one of the special values for pause and abort.
        qint64 count = 0;
        switch (body) {
        case Body::None:
            return 0;
        case Body::Data:
            // A body of 100 bytes read with room for 64 gives 64, then 36, then 0.
            count = std::clamp<qint64>(bodyData.size() - bodyPosition, 0, qint64(capacity));
            std::memcpy(buffer, bodyData.constData() + bodyPosition, size_t(count));
            bodyPosition += count;
            break;
        case Body::File:
            do {
                count = ::read(bodyFd, buffer, capacity);
            } while (count < 0 && errno == EINTR);
            if (count < 0) {
                failure = posixError(errno, state->uploadPath);
                return CURL_READFUNC_ABORT;
            }
            break;
        case Body::Stream: {
            const auto result = readStream(buffer, capacity);
            // Pause and abort are special numbers, not counts, so they must leave before the value
            // is added to bodyRead.
            if (result == CURL_READFUNC_PAUSE || result == CURL_READFUNC_ABORT)
                return result;
            count = qint64(result);
            break;
        }
        }
        if (count > 0) {
            bodyRead += count;
            touch();
        } else if (bodyLength >= 0 && bodyRead < bodyLength) {
            // The body ended before its declared length: the server would wait
            // for the rest until the idle time-out, so fail now.
            failure = UrlError::make(UrlError::RequestBodyStreamExhausted, url());
            return CURL_READFUNC_ABORT;
        } else {
            requestSent();
        }
        // With a known length the reply's time starts as soon as the last byte is handed over, as
        // libcurl need not ask again. With an unknown length only the empty read above shows the
        // end.
        if (bodyLength >= 0 && bodyRead >= bodyLength)
            requestSent();
        return size_t(count);
    }

    // Opens the stream at the first read, not when the task starts, so a transfer that waits for
    // admission holds no open stream.
    size_t readStream(char* buffer, size_t capacity) {
        InputStream& stream = *bodyStream;
        if (stream.streamStatus() == InputStream::Status::NotOpen)
            stream.open();
        switch (stream.streamStatus()) {
        case InputStream::Status::AtEnd:
            return 0;
        case InputStream::Status::Open:
        case InputStream::Status::Reading:
            break;
        default:
            return failStream();
        }
        // The status is read again because it may have changed since the switch above. A stream
        // that has ended must give 0 and a failed one must abort; only one that is merely dry is
        // paused until serviceTransfers() finds bytes, an end or an error.
        if (!stream.hasBytesAvailable()) {
            if (stream.streamStatus() == InputStream::Status::AtEnd)
                return 0;
            if (stream.streamStatus() == InputStream::Status::Error)
                return failStream();
            sendPaused = true;
            nextStreamPoll = Clock::now() + StreamPollInterval;
            return CURL_READFUNC_PAUSE;
        }
        const qint64 count = stream.read(buffer, qint64(capacity));
        if (count < 0)
            return failStream();
        return size_t(count);  // 0 only at the end of the stream
    }

    size_t failStream() {
        failure = bodyStream->streamError().value_or(UrlError::make(UrlError::RequestBodyStreamExhausted, url()));
        return CURL_READFUNC_ABORT;
    }

    // libcurl calls this to send a body again from an earlier point, for example after a 307
    // redirect or when a reused connection turned out to be closed.
    int onSeekBody(curl_off_t offset) {
        switch (body) {
        case Body::None:
            return CURL_SEEKFUNC_OK;
        case Body::Data:
            bodyPosition = offset;
            break;
        case Body::File:
            if (::lseek(bodyFd, offset, SEEK_SET) < 0)
                return CURL_SEEKFUNC_FAIL;
            break;
        case Body::Stream: {
            // A stream cannot go back, so the only possible target is its start, and only when the
            // request can provide a new stream. Otherwise libcurl fails with
            // CURLE_SEND_FAIL_REWIND, which urlErrorCode() maps to RequestBodyStreamExhausted.
            const auto& provider = state->request.bodyStreamProvider();
            if (offset != 0 || !provider)
                return CURL_SEEKFUNC_CANTSEEK;
            auto fresh = provider();
            if (!fresh)
                return CURL_SEEKFUNC_CANTSEEK;
            closeBodyStream();
            bodyStream = std::move(fresh);
            sendPaused = false;
            break;
        }
        }
        // The counts follow the rewind: bodyRead so that the test for a short body starts afresh,
        // reportedSent so that progress is reported again. After 300 reported bytes and a rewind
        // to 0, sending 100 reports a step of 100 and a total of 100.
        bodyRead = offset;
        reportedSent = std::min(reportedSent, qint64(offset));
        return CURL_SEEKFUNC_OK;
    }

    // --- progress ---

    void onProgress(curl_off_t downloaded, curl_off_t uploaded) {
        // libcurl also calls this when nothing has moved. Only a changed count is activity;
        // touching each time would keep the idle time-out from ever being reached.
        if (downloaded != lastDownloadCount || uploaded != lastUploadCount) {
            lastDownloadCount = downloaded;
            lastUploadCount = uploaded;
            touch();
        }
        reportSent(std::min<qint64>(uploaded, bodyRead));
    }

    // Reports the growth since the last report: 300 and then 500 gives a step of 200 and a total
    // of 500. An equal or lower count is silent, so finish() can call it once more for the rest.
    void reportSent(qint64 sent) {
        if (sent <= reportedSent)
            return;
        const qint64 step = sent - reportedSent;
        reportedSent = sent;
        state->bytesSent = sent;
        if (!delegateListens())
            return;
        const qint64 expected = bodyLength;
        deliver([step, sent, expected](SessionTask& t, SessionDelegate& d) { d.didSendBodyData(t, step, sent, expected); });
    }

    // --- TLS ---

    std::pair<QString, int> currentHost() const {
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        // After a redirect this is the host now being contacted, not the one in the request. The
        // default of 443 fits because the callers are all in TLS handshakes.
        const QUrl current(effective ? QString::fromUtf8(effective) : url());
        return {current.host(), current.port(443)};
    }

    // The handshake cannot go on without the answer, so the delegate is called here on the network
    // thread and not through its queue. The session's other transfers stand still until it
    // returns. Without a delegate the answer is a default-constructed one.
    ChallengeResponse challenge(AuthenticationChallenge::Method method, std::shared_ptr<ServerTrust> trust = nullptr) {
        auto listener = state->delegate.lock();
        if (!listener)
            return {};
        const auto [host, port] = currentHost();
        AuthenticationChallenge challenge{method, host, port, std::move(trust)};
        return listener->didReceiveChallenge(*task, challenge);
    }
};

namespace {

Transfer& transferOf(void* pointer) {
    return *static_cast<Transfer*>(pointer);
}

// libcurl takes any result other than the full size as an order to stop, so 0 carries a refused
// redirect out of onHeaderLine().
size_t headerCallback(char* data, size_t size, size_t count, void* transfer) {
    return transferOf(transfer).onHeaderLine(QByteArray(data, qsizetype(size * count))) ? size * count : 0;
}

size_t writeCallback(char* data, size_t size, size_t count, void* transfer) {
    return transferOf(transfer).onBody(data, size * count);
}

size_t readCallback(char* buffer, size_t size, size_t count, void* transfer) {
    return transferOf(transfer).onReadBody(buffer, size * count);
}

int seekCallback(void* transfer, curl_off_t offset, int origin) {
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return transferOf(transfer).onSeekBody(offset);
}

// A result other than 0 aborts the transfer. This is how a cancel requested from another thread,
// or a challenge cancelled during the handshake, takes effect while the transfer runs.
int progressCallback(void* transfer, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    Transfer& t = transferOf(transfer);
    t.onProgress(downloaded, uploaded);
    return t.challengeCancelled || t.state->cancelRequested ? 1 : 0;
}

// Server trust: the delegate may accept the chain, refuse it, or leave it to the
// session's certificate authorities.
int verifyCallback(X509_STORE_CTX* context, void* transfer) {
    Transfer& t = transferOf(transfer);
    if (t.state->delegate.expired())
        return X509_verify_cert(context);
    const QString host = t.currentHost().first;
    auto trust = ServerTrust::fromVerificationContext(context, host);
    const ChallengeResponse answer = t.challenge(AuthenticationChallenge::Method::ServerTrust, trust);
    // The result replaces OpenSSL's own verification: 1 lets the handshake go on and 0 ends it.
    // UseCredential counts only with a server trust in the credential; without one, as with the
    // remaining dispositions, the ordinary chain check decides.
    switch (answer.disposition) {
    case ChallengeDisposition::UseCredential:
        if (answer.credential && answer.credential->serverTrust()) {
            X509_STORE_CTX_set_error(context, X509_V_OK);
            return 1;
        }
        return X509_verify_cert(context);
    case ChallengeDisposition::CancelAuthenticationChallenge:
        // Without this flag the failed handshake would be reported as a certificate error and not
        // as the cancellation the delegate asked for.
        t.challengeCancelled = true;
        X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    default:
        return X509_verify_cert(context);
    }
}

// The final 1 lets the identity replace a certificate and key that are already set.
void useIdentity(SSL* ssl, const ClientIdentity& identity) {
    SSL_use_cert_and_key(ssl, static_cast<X509*>(identity.certificateHandle()),
                         static_cast<EVP_PKEY*>(identity.privateKeyHandle()),
                         static_cast<STACK_OF(X509)*>(identity.chainHandle()), 1);
}

// The server asks for a client certificate and the session has none configured.
int clientCertificateCallback(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    // OpenSSL passes this callback no pointer of the caller's, so the transfer is fetched from the
    // slot that sslContextCallback() filled.
    auto* t = static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sslTransferIndex()));
    if (!t)
        return 0;
    const ChallengeResponse answer = t->challenge(AuthenticationChallenge::Method::ClientCertificate);
    // Returning 0 only means that no certificate is presented, and the handshake would continue;
    // the flag is what makes progressCallback() stop the transfer.
    if (answer.disposition == ChallengeDisposition::CancelAuthenticationChallenge) {
        t->challengeCancelled = true;
        return 0;
    }
    if (answer.disposition != ChallengeDisposition::UseCredential || !answer.credential ||
        !answer.credential->identity())
        return 0;
    const ClientIdentity& identity = *answer.credential->identity();
    // The two out parameters carry only the certificate and its key, so the rest of the chain has
    // to be set on the connection itself.
    useIdentity(ssl, identity);
    *certificate = static_cast<X509*>(identity.certificateHandle());
    *key = static_cast<EVP_PKEY*>(identity.privateKeyHandle());
    // OpenSSL releases the two references it is given here, while the identity keeps its own.
    // Without the extra counts the objects would be freed while still in use.
    X509_up_ref(*certificate);
    EVP_PKEY_up_ref(*key);
    return 1;
}

// Called for every new TLS connection, with the transfer that opens it; the
// callbacks installed here run only during that connection's handshake.
CURLcode sslContextCallback(CURL*, void* sslContext, void* transfer) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    Transfer& t = transferOf(transfer);
    SSL_CTX_set_ex_data(context, sslTransferIndex(), &t);
    // A connection can be kept and reused after the transfer that opened it has ended. Barring
    // renegotiation keeps a later handshake on it from calling back with the pointer to that
    // Transfer.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // A configured identity is presented without asking; the delegate's client-certificate
    // challenge arises only when there is none.
    if (const auto& identity = t.core.configuration().clientIdentity) {
        SSL_CTX_use_cert_and_key(context, static_cast<X509*>(identity->certificateHandle()),
                                 static_cast<EVP_PKEY*>(identity->privateKeyHandle()),
                                 static_cast<STACK_OF(X509)*>(identity->chainHandle()), 1);
    } else {
        SSL_CTX_set_client_cert_cb(context, clientCertificateCallback);
    }
    SSL_CTX_set_cert_verify_callback(context, verifyCallback, &t);
    return CURLE_OK;
}

int urlErrorCode(CURLcode code, const Transfer& transfer) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UrlError::UnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return UrlError::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return UrlError::CannotFindHost;
    // libcurl has one code for every failed connect, so the system's error tells a machine without
    // a network from a server that cannot be reached.
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
        return osError == ENETUNREACH || osError == ENETDOWN ? UrlError::NotConnectedToInternet
                                                             : UrlError::CannotConnectToHost;
    }
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::TimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return UrlError::NetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
        return UrlError::BadServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:
        return UrlError::HTTPTooManyRedirects;
    case CURLE_BAD_CONTENT_ENCODING:
        return UrlError::CannotDecodeContentData;
    case CURLE_SEND_FAIL_REWIND:
        return UrlError::RequestBodyStreamExhausted;
    case CURLE_FILESIZE_EXCEEDED:
        return UrlError::DataLengthExceedsMaximum;
    case CURLE_PEER_FAILED_VERIFICATION:
        return UrlError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return UrlError::SecureConnectionFailed;
    case CURLE_WRITE_ERROR:
        return UrlError::CannotWriteToFile;
    default:
        return UrlError::Unknown;
    }
}

// Prefers the text libcurl wrote for this very transfer over the general one for the code. The
// libcurl code stays available as the underlying error, because several codes share one UrlError.
Error transportError(CURLcode code, const Transfer& transfer) {
    const QString message = transfer.errorBuffer[0] ? QString::fromUtf8(transfer.errorBuffer)
                                                    : QString::fromUtf8(curl_easy_strerror(code));
    const Error underlying(UrlError::TransportErrorDomain, code, message);
    return UrlError::make(urlErrorCode(code, transfer), transfer.url(), underlying);
}

} // namespace

// --- SessionCore ---

SessionCore::SessionCore(SessionConfiguration configuration, std::weak_ptr<SessionDelegate> delegate,
                         std::shared_ptr<Queue> queue)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)), queue_(std::move(queue)) {
    // libcurl's global set-up has to precede the first handle.
    ensureCurlInitialised();
    multi_ = curl_multi_init();
}

SessionCore::~SessionCore() {
    // The easy handles are released before the multi handle they may still belong to.
    transfers_.clear();
    curl_multi_cleanup(asMulti(multi_));
    if (thread_.joinable())
        thread_.detach();  // only when destroyed by the network thread itself, which is ending
}

void SessionCore::start() {
    // This is apart from the constructor because shared_from_this() works only once a shared
    // pointer owns the object. The thread holds that pointer until run() returns, so commands may
    // use a plain `this`.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
    threadId_ = thread_.get_id();
}

// Lets accepted tasks run to their end but takes no new ones. A thread cannot join itself, and
// joining while tasks are outstanding would block the caller for as long as they take; in both
// cases the thread is detached and keeps the core alive itself. Only an idle thread is joined.
void SessionCore::release() {
    invalidate(false);
    if (std::this_thread::get_id() == threadId_ || outstanding_ > 0)
        thread_.detach();
    else
        thread_.join();
}

void SessionCore::post(std::function<void()> command) {
    {
        platform::MutexLock lock(mutex_);
        commands_.push_back(std::move(command));
    }
    // A wake-up sent before the loop starts to wait is remembered by libcurl and ends the next
    // wait at once, so the command is not left lying.
    wakeup();
}

// curl_multi_wakeup() may be called from any thread, unlike the other calls on the multi handle.
void SessionCore::wakeup() {
    curl_multi_wakeup(asMulti(multi_));
}

// Returns false after invalidation, in which case nothing is queued and no completion follows.
// Testing the flag and adding the command under one lock keeps readyToExit() from ending the loop
// between the two.
bool SessionCore::submit(const SessionTaskPtr& task) {
    {
        platform::MutexLock lock(mutex_);
        if (invalidated_)
            return false;
        ++outstanding_;
        commands_.push_back([this, task] {
            network_.check();
            startTransfer(task);
        });
    }
    wakeup();
    return true;
}

void SessionCore::cancel(const SessionTaskPtr& task) {
    post([this, task] {
        network_.check();
        cancelTransfer(task);
    });
}

void SessionCore::invalidate(bool cancelTasks) {
    {
        platform::MutexLock lock(mutex_);
        // A repeated plain call has nothing to add, but a cancelling call still takes effect after
        // a plain one.
        if (invalidated_ && !cancelTasks)
            return;
        invalidated_ = true;
        if (cancelTasks) {
            // Commands run in the order they were queued, so tasks submitted before this point
            // have been started by then and are cancelled as well.
            commands_.push_back([this] {
                network_.check();
                // The tasks are copied out first, since transfers_ must not change while it is
                // being walked and cancelling could remove entries.
                std::vector<SessionTaskPtr> running;
                for (const auto& [id, transfer] : transfers_)
                    running.push_back(transfer->task);
                for (const auto& task : running)
                    task->cancel();
            });
        }
    }
    wakeup();
}

void SessionCore::deliverCompletion(const SessionTaskPtr& task, OptionalError error, QByteArray data,
                                    QString location) {
    const std::shared_ptr<TaskState> state = task->d_;
    state->queue->async([task, state, error = std::move(error), data = std::move(data), location = std::move(location)] {
        // A task can be ended twice, for instance by finish() and by a cancel that arrives just
        // after it. The exchange lets one block through; the other only deletes its own download
        // file.
        if (state->completionDelivered.exchange(true)) {
            if (!location.isEmpty())
                QFile::remove(location);
            return;
        }
        state->releaseCancellation();
        // A cancel that comes after the transfer ended but before this block runs still wins, even
        // over a success or another error. It is also why callers may pass no error for a
        // cancelled task.
        const OptionalError result =
            state->cancelRequested ? OptionalError(UrlError::make(UrlError::Cancelled, state->request.url())) : error;
        std::optional<Response> response;
        {
            platform::MutexLock lock(state->mutex);
            state->error = result;
            response = state->response;
        }
        // Error and state are set before the handlers run, so a handler that asks the task finds
        // it completed.
        state->state = int(SessionTask::State::Completed);
        const bool failed = result.has_value();
        // A completion handler takes the place of the delegate. On failure neither receives
        // partial data or a file.
        if (state->dataCompletion) {
            state->dataCompletion(failed ? QByteArray() : data, response, result);
        } else if (state->downloadCompletion) {
            state->downloadCompletion(failed ? QString() : location, response, result);
        } else if (auto listener = state->delegate.lock()) {
            if (!failed && state->kind == SessionTask::Kind::Download)
                listener->didFinishDownloadingToLocation(*task, location);
            listener->didCompleteWithError(*task, result);
        }
        // The downloaded file lasts only until the calls above return, so the receiver has to move
        // or read it during them. Once it has been moved away, there is nothing left here to
        // remove.
        if (!location.isEmpty())
            QFile::remove(location);
        // Dropping the handlers frees what they captured, which may include the task itself and
        // would then keep it alive.
        state->dataCompletion = nullptr;
        state->downloadCompletion = nullptr;
    });
}

// --- network thread ---

void SessionCore::run() {
    network_.enter();
    network_.check();
    CURLM* multi = asMulti(multi_);
    while (true) {
        if (!runCommands() && readyToExit())
            break;
        int running = 0;
        curl_multi_perform(multi, &running);
        collectFinished();
        // Runs after collectFinished(), so that a transfer that has just ended is not reported as
        // timed out.
        serviceTransfers();
        // Tested again because the work above may have ended the last transfer; otherwise the loop
        // would wait once more for nothing.
        if (readyToExit())
            break;
        curl_multi_poll(multi, nullptr, 0, pollTimeoutMilliseconds(), nullptr);
    }
    queue_->async([delegate = delegate_] {
        if (auto listener = delegate.lock())
            listener->didBecomeInvalidWithError(std::nullopt);
    });
}

bool SessionCore::runCommands() {
    std::vector<std::function<void()>> commands;
    {
        platform::MutexLock lock(mutex_);
        // The commands are taken out under the lock but run without it, because a command may
        // itself post another, which needs the same lock. Those wait for the next round.
        commands.swap(commands_);
    }
    for (auto& command : commands)
        command();
    return !commands.empty();
}

bool SessionCore::readyToExit() {
    platform::MutexLock lock(mutex_);
    return invalidated_ && commands_.empty() && transfers_.empty();
}

void SessionCore::startTransfer(const SessionTaskPtr& task) {
    const std::shared_ptr<TaskState> state = task->d_;
    // Cancelled before it began: no Transfer is made, and deliverCompletion() turns the missing
    // error into Cancelled.
    if (state->cancelRequested) {
        --outstanding_;
        deliverCompletion(task, std::nullopt);
        return;
    }
    auto owned = std::make_unique<Transfer>(*this, task, state);
    Transfer& t = *owned;
    // Entered in the map before anything can fail, because the early exits below go through
    // finish(), which erases the entry and lowers outstanding_.
    transfers_[state->identifier] = std::move(owned);
    const Request& request = state->request;
    t.easy = curl_easy_init();
    t.hostKey = originOf(QUrl(request.url()));
    t.idleTimeout = idleTimeoutOf(request.timeoutInterval(), configuration_.timeoutIntervalForRequest);
    t.replyTimeout = replyTimeoutOf(request.replyTimeoutInterval(), configuration_.timeoutIntervalForReply);
    t.collect = state->kind != SessionTask::Kind::Download && state->reportsThroughHandler();
    CURL* easy = t.easy;

    // Body.
    switch (state->bodySource) {
    case TaskState::BodySource::Data:
        t.body = Transfer::Body::Data;
        t.bodyData = state->uploadData;
        break;
    case TaskState::BodySource::File: {
        t.body = Transfer::Body::File;
        t.bodyFd = ::open(QFile::encodeName(state->uploadPath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (t.bodyFd < 0 || ::fstat(t.bodyFd, &info) != 0) {
            // errno is saved first, since the calls that build the error could change it.
            const int code = errno;
            finish(&t, CURLE_OK,
                   UrlError::make(UrlError::FileDoesNotExist, request.url(), posixError(code, state->uploadPath)));
            return;
        }
        // The size is the one at opening. If the file shrinks before it is read, onReadBody()
        // finds the early end and fails the transfer.
        t.bodyLength = info.st_size;
        break;
    }
    case TaskState::BodySource::FromRequest:
        // A body stream takes precedence over body data. Its length is known only from the
        // request's Content-Length field: "42" gives 42, while "abc" or "-5" leaves it unknown.
        if (request.httpBodyStream()) {
            t.body = Transfer::Body::Stream;
            t.bodyStream = request.httpBodyStream();
            bool known = false;
            const qint64 declared = request.valueForHTTPHeaderField(QStringLiteral("Content-Length")).trimmed().toLongLong(&known);
            t.bodyLength = known && declared >= 0 ? declared : SessionTask::TransferSizeUnknown;
        } else if (!request.httpBody().isEmpty()) {
            t.body = Transfer::Body::Data;
            t.bodyData = request.httpBody();
        }
        break;
    }
    if (t.body == Transfer::Body::Data)
        t.bodyLength = t.bodyData.size();
    state->expectedToSend = t.body == Transfer::Body::None ? 0 : t.bodyLength;

    // Download file.
    if (state->kind == SessionTask::Kind::Download) {
        const auto folder = Paths::ensure(Paths::Folder::Temporary);
        QByteArray pattern = QFile::encodeName(
            QDir(folder ? folder.value() : QDir::tempPath()).filePath(QStringLiteral("Download-XXXXXX.tmp")));
        // The 4 is the length of ".tmp", which stays in place while the six X before it are
        // replaced. The call creates and opens the file in one step, so two downloads cannot get
        // the same name.
        t.downloadFd = ::mkstemps(pattern.data(), 4);
        if (t.downloadFd < 0) {
            const int code = errno;
            finish(&t, CURLE_OK,
                   UrlError::make(UrlError::CannotWriteToFile, request.url(), posixError(code, QFile::decodeName(pattern))));
            return;
        }
        ::fcntl(t.downloadFd, F_SETFD, FD_CLOEXEC);
        // Set only after the file exists, so finish() has no path to delete when creating it
        // failed.
        t.downloadPath = QFile::decodeName(pattern);
    }

    // Connection and callbacks.
    curl_easy_setopt(easy, CURLOPT_URL, request.url().toUtf8().constData());
    // Lets collectFinished() get from a finished handle back to its Transfer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(easy, CURLOPT_READDATA, &t);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seekCallback);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // onBody() counts as well, because a chunked reply announces no length.
    if (request.maximumResponseLength() > 0)  // an announced length over it fails before the body
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maximumResponseLength()));
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
    if (!configuration_.certificateAuthorityFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(configuration_.certificateAuthorityFile).constData());
    if (configuration_.httpShouldSetCookies && request.httpShouldHandleCookies() && configuration_.httpCookieStorage) {
        // The transfer keeps its own reference, since the handle uses the store's share until it
        // is cleaned up.
        t.cookies = configuration_.httpCookieStorage;
        curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(t.cookies->transportHandle()));
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on; no file is read
    }

    // Method: POST and PUT carry their body as curl sends them; any other method
    // with a body is sent as a POST under its own name.
    const QString& method = request.httpMethod();
    const bool hasBody = t.body != Transfer::Body::None;
    const curl_off_t length = t.bodyLength;
    if (method == QLatin1String("HEAD")) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == QLatin1String("PUT")) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, hasBody ? length : curl_off_t(0));
    } else if (hasBody || method == QLatin1String("POST")) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, hasBody ? length : curl_off_t(0));
        if (method != QLatin1String("POST"))
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.toUtf8().constData());
    } else if (method != QLatin1String("GET")) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.toUtf8().constData());
    }

    // Header fields: the configuration's, then the request's own in their place.
    HeaderFields fields = configuration_.httpAdditionalHeaders;
    for (const auto& field : request.allHTTPHeaderFields().fields())
        fields.setValue(field.first, field.second);
    const bool sendsLength = method == QLatin1String("PUT") || method == QLatin1String("POST") || hasBody;
    // For a stream, the declared value has already been read into bodyLength above, so removing
    // the field loses nothing.
    if (sendsLength)
        fields.remove(QStringLiteral("Content-Length"));  // the transport states the body's own length
    for (const auto& field : fields.fields()) {
        if (!isSendable(field))
            continue;
        // "Name;" is the transport's way of sending a field with an empty value.
        const QByteArray line = field.second.isEmpty() ? field.first.toUtf8() + ';'
                                                       : field.first.toUtf8() + ": " + field.second.toUtf8();
        t.headerList = curl_slist_append(t.headerList, line.constData());
    }
    if (!fields.contains(QStringLiteral("Expect")))
        t.headerList = curl_slist_append(t.headerList, "Expect:");  // no "100-continue" round trip
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);

    admit(&t);
}

// Starts the transfer, or keeps it waiting while its server has as many
// connections as the configuration allows; a waiting transfer does not time out.
void SessionCore::admit(Transfer* transfer) {
    int& active = activePerHost_[transfer->hostKey];
    // The floor of 1 matters: with a limit of 0 every transfer would wait for ever.
    if (active >= std::max(1, configuration_.httpMaximumConnectionsPerHost)) {
        waiting_.push_back(transfer);
        return;
    }
    ++active;
    transfer->admitted = true;
    // The idle time counts from here, not from the submission, so waiting for a slot does not use
    // it up.
    transfer->touch();
    // Without a body onReadBody() has no end to report, so the reply's time has to start here.
    if (transfer->body == Transfer::Body::None)
        transfer->requestSent();
    curl_multi_add_handle(asMulti(multi_), transfer->easy);
}

// Gives a freed slot to the transfer that has waited longest for the same server; those for other
// servers keep their places.
void SessionCore::admitWaiting(const QString& hostKey) {
    const auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](Transfer* t) { return t->hostKey == hostKey; });
    if (next == waiting_.end())
        return;
    Transfer* transfer = *next;
    waiting_.erase(next);
    admit(transfer);
}

void SessionCore::cancelTransfer(const SessionTaskPtr& task) {
    const auto found = transfers_.find(task->d_->identifier);
    if (found == transfers_.end()) {
        deliverCompletion(task, std::nullopt);  // not started or already ended: only the first end counts
        return;
    }
    finish(found->second.get(), CURLE_OK, UrlError::make(UrlError::Cancelled, task->d_->request.url()));
}

// The message belongs to libcurl and does not outlive the removal of its handle in finish(), so
// its result is passed by value and the message is not used afterwards.
void SessionCore::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(asMulti(multi_), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            finish(transfer, message->data.result);
    }
}

void SessionCore::serviceTransfers() {
    const auto now = Clock::now();
    // Collected first and ended after the loop, because finish() erases from the map being walked
    // here.
    std::vector<Transfer*> timedOut;
    for (const auto& [id, owned] : transfers_) {
        Transfer& t = *owned;
        if (!t.admitted)
            continue;
        bool resume = false;
        if (t.receivePaused && t.state->pendingDelivery < ResumePendingDelivery) {
            t.receivePaused = false;
            resume = true;
        }
        if (t.sendPaused && now >= t.nextStreamPoll) {
            const auto status = t.bodyStream->streamStatus();
            // An ended or failed stream has to be resumed too: only another readStream() can pass
            // the end or the error on to libcurl.
            if (t.bodyStream->hasBytesAvailable() || status == InputStream::Status::AtEnd ||
                status == InputStream::Status::Error) {
                t.sendPaused = false;
                resume = true;
            } else {
                t.nextStreamPoll = now + StreamPollInterval;
            }
        }
        // One call applies the changes of both directions.
        if (resume)
            t.updatePause();
        if (t.receivePaused)
            t.touch();  // waiting for our own delegate is not idleness of the connection
        if (now - t.lastActivity >= t.idleTimeout || (t.replyDeadline && now >= *t.replyDeadline))
            timedOut.push_back(&t);
    }
    for (Transfer* t : timedOut)
        finish(t, CURLE_OK, UrlError::make(UrlError::TimedOut, t->url()));
}

int SessionCore::pollTimeoutMilliseconds() const {
    long curlTimeout = -1;
    curl_multi_timeout(asMulti(multi_), &curlTimeout);
    // A negative value means that libcurl has no timer of its own running, so the longest wait
    // stands in for it.
    auto wait = curlTimeout < 0 ? Clock::duration(LongestPoll) : Clock::duration(std::chrono::milliseconds(curlTimeout));
    wait = std::min(wait, Clock::duration(LongestPoll));
    const auto now = Clock::now();
    for (const auto& [id, owned] : transfers_) {
        const Transfer& t = *owned;
        if (!t.admitted)
            continue;
        // A deadline already past gives 0, not a negative wait. With an idle time of 60 s and the
        // last activity 59.4 s ago, the loop sleeps 600 ms at the most.
        wait = std::min(wait, std::max(Clock::duration::zero(), t.lastActivity + t.idleTimeout - now));
        if (t.replyDeadline)
            wait = std::min(wait, std::max(Clock::duration::zero(), *t.replyDeadline - now));
        if (t.sendPaused)
            wait = std::min(wait, std::max(Clock::duration::zero(), t.nextStreamPoll - now));
    }
    // Round up, so that a deadline less than a millisecond away is not polled for in a busy loop.
    return int(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

// Ends a transfer whether it runs, waits or failed while being set up. The Transfer is destroyed
// in here, so neither the argument nor a reference to it may be used afterwards.
void SessionCore::finish(Transfer* transfer, int transportCode, OptionalError error) {
    Transfer& t = *transfer;
    if (t.admitted) {
        curl_multi_remove_handle(asMulti(multi_), t.easy);
        --activePerHost_[t.hostKey];
    } else {
        std::erase(waiting_, transfer);
    }
    const auto code = CURLcode(transportCode);
    // The most specific reason wins: the caller's error, then one decided in a callback, then a
    // cancel, then libcurl's code. A reply over its maximum, for instance, makes libcurl report a
    // write error, but the task gets DataLengthExceedsMaximum.
    if (!error && t.failure)
        error = t.failure;
    if (!error && (t.challengeCancelled || t.state->cancelRequested))
        error = UrlError::make(UrlError::Cancelled, t.url());
    if (!error && code != CURLE_OK)
        error = transportError(code, t);
    if (!error) {
        // Covers a reply that ended well with its head still unreported. Status 0 means that no
        // status line was read, so there is no response to publish.
        if (!t.published && t.status != 0)
            t.publishResponse();
        // Tells the delegate about bytes sent since libcurl's last progress call, before the
        // completion is queued.
        t.reportSent(t.bodyRead);
    }
    t.closeBodyStream();
    if (t.downloadFd >= 0) {
        ::close(t.downloadFd);
        t.downloadFd = -1;
    }
    QString location = t.downloadPath;
    // A failed download leaves no partial file behind, and the empty location tells
    // deliverCompletion() that there is none to remove.
    if (error && !location.isEmpty()) {
        QFile::remove(location);
        location.clear();
    }
    deliverCompletion(t.task, error, error ? QByteArray() : t.collected, location);

    // Copied because the erase below destroys the Transfer that holds them.
    const QString hostKey = t.hostKey;
    const bool wasAdmitted = t.admitted;
    transfers_.erase(t.state->identifier);
    --outstanding_;
    // Only a transfer that held a slot frees one. Passing it on after a waiting transfer ended
    // would let the server exceed its limit or make the queue change places.
    if (wasAdmitted)
        admitWaiting(hostKey);
}

} // namespace platform::http::detail
