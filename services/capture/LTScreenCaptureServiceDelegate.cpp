#include "LTScreenCaptureServiceDelegate.h"

#include "LTScreenRecorderProcessor.h"

#include "libs/agentlogger/AgentLogLine.h"
#include "libs/agentlogger/AgentLogger.h"
#include "libs/agentlogger/StandardLog.h"
#include "platform/Clock.h"
#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/TerminationSignals.h"
#include "platform/Value.h"
#include "platform/gui/WindowCapture.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/media/AssetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using platform::Error;
using platform::OptionalError;
namespace media = platform::media;

namespace {

const QString StartSelector = QStringLiteral("startRecording:withRecordingProperties:withHandler:");
const QString StopSelector = QStringLiteral("stopRecording");
// To the client: a recording that ended without its movie under the final name.
const QString FailureSelector = QStringLiteral("recordingFailedNotification:");
const QString FilenameKey = QStringLiteral("ScreenRecordingFilename");
const QString PathKey = QStringLiteral("ScreenRecordingPath");
const QString BitRateKey = QStringLiteral("AverageBitRate");
const QString WidthKey = QStringLiteral("AVVideoCleanApertureWidthKey");
const QString HeightKey = QStringLiteral("AVVideoCleanApertureHeightKey");
const QString CodecKey = QStringLiteral("AVVideoCodecKey");
const QString ProfileLevelKey = QStringLiteral("ProfileLevel");
const QString ScalingModeKey = QStringLiteral("AVVideoScalingModeKey");
const QString MinimumSpaceKey = QStringLiteral("Rec_MinspaceRequired");

// The media names the properties use.
const QString CodecJPEG = QStringLiteral("jpeg");
const QString CodecH264 = QStringLiteral("avc1");
const QString CodecHEVC = QStringLiteral("hvc1");
const QString ScalingResize = QStringLiteral("AVVideoScalingModeResize");
const QString ScalingResizeAspect = QStringLiteral("AVVideoScalingModeResizeAspect");
const QString ScalingResizeAspectFill = QStringLiteral("AVVideoScalingModeResizeAspectFill");

constexpr std::chrono::milliseconds FrameDuration{200};
// How long the end of the process waits for the movie under way.
constexpr std::chrono::seconds FinishPatience{20};

// The service's errors: the message is the domain.
Error serviceError(const QString& message) {
    return Error(message, -1);
}

#define CAPTURE_LOG(function, message) agent::logServiceLine(function, __LINE__, message)

// The free bytes of a folder's file system (of the nearest folder that
// exists); -1 when it cannot be read.
qint64 freeSpaceOf(const QString& path) {
    QString folder = QDir(path).absolutePath();
    while (!QFileInfo::exists(folder) && folder != QLatin1String("/"))
        folder = QFileInfo(folder).path();
    const QStorageInfo volume(folder);
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

qint64 freeSpaceOfHomeVolume() {
    return freeSpaceOf(platform::Paths::homeDirectory());
}

Error notEnoughSpace(qint64 freeBytes) {
    return serviceError(QStringLiteral("Not enough disk space. Available space=%1 bytes").arg(freeBytes));
}

} // namespace

std::shared_ptr<LTScreenCaptureServiceDelegate> LTScreenCaptureServiceDelegate::create() {
    return std::shared_ptr<LTScreenCaptureServiceDelegate>(new LTScreenCaptureServiceDelegate());
}

LTScreenCaptureServiceDelegate::~LTScreenCaptureServiceDelegate() {
    if (captureTimer_)
        captureTimer_->invalidate();
}

QVariantMap LTScreenCaptureServiceDelegate::defaultRecordingProperties() {
    return {{FilenameKey, QStringLiteral("screenRec - 0")},
            {PathKey, QStringLiteral("/tmp")},
            {BitRateKey, platform::number(qint64(1000))},
            {WidthKey, platform::number(qint64(1680))},
            {HeightKey, platform::number(qint64(1050))},
            {CodecKey, CodecJPEG},
            {QStringLiteral("Rec_AspectRatioX"), platform::number(qint64(3))},
            {QStringLiteral("Rec_AspectRatioY"), platform::number(qint64(3))},
            {ProfileLevelKey, QStringLiteral("H264_High_4_1")},
            {ScalingModeKey, ScalingResizeAspect},
            {MinimumSpaceKey, platform::number(qint64(300000))}};
}

bool LTScreenCaptureServiceDelegate::shouldAcceptNewConnection(platform::ipc::ServiceListener&,
                                                                const std::shared_ptr<platform::ipc::ServiceConnection>& connection) {
    connection->setExportedInterface(LTScreenRecorder::processorInterface());
    {
        platform::MutexLock lock(stateMutex_);
        recorderXpcConnection_ = connection;
    }
    connection->setRemoteObjectInterface(LTScreenRecorder::clientInterface());
    connection->setExportedObject(shared_from_this());
    connection->setInvalidationHandler([weak = weak_from_this(), client = connection.get()] {
        if (const auto self = weak.lock())
            self->clientGone(client);
    });
    connection->resume();
    return true;
}

void LTScreenCaptureServiceDelegate::invoke(const platform::ipc::Invocation& invocation) {
    if (invocation.selector() == StartSelector) {
        const OptionalError error = startRecording(quint32(platform::integerValue(invocation.arguments().value(0))),
                                                   invocation.arguments().value(1).toMap());
        if (!error) {
            platform::MutexLock lock(stateMutex_);
            recordingClient_ = invocation.connection().get();
        }
        invocation.reply({error ? QVariant::fromValue(*error) : QVariant()});
    } else if (invocation.selector() == StopSelector) {
        stopRecording();
    }
}

// --- start ------------------------------------------------------------------------------------

OptionalError LTScreenCaptureServiceDelegate::startRecording(quint32 windowNumber, const QVariantMap& properties) {
    const char* function = "-[LTScreenCaptureServiceDelegate startRecording:withRecordingProperties:withHandler:]";
    platform::MutexLock startLock(mutex_);
    // The application's name names the service's log folder, which takes
    // every line from the first on, the standard log's too.
    const QStringList components = properties.value(PathKey).toString().split(u'/');
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        if (components.at(i) == QLatin1String("Application Support"))
            agent::AgentLogger::service().setMainAppName(components.at(i + 1));
    }
    agent::AgentLogger::service().openLog();
    agent::standardLog(QStringLiteral("startRecording - entry.."));
    QVariantMap recording = defaultRecordingProperties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        recording.insert(it.key(), it.value());

