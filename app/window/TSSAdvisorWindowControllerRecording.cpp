// The advisor window recorded as a movie by the capture service, from the
// first session connection that the server's switches allow until the window
// closes; the movie goes to the metadata folder for upload.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LTScreenRecorderHelper.h"
#include "frameworks/networking/LTScreenRecorderHelperDelegate.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QLocale>
#include <QTimeZone>

namespace tessera {

namespace {

// The server values a start reads, each as delivered; a name the
// configuration does not hold (or has not loaded yet) is absent.
QVariantMap deliveredValues(const QStringList& names) {
    auto values = std::make_shared<QVariantMap>();
    auto collecting = std::make_shared<std::atomic<bool>>(true);
    for (const QString& name : names)
        TSConfigurationManager::configurationForName(name, [values, collecting, name](const QVariant& value, const platform::OptionalError& error) {
            // A late answer finds this start over.
            if (collecting->load() && !error && value.isValid())
                values->insert(name, value);
        });
    *collecting = false;
    return *values;
}

const QStringList RecordingNames{
    QStringLiteral("SCREENRECORDING_IOS_ENABLED"),   QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD"),
    QStringLiteral("SCREENRECORDING_BITRATE"),       QStringLiteral("SCREENRECORDING_RESOLUTION_X"),
    QStringLiteral("SCREENRECORDING_RESOLUTION_Y"),  QStringLiteral("SCREENRECORDING_CODEC"),
    QStringLiteral("SCREENRECORDING_ASPECTRATIO_X"), QStringLiteral("SCREENRECORDING_ASPECTRATIO_Y"),
    QStringLiteral("SCREENRECORDING_FILENAME"),      QStringLiteral("SCREEN_RECORD"),
    QStringLiteral("SCREENRECORDING_SCALINGMODE"),   QStringLiteral("SCREENRECORDING_DISKSPACENEEDED"),
};

} // namespace

// The window as the capture client's delegate; it may outlive the window.
class TSSAdvisorWindowController::RecorderDelegate final : public LTScreenRecorderHelperDelegate {
public:
    explicit RecorderDelegate(std::weak_ptr<TSSAdvisorWindowController> window) : window_(std::move(window)) {}

    void recordingStatusNotification(bool recording) override { qDebug("recordingStatusNotification: %d", int(recording)); }
    // A recording that the service ended (its disk filled, say) is told as a
    // start that fails is, and a later connection may record again.
    void recordingFailed(const platform::Error& error) override {
        platform::Queue::main()->async([window = window_, error] {
            const auto self = window.lock();
            if (!self)
                return;
            self->d_->screenCaptureInProgress = false;
            const auto active = self->getActiveSession();
            TSEventManager::logEventWithIdentifier(
                2068, platform::number(active ? platform::integerValue(active->userInfo().value(SessionInfoKey::sessionId)) : 0),
                error.domain());
        });
    }
    void updateUserEvent(const QVariantMap& event, const platform::OptionalError&) override {
        if (event.isEmpty())
            return;
        TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController updateUserEvent:error:]", "Update eventId=%s eventmessage=%s",
                        qUtf8Printable(platform::stringValue(event.value(QStringLiteral("event")))),
                        qUtf8Printable(platform::stringValue(event.value(QStringLiteral("eventmessage")))));
        TSEventManager::logEventWithEventId(platform::integerValue(event.value(QStringLiteral("event"))),
                                            platform::stringValue(event.value(QStringLiteral("eventmessage"))));
    }

private:
    std::weak_ptr<TSSAdvisorWindowController> window_;
};

QString TSSAdvisorWindowController::recordingMovieName(const QVariant& tesseraId, const QVariant& sessionId, const QDateTime& now) {
    const QString stamp = QLocale(QStringLiteral("en-US")).toString(now.toTimeZone(QTimeZone::utc()), QStringLiteral("yyyyMMddHHmmss"));
    return QStringLiteral("%1_%2_%3_MOV").arg(platform::stringValue(tesseraId), platform::stringValue(sessionId), stamp);
}

