#include "ProfileDownloader.h"

#include "platform/PosixError.h"
#include "platform/http/Session.h"
#include "platform/http/UrlError.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <future>
#include <unistd.h>

namespace {

// The session's idle time-out ends a stalled transfer; this bounds one that
// trickles on for ever.
constexpr std::chrono::minutes kDownloadLimit{10};

// Copies the session's temporary body into a new file of the folder, since the
// session removes its own file once the completion returns.
platform::Expected<QString> keepBody(const QString& location, const QString& folder) {
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.tsdiagnose-download-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return platform::posixError(errno, folder);
    const QString path = QFile::decodeName(name);
    QFile target;
    QFile source(location);
    bool copied = target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && source.open(QIODevice::ReadOnly);
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(64 * 1024);
        copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    target.close();
    if (!copied) {
        ::unlink(name.constData());
        return platform::posixError(EIO, path);
    }
    return path;
}

} // namespace

ProfileDownload downloadWithHttpClient(const QString& url, const QString& temporaryFolder) {
    auto finished = std::make_shared<std::promise<ProfileDownload>>();
    auto result = finished->get_future();
    const auto session = platform::http::Session::create();
    const auto task = session->downloadTask(
        platform::http::Request(url),
        [finished, url, temporaryFolder](const QString& location, const std::optional<platform::http::Response>& response,
                                         const platform::OptionalError& error) {
            ProfileDownload download;
            if (error) {
                download.error = error;
            } else if (response) {
                download.statusCode = response->statusCode();
                download.suggestedFilename = suggestedFilename(response->valueForHTTPHeaderField(QStringLiteral("Content-Disposition")), response->url());
                // A body that could not be kept leaves nothing to move: the move reports it.
                if (download.statusCode == 200)
                    download.bodyFile = keepBody(location, temporaryFolder).valueOr(QString());
            }
            finished->set_value(download);
        });
    task->resume();
    session->finishTasksAndInvalidate();
    if (result.wait_for(kDownloadLimit) != std::future_status::ready) {
        task->cancel();
        ProfileDownload timedOut;
        timedOut.error = platform::http::UrlError::make(platform::http::UrlError::TimedOut, url);
        return timedOut;
    }
    return result.get();
}