    if (!initializeWithRecordingPath(recording.value(PathKey), recording.value(FilenameKey)))
        return serviceError(LTScreenRecorder::AlreadyRecordingError);

    const QString codec = platform::stringValue(recording.value(CodecKey));
    if (codec.compare(QLatin1String("JPEG"), Qt::CaseInsensitive) == 0)
        recording.insert(CodecKey, CodecJPEG);
    else if (codec.compare(QLatin1String("H264"), Qt::CaseInsensitive) == 0)
        recording.insert(CodecKey, CodecH264);
    const QString scaling = platform::stringValue(recording.value(ScalingModeKey));
    if (scaling.compare(QLatin1String("RESIZE"), Qt::CaseInsensitive) == 0)
        recording.insert(ScalingModeKey, ScalingResize);
    else if (scaling.compare(QLatin1String("RESIZEASPECT"), Qt::CaseInsensitive) == 0)
        recording.insert(ScalingModeKey, ScalingResizeAspect);
    else if (scaling.compare(QLatin1String("RESIZEASPECTFILL"), Qt::CaseInsensitive) == 0)
        recording.insert(ScalingModeKey, ScalingResizeAspectFill);
    {
        platform::MutexLock lock(stateMutex_);
        recordingProperties_ = recording;
    }

    OptionalError error;
    const qint64 freeBytes = freeSpaceOfHomeVolume();
    if (freeBytes >= 0 && platform::integerValue(recording.value(MinimumSpaceKey)) > freeBytes / 1024) {
        error = notEnoughSpace(freeBytes);
    } else if (setUpWriter()) {
        captureInBackground(windowNumber);
        captureInProgress_ = true;
    } else {
        error = serviceError(LTScreenRecorder::AlreadyRecordingError);
    }
    sendStatus();
    CAPTURE_LOG(function, QStringLiteral("startRecording - exit.."));
    return error;
}