QVariantMap TSSAdvisorWindowController::recordingProperties(const QVariantMap& values, const QString& movieName,
                                                             const QString& metaDataFolder) {
    QVariantMap properties;
    // The upload service reads the advisor, the session and the time as the
    // second to fourth fields of the name: the first is always there, and
    // holds no "_" of its own.
    const QVariant fileName = values.value(QStringLiteral("SCREENRECORDING_FILENAME"));
    QString prefix = fileName.isValid() ? platform::stringValue(fileName) : QString();
    prefix.replace(u'_', u'-');
    if (prefix.isEmpty())
        prefix = DefaultRecordingPrefix;
    properties.insert(QStringLiteral("ScreenRecordingFilename"), QStringLiteral("%1_%2").arg(prefix, movieName));
    properties.insert(QStringLiteral("ScreenRecordingPath"), metaDataFolder);
    enum Kind { Int32, UInt64, AsDelivered };
    const struct {
        const char* name;
        const char* key;
        Kind kind;
    } entries[] = {
        {"SCREENRECORDING_BITRATE", "AverageBitRate", Int32},
        {"SCREENRECORDING_RESOLUTION_X", "AVVideoCleanApertureWidthKey", Int32},
        {"SCREENRECORDING_RESOLUTION_Y", "AVVideoCleanApertureHeightKey", Int32},
        {"SCREENRECORDING_CODEC", "AVVideoCodecKey", AsDelivered},
        {"SCREENRECORDING_ASPECTRATIO_X", "Rec_AspectRatioX", Int32},
        {"SCREENRECORDING_ASPECTRATIO_Y", "Rec_AspectRatioY", Int32},
        {"SCREENRECORDING_SCALINGMODE", "AVVideoScalingModeKey", AsDelivered},
        {"SCREENRECORDING_DISKSPACENEEDED", "Rec_MinspaceRequired", UInt64},
    };
    for (const auto& entry : entries) {
        const QVariant value = values.value(QString::fromLatin1(entry.name));
        // A value the server did not deliver leaves its key to the capture
        // service's default; the others still apply.
        if (!value.isValid()) {
            TS_LOG_INFO_IN("-[TSSAdvisorWindowController initiateScreenRecording:]",
                           "%s was not delivered: the capture service's default applies", entry.name);
            continue;
        }
        const QString key = QString::fromLatin1(entry.key);
        if (entry.kind == Int32)
            properties.insert(key, platform::number(qint64(platform::intValue(value))));
        else if (entry.kind == UInt64)
            properties.insert(key, QVariant::fromValue<quint64>(quint64(platform::integerValue(value))));
        else
            properties.insert(key, value);
    }
    properties.insert(QStringLiteral("ProfileLevel"), QStringLiteral("H264_High_4_1"));
    return properties;
}

void TSSAdvisorWindowController::initiateScreenRecording(const std::shared_ptr<TSScreenSharingSession>& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController initiateScreenRecording:]");
    if (!session)
        return;
    const QVariantMap values = deliveredValues(RecordingNames);
    if (platform::stringValue(session->userInfo().value(SessionInfoKey::iOSSession)) == QLatin1String("YES")) {
        const bool enabled = platform::boolValue(values.value(QStringLiteral("SCREENRECORDING_IOS_ENABLED")));
        TS_LOG_INFO("SCREENRECORDING_IOS_ENABLED=%d", int(enabled));
        if (!enabled)
            return;
    }
    const auto request = requestSession();
    const QVariantMap requestInfo = request ? request->userInfo() : QVariantMap();
    if (platform::stringValue(requestInfo.value(QStringLiteral("metaDataToken"))).isEmpty()) {
        TS_LOG_INFO("User not authorized for ScreenRecording");
        return;
    }
    if (platform::boolValue(values.value(QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD")))
        && !d_->application.settings->isOstromReachable()) {
        TS_LOG_INFO("SCREENRECORD=NO; OSTROM_REACHABLE=NO");
        return;
    }
    if (!platform::boolValue(values.value(QStringLiteral("SCREEN_RECORD"))))
        return;
    // One recording a window: the flag is taken in the same step as it is read.
    if (d_->screenCaptureInProgress.exchange(true))
        return;
    const QDateTime now = d_->screenshotClock ? d_->screenshotClock() : QDateTime::currentDateTime();
    const QString movie = recordingMovieName(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")),
                                             requestInfo.value(SessionInfoKey::sessionId), now);
    const QVariantMap properties = recordingProperties(values, movie, TSUtility::getMetaDataFolder());
    const auto helper = LTScreenRecorderHelper::init();
    if (!d_->recorderDelegate)
        d_->recorderDelegate = std::make_shared<RecorderDelegate>(weak_from_this());
    helper->registerDelegate(d_->recorderDelegate);
    {
        platform::MutexLock lock(d_->recordingMutex);
        d_->pRecordHelper = helper;
        d_->recordingProperties = properties;
    }
    auto answered = std::make_shared<std::atomic<bool>>(false);
    helper->startRecording(d_->windowNumber, properties, [weak = weak_from_this(), answered](const platform::OptionalError& error) {
        // The helper answers its restarted request again: reported once.
        if (answered->exchange(true))
            return;
        const auto self = weak.lock();
        if (!self)
            return;
        platform::Queue::main()->async([weak, error] {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto active = self->getActiveSession();
            const QVariant session =
                platform::number(active ? platform::integerValue(active->userInfo().value(SessionInfoKey::sessionId)) : 0);
            if (!error) {
                TSEventManager::logEventWithIdentifier(2039, session, QStringLiteral("Screen recording started"));
                return;
            }
            self->d_->screenCaptureInProgress = false;
            TSEventManager::logEventWithIdentifier(2068, session, error->domain());
        });
    });
}

void TSSAdvisorWindowController::stopScreenRecording() {
    if (!d_->screenCaptureInProgress.exchange(false))
        return;
    std::shared_ptr<LTScreenRecorderHelper> helper;
    {
        platform::MutexLock lock(d_->recordingMutex);
        helper = d_->pRecordHelper;
    }
    if (helper)
        platform::Queue::global()->async([helper] { helper->stopRecording(); });
}

quint32 TSSAdvisorWindowController::windowNumber() const {
    return d_->windowNumber;
}

QVariantMap TSSAdvisorWindowController::lastRecordingProperties() const {
    platform::MutexLock lock(d_->recordingMutex);
    return d_->recordingProperties;
}

} // namespace tessera
