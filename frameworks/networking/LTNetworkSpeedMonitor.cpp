#include "LTNetworkSpeedMonitor.h"

#include "LTMultiPartInputStream.h"
#include "LTMultiPartPart.h"
#include "NetworkSpeedMonitorDelegate.h"

#include "libs/agentlogger/StandardLog.h"
#include "libs/transfer/RaisedException.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/InputStream.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Ping.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

#include <unicode/unum.h>

#include <cmath>

using platform::format;

namespace {

const QString WorkFileName = QStringLiteral("speedtest.dat");
constexpr qint64 MaximumMeasuredFileSize = 256LL * 1024 * 1024;
const QString PassText = QStringLiteral("PASS");
const QString FailText = QStringLiteral("FAIL");
const QString ExecutedText = QStringLiteral("Network Speed Test Executed");

// A duration as a single-precision number with the pattern "0.##" (rounded
// half to even, as the platform's number formatter does).
QString formatSeconds(double seconds) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar pattern[] = u"0.##";
    UNumberFormat* formatter = unum_open(UNUM_PATTERN_DECIMAL, pattern, -1, "en_US_POSIX", nullptr, &status);
    if (U_FAILURE(status))
        return QString::number(double(float(seconds)), 'f', 2);
    UChar buffer[64];
    const int32_t length = unum_formatDouble(formatter, double(float(seconds)), buffer, 64, nullptr, &status);
    unum_close(formatter);
    if (U_FAILURE(status))
        return QString::number(double(float(seconds)), 'f', 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

bool isWebUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool isHostNameOrAddress(const QString& text) {
    if (QHostAddress().setAddress(text))
        return true;
    static const QRegularExpression hostName(QStringLiteral(
        R"(^(?=.{1,253}\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\.?$)"));
    return hostName.match(text).hasMatch();
}

// The text after the summary line's "round-trip" (or Linux's "rtt"):
// "min/avg/max/stddev = ...". Empty without such a line.
QString roundTripSummary(const QString& output) {
    static const QRegularExpression summary(QStringLiteral(R"(^\s*(round-trip|rtt)\s)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    const auto match = summary.match(output);
    if (!match.hasMatch())
        return {};
    return output.mid(match.capturedEnd(1)).trimmed();
}

// Why a transfer failed: the transport's error, or a status outside 200-299.
// Empty when it succeeded.
QString transferFailure(const std::optional<platform::http::Response>& response, const platform::OptionalError& error) {
    if (error)
        return error->localizedDescription();
    if (!response)
        return QStringLiteral("no response");
    if (response->statusCode() < 200 || response->statusCode() > 299)
        return format("HTTP status %d", response->statusCode());
    return {};
}

} // namespace

std::shared_ptr<LTNetworkSpeedMonitor> LTNetworkSpeedMonitor::init(Environment environment) {
    if (!environment.downloadSession)
        environment.downloadSession = platform::http::Session::shared();
    if (!environment.ping)
        environment.ping = platform::Ping::system();
    if (!environment.clock)
        environment.clock = platform::Clock::system();
    return std::shared_ptr<LTNetworkSpeedMonitor>(new LTNetworkSpeedMonitor(std::move(environment)));
}

LTNetworkSpeedMonitor::LTNetworkSpeedMonitor(Environment environment) : environment_(std::move(environment)) {}

std::shared_ptr<NetworkSpeedMonitorDelegate> LTNetworkSpeedMonitor::networkDelegate() const {
    platform::MutexLock lock(mutex_);
    return networkDelegate_.lock();
}

void LTNetworkSpeedMonitor::setNetworkDelegate(std::weak_ptr<NetworkSpeedMonitorDelegate> delegate) {
    platform::MutexLock lock(mutex_);
    networkDelegate_ = std::move(delegate);
}

double LTNetworkSpeedMonitor::unixNow() const {
    return double(environment_.clock->currentTimeMillis()) / 1000.0;
}

double LTNetworkSpeedMonitor::referenceDateNow() const {
    return unixNow() - double(platform::ReferenceDateOffset);
}

void LTNetworkSpeedMonitor::startNetworkSpeedMonitoring(const QString& downloadUrl, const QString& uploadUrl,
                                                        const QString& pingTestUrl, const QVariant& tesseraID,
                                                        const QVariant& txnID) {
    {
        platform::MutexLock lock(mutex_);
        speedTestStartTime_ = unixNow();
        clientID_ = tesseraID;
        txnID_ = txnID;
    }
    const auto self = shared_from_this();
    // The addresses come with a server event: nothing else is fetched or run.
    if (const auto reason = invalidAddress(downloadUrl, uploadUrl, pingTestUrl)) {
        platform::Queue::global()->async([self, reason = *reason] { self->fail(reason); });
        return;
    }
    startDownloadFromURL(downloadUrl, [self, uploadUrl, pingTestUrl] {
        self->startUploadToURL(uploadUrl, [self, pingTestUrl] {
            self->startPingTestToURL(pingTestUrl);
            self->postDataToListner();
        });
    });
}

std::optional<QString> LTNetworkSpeedMonitor::invalidAddress(const QString& downloadUrl, const QString& uploadUrl,
                                                             const QString& pingTarget) const {
    if (!isWebUrl(downloadUrl))
        return QStringLiteral("Invalid download URL");
    if (!isWebUrl(uploadUrl))
        return QStringLiteral("Invalid upload URL");
    if (!isHostNameOrAddress(pingTarget))
        return QStringLiteral("Invalid ping target");
    return std::nullopt;
}

void LTNetworkSpeedMonitor::startDownloadFromURL(const QString& url, std::function<void()> block) {
    {
        platform::MutexLock lock(mutex_);
        downloadStartTime_ = referenceDateNow();
    }
    const auto self = shared_from_this();
    // The measured file goes to the disk and back: a server that never ends
    // it stops at a size no measurement needs.
    platform::http::Request request(url);
    request.setMaximumResponseLength(MaximumMeasuredFileSize);
    request.setReplyTimeoutInterval(0);  // the measured file takes what the line gives it
    environment_.downloadSession
        ->downloadTask(request,
                       [self, block = std::move(block)](const QString& location,
                                                        const std::optional<platform::http::Response>& response,
                                                        const platform::OptionalError& error) {
                           self->downloadEnded(location, transferFailure(response, error), block);
                       })
        ->resume();
}

void LTNetworkSpeedMonitor::downloadEnded(const QString& location, const QString& failure,
                                          const std::function<void()>& block) {
    {
        platform::MutexLock lock(mutex_);
        downloadEndTime_ = referenceDateNow();
    }
    const QString workFile = downloadUploadPath().toLocalFile();
    QFile::remove(workFile);
    if (failure.isEmpty())
        QFile::rename(location, workFile);
    const QFileInfo info(workFile);
    {
        platform::MutexLock lock(mutex_);
        fileLength_ = info.exists() ? quint64(info.size()) : 0;
    }
    calculateDownloadTime();
    if (!failure.isEmpty()) {
        fail(QStringLiteral("Download failed: ") + failure);
        return;
    }
    block();
}

void LTNetworkSpeedMonitor::calculateDownloadTime() {
    double seconds;
    {
        platform::MutexLock lock(mutex_);
        downloadTime_ = seconds = downloadEndTime_ - downloadStartTime_;
    }
    agent::standardLog(format("\nYour Download Time : %lf Second\n", seconds));
}

void LTNetworkSpeedMonitor::startUploadToURL(const QString& url, std::function<void()> block) {
    const QString workFile = downloadUploadPath().toLocalFile();
    const auto body = std::make_shared<LTMultiPartInputStream>();
    try {
        body->addPart(std::make_shared<LTMultiPartPart>(QStringLiteral("fileName"), QUrl::fromLocalFile(workFile)));
        body->addPart(std::make_shared<LTMultiPartPart>(QStringLiteral("fileDescription"), QStringLiteral("UploadFile")));
        body->addPart(std::make_shared<LTMultiPartPart>(QStringLiteral("attachment"),
                                                        platform::InputStream::withFileAtPath(workFile),
                                                        QStringLiteral("InputStream"), QFileInfo(workFile).size()));
    } catch (const transfer::RaisedException& exception) {
        // The work file went away under us: the upload cannot start.
        agent::standardLog(format("Failed to upload file %@", exception.reason()));
        fail(QStringLiteral("Upload failed: ") + exception.reason());
        return;
    }
    auto request = _ltHTTPServiceRequestWithInputStream(body, QUrl(url));
    request.setMaximumResponseLength(platform::http::Request::ShortAnswerLimit);  // nobody reads it
    {
        platform::MutexLock lock(mutex_);
        uploadStartTime_ = referenceDateNow();
    }
    const auto self = shared_from_this();
    const auto session = platform::http::Session::create();
    session
        ->dataTask(request,
                   [self, block = std::move(block)](const QByteArray&,
                                                    const std::optional<platform::http::Response>& response,
                                                    const platform::OptionalError& error) {
                       if (const QString failure = transferFailure(response, error); !failure.isEmpty()) {
                           if (error)
                               agent::standardLog(format("Failed to upload file %@", *error));
                           else
                               agent::standardLog(format("Failed to upload file %@", failure));
                           self->fail(QStringLiteral("Upload failed: ") + failure);
                           return;
                       }
                       self->uploadEnded(block);
                   })
        ->resume();
    session->finishTasksAndInvalidate();
}

platform::http::Request LTNetworkSpeedMonitor::_ltHTTPServiceRequestWithInputStream(
    const std::shared_ptr<LTMultiPartInputStream>& stream, const QUrl& dataUrl) const {
    platform::http::Request request(dataUrl.toString());
    request.setHttpMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(dataUrl.host(), QStringLiteral("host"));
    request.setValueForHTTPHeaderField(format("multipart/form-data; boundary=%@", stream->multiPartBoundary()),
                                       QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("8bit"), QStringLiteral("Content-Transfer-Encoding"));
    request.setHttpBodyStream(stream);
    return request;
}

void LTNetworkSpeedMonitor::uploadEnded(const std::function<void()>& block) {
    QFile::remove(downloadUploadPath().toLocalFile());
    {
        platform::MutexLock lock(mutex_);
        uploadEndTime_ = referenceDateNow();
    }
    calculateUploadTime();
    block();
}

void LTNetworkSpeedMonitor::calculateUploadTime() {
    double seconds;
    {
        platform::MutexLock lock(mutex_);
        uploadTime_ = seconds = uploadEndTime_ - uploadStartTime_;
    }
    agent::standardLog(format("\nYour Upload Time : %lf Second\n", seconds));
}

void LTNetworkSpeedMonitor::startPingTestToURL(const QString& target) {
    // After "--" a target can never be read as an option.
    const auto ran = environment_.ping->run({QStringLiteral("-c"), QStringLiteral("5"), QStringLiteral("--"), target});
    if (!ran) {
        platform::MutexLock lock(mutex_);
        failureReason_ = QStringLiteral("Ping failed: ") + ran.error().localizedDescription();
        return;
    }
    const QString output = QString::fromUtf8(ran->standardOutput);
    agent::standardLog(format("ping returned:\n%@", output));
    const QString latency = roundTripSummary(output);
    platform::MutexLock lock(mutex_);
    pingLatency_ = latency;
    if (latency.isEmpty())
        failureReason_ = format("Ping failed: no round-trip summary (exit status %d)", ran->exitStatus);
}

void LTNetworkSpeedMonitor::fail(const QString& reason) {
    {
        platform::MutexLock lock(mutex_);
        failureReason_ = reason;
    }
    postDataToListner();
}

void LTNetworkSpeedMonitor::postDataToListner() {
    QVariantMap result;
    {
        platform::MutexLock lock(mutex_);
        speedTestEndTime_ = unixNow();
        platform::DictionaryBuilder builder;
        builder.set(QStringLiteral("tesseraId"), clientID_)
            .set(QStringLiteral("testId"), txnID_)
            .set(QStringLiteral("startTime"), platform::number(qint64(std::llround(speedTestStartTime_))))
            .set(QStringLiteral("endTime"), platform::number(qint64(std::llround(speedTestEndTime_))))
            .set(QStringLiteral("fileSize"), platform::number(qint64(fileLength_)))
            .set(QStringLiteral("downloadSpeed"), formatSeconds(downloadTime_))
            .set(QStringLiteral("uploadSpeed"), formatSeconds(uploadTime_))
            .set(QStringLiteral("testResult"), failureReason_.isEmpty() ? PassText : FailText)
            .set(QStringLiteral("reasonText"), failureReason_.isEmpty() ? ExecutedText : failureReason_);
        if (!pingLatency_.isEmpty())
            builder.set(QStringLiteral("pingLatency"), pingLatency_);
        result = builder.map();
    }
    deliver(result);
}

void LTNetworkSpeedMonitor::deliver(const QVariantMap& result) {
    if (const auto delegate = networkDelegate())
        delegate->networkSpeedMonitoringStatusHandler(result);
}

QUrl LTNetworkSpeedMonitor::downloadUploadPath() const {
    QString library = platform::Paths::userLibrary();
    if (library.isEmpty())
        library = platform::Paths::temporary();
    const QString bundleName = platform::stringValue(platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")));
    const QString folder = QDir::cleanPath(library + QStringLiteral("/SpeedTest/") + bundleName);
    if (const auto made = platform::Paths::createFolder(folder, false); !made)
        agent::standardLog(format("Error creating Download-Upload Directory: %@", made.error()));
    return QUrl::fromLocalFile(QDir(folder).filePath(WorkFileName));
}

double LTNetworkSpeedMonitor::downloadTime() const {
    platform::MutexLock lock(mutex_);
    return downloadTime_;
}

double LTNetworkSpeedMonitor::uploadTime() const {
    platform::MutexLock lock(mutex_);
    return uploadTime_;
}

double LTNetworkSpeedMonitor::speedTestStartTime() const {
    platform::MutexLock lock(mutex_);
    return speedTestStartTime_;
}

QString LTNetworkSpeedMonitor::pingLatency() const {
    platform::MutexLock lock(mutex_);
    return pingLatency_;
}

quint64 LTNetworkSpeedMonitor::fileLength() const {
    platform::MutexLock lock(mutex_);
    return fileLength_;
}
