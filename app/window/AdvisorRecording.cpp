/*
 * Decides whether a session's window may be recorded, hands the capture client its properties, and
 * follows the recording until it is stopped or fails. A start reads the server's values, passes
 * them through decide, takes the in-progress flag and only then builds the properties and calls
 * the helper. Failures from the start's answer and from the delegate meet in failed on the main
 * queue, which frees the flag. When the disk was full, failed also sets a repeating timer that
 * calls start again with the remembered session and request. stop has to cancel that waiting
 * resume as well as a running recording.
 */
#include "app/window/AdvisorRecording.h"

#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LTScreenRecorderHelper.h"
#include "frameworks/networking/LTScreenRecorderHelperDelegate.h"
#include "frameworks/networking/LTScreenRecorderProcessor.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QLocale>
#include <QStorageInfo>
#include <QTimeZone>

namespace tessera {

namespace {

// The server values a start reads, each as delivered; a name the
// configuration does not hold (or has not loaded yet) is absent.
QVariantMap deliveredValues(const QStringList& names) {
    // Shared with the callbacks, since one may still be held by the configuration after this
    // function has returned. Only answers that come while the loop runs count; the caller gets
    // whatever is there by then and does not wait for the rest.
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

// Has to hold each name that decide and properties look up: one left out here is not asked for,
// and reads as if the server had not delivered it.
const QStringList RecordingNames{
    QStringLiteral("SCREENRECORDING_IOS_ENABLED"),   QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD"),
    QStringLiteral("SCREENRECORDING_BITRATE"),       QStringLiteral("SCREENRECORDING_RESOLUTION_X"),
    QStringLiteral("SCREENRECORDING_RESOLUTION_Y"),  QStringLiteral("SCREENRECORDING_CODEC"),
    QStringLiteral("SCREENRECORDING_ASPECTRATIO_X"), QStringLiteral("SCREENRECORDING_ASPECTRATIO_Y"),
    QStringLiteral("SCREENRECORDING_FILENAME"),      QStringLiteral("SCREEN_RECORD"),
    QStringLiteral("SCREENRECORDING_SCALINGMODE"),   QStringLiteral("SCREENRECORDING_DISKSPACENEEDED"),
};

} // namespace

// The recording as the capture client's delegate; it may outlive the recording.
class AdvisorRecording::RecorderDelegate final : public LTScreenRecorderHelperDelegate {
public:
    // Held weakly because the recording owns this delegate through delegate_; a strong pointer
    // back would keep both alive for good.
    explicit RecorderDelegate(std::weak_ptr<AdvisorRecording> recording) : recording_(std::move(recording)) {}