bool LTScreenCaptureServiceDelegate::initializeWithRecordingPath(const QVariant& path, const QVariant& fileName) {
    if (captureInProgress_) {
        CAPTURE_LOG("-[LTScreenCaptureServiceDelegate initializeWithRecordingPath:andFileName:]",
                    QStringLiteral("Screen recording already in progress"));
        return false;
    }
    QString folder = platform::Paths::homeDirectory();
    QString name = QStringLiteral("ScreenCapture") + PartialExtension;
    const QString pathText = platform::stringValue(path);
    if (!pathText.isEmpty() && QFileInfo(pathText).isDir())
        folder = pathText;
    // Only a name: the movie stays inside its folder whatever the caller sends.
    const QString nameText = QFileInfo(platform::stringValue(fileName)).fileName();
    if (!nameText.isEmpty() && nameText != QLatin1String(".") && nameText != QLatin1String(".."))
        name = nameText + PartialExtension;
    platform::MutexLock lock(stateMutex_);
    recordingFolder_ = folder;
    fileName_ = name;
    return true;
}

QString LTScreenCaptureServiceDelegate::moviePath() const {
    platform::MutexLock lock(stateMutex_);
    return recordingFolder_ + u'/' + fileName_;
}

// Claims a free name for the movie: the asked one, or with " 2", " 3"... when
// its partial or its final file is there already (a leftover of a killed
// recording, or an earlier recording): no file is ever replaced. The partial
// file is created at once, so that no other recording takes the name meanwhile.
bool LTScreenCaptureServiceDelegate::claimMovieName() {
    QString folder;
    QString base;
    {
        platform::MutexLock lock(stateMutex_);
        folder = recordingFolder_;
        base = fileName_.left(fileName_.size() - PartialExtension.size());
    }
    const QString finalExtension = PartialExtension.left(PartialExtension.lastIndexOf(u'.'));
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? base : base + QStringLiteral(" %1").arg(n);
        const QString partial = folder + u'/' + candidate + PartialExtension;
        if (QFileInfo::exists(folder + u'/' + candidate + finalExtension))
            continue;
        const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        ::close(fd);
        platform::MutexLock lock(stateMutex_);
        fileName_ = candidate + PartialExtension;
        return true;
    }
    return false;
}