    void recordingStatusNotification(bool recording) override { qDebug("recordingStatusNotification: %d", int(recording)); }
    // A recording that the service ended (its disk filled, say) is told as a
    // start that fails is, and a later connection may record again.
    void recordingFailed(const platform::Error& error) override {
        // failed asks the window for its session, which belongs to the main queue, so the answer
        // is moved there. Only the weak pointer and the domain travel along, and the recording is
        // looked up when the block runs, as it may be gone by then.
        platform::Queue::main()->async([recording = recording_, domain = error.domain()] {
            if (const auto self = recording.lock())
                self->failed(domain);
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
    std::weak_ptr<AdvisorRecording> recording_;
};

AdvisorRecording::AdvisorRecording(std::shared_ptr<AdvisorApplicationSettings> settings, Window window)
    : settings_(std::move(settings)), window_(std::move(window)) {}

AdvisorRecording::~AdvisorRecording() = default;

// With the identifiers 7 and 42 the name is 7_42_, the stamp, then _MOV. The stamp is in UTC and
// in a fixed locale, so the user's time zone and digits do not change it. The three texts go into
// a single arg call, so a "%1" inside an identifier is not replaced in its turn.
QString AdvisorRecording::movieName(const QVariant& tesseraId, const QVariant& sessionId, const QDateTime& now) {
    const QString stamp = QLocale(QStringLiteral("en-US")).toString(now.toTimeZone(QTimeZone::utc()), QStringLiteral("yyyyMMddHHmmss"));
    return QStringLiteral("%1_%2_%3_MOV").arg(platform::stringValue(tesseraId), platform::stringValue(sessionId), stamp);
}

QVariantMap AdvisorRecording::properties(const QVariantMap& values, const QString& movieName, const QString& metaDataFolder) {
    QVariantMap properties;
    // The upload service reads the advisor, the session and the time as the
    // second to fourth fields of the name: the first is always there, and
    // holds no "_" of its own.
    const QVariant fileName = values.value(QStringLiteral("SCREENRECORDING_FILENAME"));
    QString prefix = fileName.isValid() ? platform::stringValue(fileName) : QString();
    // A configured "Front_Desk" becomes "Front-Desk", and the whole name
    // "Front-Desk_7_42_..._MOV": the advisor stays the second field. An absent or empty prefix
    // falls to the default, which has no underscore either.
    prefix.replace(u'_', u'-');
    if (prefix.isEmpty())
        prefix = DefaultPrefix;
    properties.insert(QStringLiteral("ScreenRecordingFilename"), QStringLiteral("%1_%2").arg(prefix, movieName));
    properties.insert(QStringLiteral("ScreenRecordingPath"), metaDataFolder);
    // How a delivered value is converted before it goes in: Int32 is read as an int, UInt64 keeps
    // the wider range for the disk space, and AsDelivered passes the variant on untouched.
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
    // Set here whatever the server delivered; no configuration name reaches this key.
    properties.insert(QStringLiteral("ProfileLevel"), QStringLiteral("H264_High_4_1"));
    return properties;
}

// The first test that fails names the reason, so the order matters where several fail: a handheld
// that is not enabled and also has no token gives HandheldNotEnabled, which start ends without the
// "not authorized" line.
AdvisorRecording::Decision AdvisorRecording::decide(const QVariantMap& values, bool handheld, const QVariantMap& requestInfo,
                                                    bool storageReachable) {
    if (handheld && !platform::boolValue(values.value(QStringLiteral("SCREENRECORDING_IOS_ENABLED"))))
        return Decision::HandheldNotEnabled;
    if (platform::stringValue(requestInfo.value(QStringLiteral("metaDataToken"))).isEmpty())
        return Decision::NotAuthorized;
    // Unreachable storage stops a recording only when the server asks for the check; otherwise
    // storageReachable has no effect.
    if (platform::boolValue(values.value(QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD"))) && !storageReachable)
        return Decision::StorageUnreachable;
    // Tested last, so a missing token or unreachable storage is still reported, and logged by
    // start, while recording is switched off.
    if (!platform::boolValue(values.value(QStringLiteral("SCREEN_RECORD"))))
        return Decision::NotSwitchedOn;
    return Decision::Records;
}

void AdvisorRecording::start(const std::shared_ptr<TSScreenSharingSession>& session, const QVariantMap& requestInfo,
                             quint32 windowNumber, const QDateTime& now) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController initiateScreenRecording:]");
    if (!session)
        return;
    const QVariantMap values = deliveredValues(RecordingNames);
    const bool handheld = platform::stringValue(session->userInfo().value(SessionInfoKey::iOSSession)) == QLatin1String("YES");
    if (handheld)
        TS_LOG_INFO("SCREENRECORDING_IOS_ENABLED=%d", int(platform::boolValue(values.value(QStringLiteral("SCREENRECORDING_IOS_ENABLED")))));
    // The storage's state is an argument and so is asked for at each start that gets this far,
    // even when the server does not want the check.
    switch (decide(values, handheld, requestInfo, settings_->isOstromReachable())) {
    case Decision::Records:
        break;
    case Decision::NotAuthorized:
        TS_LOG_INFO("User not authorized for ScreenRecording");
        return;
    case Decision::StorageUnreachable:
        TS_LOG_INFO("SCREENRECORD=NO; OSTROM_REACHABLE=NO");
        return;
    case Decision::HandheldNotEnabled:
    case Decision::NotSwitchedOn:
        return;
    }
    // One recording a window: the flag is taken in the same step as it is read.
    if (inProgress_.exchange(true))
        return;
    const QString movie = movieName(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")),
                                    requestInfo.value(SessionInfoKey::sessionId), now);
    const QVariantMap given = properties(values, movie, TSUtility::getMetaDataFolder());
    const auto helper = LTScreenRecorderHelper::init();
    std::shared_ptr<RecorderDelegate> delegate;
    {
        // All of this is stored before the helper is started: a stop from another thread then
        // finds the client to stop, and a failure for lack of room finds the request to repeat and
        // the space it needs.
        platform::MutexLock lock(mutex_);
        // Made at the first start and kept for later ones. It can't be made in the constructor,
        // where weak_from_this is still empty because no shared pointer owns the recording yet.
        if (!delegate_)
            delegate_ = std::make_shared<RecorderDelegate>(weak_from_this());
        delegate = delegate_;
        helper_ = helper;
        properties_ = given;
        resume_ = Resume{session, requestInfo, windowNumber};
    }
    // Registered before the start, so that a status or failure told early has a receiver, and
    // outside the lock, so that the client is not called with mutex_ held.
    helper->registerDelegate(delegate);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    helper->startRecording(windowNumber, given, [weak = weak_from_this(), answered](const platform::OptionalError& error) {
        // The helper answers its restarted request again: reported once.
        if (answered->exchange(true))
            return;
        if (!weak.lock())
            return;
        // The recording is looked up again inside the block, since it may go between this answer
        // and its turn on the main queue. Capturing self here would instead keep it alive until
        // then.
        platform::Queue::main()->async([weak, error] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error) {
                self->failed(error->domain());
                return;
            }
            const QVariant active = self->activeSessionId();
            TSEventManager::logEventWithIdentifier(2039, platform::number(platform::integerValue(active)),
                                                   QStringLiteral("Screen recording started"));
        });
    });
}

void AdvisorRecording::failed(const QString& domain) {
    // Cleared first: while the flag is set, a later start turns back and the resume timer's ticks
    // do nothing.
    inProgress_ = false;
    const QVariant active = activeSessionId();
    TSEventManager::logEventWithIdentifier(2068, platform::number(platform::integerValue(active)), domain);
    // Only this kind of failure is tried again by itself; after another one, a new recording waits
    // for the next call of start.
    if (domain.startsWith(LTScreenRecorder::NotEnoughSpaceErrorPrefix))
        resumeWhenThereIsRoom();
}

// Looks at the disk every few seconds while the window has no recording, and
// starts one again once the capture service's least room is free.
void AdvisorRecording::resumeWhenThereIsRoom() {
    platform::MutexLock lock(mutex_);
    // Without resume_ the recording was stopped and must not come back. A timer that is already
    // waiting is kept, so repeated failures don't stack up several of them.
    if (!resume_ || resumeTimer_)
        return;
    TS_LOG_INFO_IN("-[TSSAdvisorWindowController initiateScreenRecording:]",
                   "The disk is full: the recording resumes once it has room again");
    resumeTimer_ = platform::Timer::repeating(platform::Queue::main(), ResumeCheckInterval, [weak = weak_from_this()] {
        const auto self = weak.lock();
        // A recording started in the meantime makes this tick pass but leaves the timer in place;
        // should that recording fail, the looking goes on without a new timer.
        if (!self || self->inProgress_)
            return;
        std::optional<Resume> resume;
        // The room asked for when the server delivered none. With it, 307200000 free bytes are
        // exactly 300000 KiB and enough, while one byte less divides down to 299999 and waits for
        // the next tick.
        qint64 neededKiB = 300000;
        {
            // Copied out under the lock, so that the disk is queried without holding it.
            platform::MutexLock lock(self->mutex_);
            resume = self->resume_;
            const QVariant needed = self->properties_.value(QStringLiteral("Rec_MinspaceRequired"));
            if (needed.isValid())
                neededKiB = platform::integerValue(needed);
        }
        const QStorageInfo volume(TSUtility::getMetaDataFolder());
        // A volume that can't be read counts as having no room: the timer goes on and the next
        // tick looks again.
        if (!resume || !volume.isValid() || volume.bytesAvailable() / 1024 < neededKiB)
            return;
        platform::TimerPtr timer;
        {
            platform::MutexLock lock(self->mutex_);
            // Emptied before start is called, so that a new failure for lack of room can set a
            // timer again. The exchange under the lock also lets either this tick or a stop take
            // the timer, not both.
            timer = std::exchange(self->resumeTimer_, nullptr);
        }
        if (timer)
            timer->invalidate();
        // The timer has ended by now, so a session that is gone also ends the attempts to resume.
        const auto session = resume->session.lock();
        if (!session)
            return;
        TS_LOG_INFO_IN("-[TSSAdvisorWindowController initiateScreenRecording:]", "The disk has room again: the recording resumes");
        // Goes through the whole start again: the server's values are read anew and may now
        // refuse, and the current time gives the movie its own name.
        self->start(session, resume->requestInfo, resume->windowNumber, QDateTime::currentDateTime());
    });
}

void AdvisorRecording::stop() {
    platform::TimerPtr resumeTimer;
    {
        platform::MutexLock lock(mutex_);
        // Comes before the flag is looked at: while a resume waits for room the flag is false, and
        // returning early would leave the timer to start a recording after the stop.
        resume_.reset();
        resumeTimer = std::exchange(resumeTimer_, nullptr);
    }
    if (resumeTimer)
        resumeTimer->invalidate();
    // Of several stops at once only one finds the flag set, so the client is told once.
    if (!inProgress_.exchange(false))
        return;
    std::shared_ptr<LTScreenRecorderHelper> helper;
    {
        platform::MutexLock lock(mutex_);
        helper = helper_;
    }
    // Stopped on a global queue, so the caller, often the window closing, does not wait for it.
    // The block holds the helper itself and needs nothing of the recording, which may be gone when
    // it runs.
    if (helper)
        platform::Queue::global()->async([helper] { helper->stopRecording(); });
}

void AdvisorRecording::windowGone() {
    windowGone_ = true;
}

QVariant AdvisorRecording::activeSessionId() const {
    // windowGone_ is tested first, so that the callback of a window that is gone is not called.
    // The invalid variant also stands for a window that gave no callback.
    return !windowGone_ && window_.activeSessionId ? window_.activeSessionId() : QVariant();
}

// Hands out a copy made under the lock; a start on another thread may replace the properties right
// after.
QVariantMap AdvisorRecording::lastProperties() const {
    platform::MutexLock lock(mutex_);
    return properties_;
}

} // namespace tessera