bool LTScreenCaptureServiceDelegate::setUpWriter() {
    imageBounds_ = QRectF();
    if (!claimMovieName())
        return false;
    const QString path = moviePath();
    // A start that fails leaves no empty movie behind.
    if (!startWriter(path)) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool LTScreenCaptureServiceDelegate::startWriter(const QString& path) {
    QVariantMap properties;
    {
        platform::MutexLock lock(stateMutex_);
        properties = recordingProperties_;
    }
    media::VideoSettings settings;
    const QString codec = platform::stringValue(properties.value(CodecKey));
    if (codec == CodecJPEG) {
        settings.codec = media::VideoCodec::JPEG;
    } else if (codec == CodecH264 || codec == CodecHEVC) {
        settings.codec = codec == CodecH264 ? media::VideoCodec::H264 : media::VideoCodec::HEVC;
        settings.averageBitRate = platform::integerValue(properties.value(BitRateKey)) * 1000;
        if (codec == CodecH264) {
            settings.entropyMode = media::EntropyMode::CAVLC;
            settings.profileLevel = platform::stringValue(properties.value(ProfileLevelKey));
        }
    } else {
        return false;  // a codec the writer does not know
    }
    const QString scaling = platform::stringValue(properties.value(ScalingModeKey));
    if (scaling == ScalingResize)
        settings.scalingMode = media::ScalingMode::Resize;
    else if (scaling == ScalingResizeAspect)
        settings.scalingMode = media::ScalingMode::ResizeAspect;
    else if (scaling == ScalingResizeAspectFill)
        settings.scalingMode = media::ScalingMode::ResizeAspectFill;
    else
        return false;
    settings.width = int(platform::integerValue(properties.value(WidthKey)));
    settings.height = int(platform::integerValue(properties.value(HeightKey)));
    settings.expectedFrameRate = 5;
    // The movie keeps the real time: a picture that could not be taken (a
    // display that stalls) leaves the one before it on the screen meanwhile.
    settings.frameDuration = FrameDuration;

    auto writer = media::AssetWriter::create(path, media::FileType::QuickTimeMovie);
    writer->setVideoSettings(settings);
    writer->setMovieFragmentInterval(std::chrono::seconds(5));
    if (!writer->startWriting())
        return false;
    writer->startSessionAtSourceTime(std::chrono::nanoseconds::zero());
    platform::MutexLock lock(stateMutex_);
    videoWriter_ = std::move(writer);
    return true;
}

void LTScreenCaptureServiceDelegate::captureInBackground(quint32 windowNumber) {
    imageOptions_ = 17;
    imageBounds_ = QRectF();
    std::shared_ptr<media::AssetWriter> writer;
    {
        platform::MutexLock lock(stateMutex_);
        writer = videoWriter_;
    }
    // Each picture is placed at the time it was taken, from the first tick on.
    const auto queue = platform::SerialQueue::create(QStringLiteral("com.corvana.LTScreenRecorder.capture"));
    auto start = std::make_shared<std::optional<std::chrono::nanoseconds>>();
    auto timer = platform::Timer::repeating(
        queue, FrameDuration, std::chrono::nanoseconds::zero(), [weak = weak_from_this(), writer, start, queue, windowNumber] {
            if (!*start)
                *start = queue->clock().monotonic();
            // A movie that can no longer be written (a full disk) ends here,
            // whole up to its last fragment.
            if (writer->status() == media::WriterStatus::Failed) {
                if (const auto self = weak.lock())
                    self->writerFailed(*writer);
                return;
            }
            if (!writer->isReadyForMoreMediaData())
                return;
            const QImage image = platform::WindowCapture::shared()->captureWindow(windowNumber);
            if (image.isNull()) {
                CAPTURE_LOG("-[LTScreenCaptureServiceDelegate captureInBackground:]_block_invoke",
                            QStringLiteral("CGWindowListCreateImage failed!"));
                return;
            }
            writer->appendImage(image, queue->clock().monotonic() - **start);
        });
    platform::MutexLock lock(stateMutex_);
    captureTimer_ = std::move(timer);
}

// --- stop ---------------------------------------------------------------------------------------

void LTScreenCaptureServiceDelegate::stopRecording() {
    finishMovie(std::nullopt);
}

void LTScreenCaptureServiceDelegate::finishMovie(OptionalError failure) {
    const char* function = "-[LTScreenCaptureServiceDelegate stopRecording]";
    CAPTURE_LOG(function, QStringLiteral("stopRecording - entry.."));
    platform::TimerPtr timer;
    std::shared_ptr<media::AssetWriter> writer;
    {
        platform::MutexLock lock(stateMutex_);
        timer = std::exchange(captureTimer_, nullptr);
        // A stop without a recording has nothing to finish, nor has a second
        // stop of one: a client that goes away after its stop, say.
        if (captureInProgress_ && !finishing_) {
            writer = videoWriter_;
            finishing_ = true;
        }
    }
    if (timer)
        timer->invalidate();
    if (writer) {
        writer->markAsFinished();
        const QString path = moviePath();
        writer->finishWriting([self = shared_from_this(), path, failure] {
            const QString finalPath = path.left(path.lastIndexOf(u'.'));
            // Never over a file that is there: the movie then keeps its
            // partial name, and the caller hears of it.
            const auto renamed = platform::moveWithoutReplacing(path, finalPath);
            if (renamed) {
                CAPTURE_LOG("-[LTScreenCaptureServiceDelegate stopRecording]_block_invoke",
                            QStringLiteral("File renamed to %1").arg(finalPath));
                if (failure)
                    self->sendFailure(*failure);
            } else {
                CAPTURE_LOG("-[LTScreenCaptureServiceDelegate stopRecording]_block_invoke",
                            QStringLiteral("File rename failed %1").arg(path));
                self->sendFailure(serviceError(QStringLiteral("File rename failed %1").arg(path)));
            }
            {
                platform::MutexLock lock(self->stateMutex_);
                self->captureInProgress_ = false;
                self->finishing_ = false;
                self->recordingClient_ = nullptr;
            }
            self->finished_.notify_all();
            self->sendStatus();
        });
    }
    CAPTURE_LOG(function, QStringLiteral("stopRecording - exit.."));
}

void LTScreenCaptureServiceDelegate::clientGone(const platform::ipc::ServiceConnection* connection) {
    {
        platform::MutexLock lock(stateMutex_);
        // A client that stopped its recording before it went has nothing left here.
        if (connection != recordingClient_ || !captureInProgress_ || finishing_)
            return;
    }
    CAPTURE_LOG("-[LTScreenCaptureServiceDelegate clientGone:]",
                QStringLiteral("The client of the recording has gone: its movie is finished."));
    finishMovie(std::nullopt);
}

void LTScreenCaptureServiceDelegate::writerFailed(const media::AssetWriter& writer) {
    QString folder;
    qint64 minimumKiB = 0;
    {
        platform::MutexLock lock(stateMutex_);
        if (!captureInProgress_ || finishing_)
            return;
        folder = recordingFolder_;
        minimumKiB = platform::integerValue(recordingProperties_.value(MinimumSpaceKey));
    }
    const OptionalError reason = writer.error();
    CAPTURE_LOG("-[LTScreenCaptureServiceDelegate captureInBackground:]_block_invoke",
                QStringLiteral("The movie cannot be written: %1")
                    .arg(reason ? reason->localizedDescription() : QStringLiteral("no reason given")));
    // Told as a start without room is told, when the room is what ran out.
    const qint64 freeBytes = freeSpaceOf(folder);
    const bool spaceRanOut = freeBytes >= 0 && minimumKiB > freeBytes / 1024;
    finishMovie(spaceRanOut ? notEnoughSpace(freeBytes)
                            : serviceError(reason ? reason->localizedDescription() : QStringLiteral("The movie cannot be written")));
}

bool LTScreenCaptureServiceDelegate::finishRecording(std::chrono::milliseconds patience) {
    finishMovie(std::nullopt);
    platform::MutexUniqueLock lock(stateMutex_);
    return finished_.wait_for(lock, patience, [this] { return !captureInProgress_; });
}

void LTScreenCaptureServiceDelegate::sendFailure(const platform::Error& error) {
    std::shared_ptr<platform::ipc::ServiceConnection> connection;
    {
        platform::MutexLock lock(stateMutex_);
        connection = recorderXpcConnection_.lock();
    }
    if (connection)
        connection->remoteObjectProxy().send(FailureSelector, {QVariant::fromValue(error)});
}

void LTScreenCaptureServiceDelegate::sendStatus() {
    std::shared_ptr<platform::ipc::ServiceConnection> connection;
    {
        platform::MutexLock lock(stateMutex_);
        connection = recorderXpcConnection_.lock();
    }
    if (connection)
        connection->remoteObjectProxy().send(QStringLiteral("recordingStatusNotification:"), {bool(captureInProgress_)});
}

int runCaptureService(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto listener = platform::ipc::ServiceListener::serviceListener();
    if (!listener) {
        std::fprintf(stderr, "LTScreenRecorder: %s\n", qPrintable(listener.error().localizedDescription()));
        return 2;
    }
    const auto delegate = LTScreenCaptureServiceDelegate::create();
    (*listener)->setDelegate(delegate);
    if (auto resumed = (*listener)->resume(); !resumed) {
        std::fprintf(stderr, "LTScreenRecorder: %s\n", qPrintable(resumed.error().localizedDescription()));
        return 3;
    }
    // A termination request ends the service as the end of its client does.
    platform::handleTerminationSignals(&application, [] { QCoreApplication::quit(); });
    const int status = application.exec();
    // The process that started the service has ended, or the service was
    // asked to end: the movie it was recording is finished before it ends.
    if (!delegate->finishRecording(FinishPatience))
        CAPTURE_LOG("runCaptureService", QStringLiteral("The movie was not finished in time."));
    return status;
}
