#pragma once

// An advisor window's recording: the window as a movie by the capture
// service, from the first session connection the server's switches allow
// until the window closes; the movie goes to the metadata folder for upload.
// One recording a window at a time.
//
// Starts and stops come from any thread: the flag of a recording in progress
// is atomic, and the capture client with the properties it was given is under
// one lock. The capture service's answers are taken on the main queue, where
// they reach the window through its callbacks; they hold the recording
// weakly and find nothing once it is gone.

#include "app/window/AdvisorWindowApplication.h"
#include "platform/Mutex.h"
#include "platform/Timer.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>

class LTScreenRecorderHelper;

namespace tessera {

class TSScreenSharingSession;

class AdvisorRecording : public std::enable_shared_from_this<AdvisorRecording> {
public:
    // What the recording asks of its window: the selected session's
    // identifier, for the events. Main queue; the window owns the recording,
    // and its answers find the recording gone once the window is, or the
    // window gone (windowGone) while a start still holds the recording.
    struct Window {
        std::function<QVariant()> activeSessionId;
    };

    AdvisorRecording(std::shared_ptr<AdvisorApplicationSettings> settings, Window window);
    ~AdvisorRecording();
    AdvisorRecording(const AdvisorRecording&) = delete;
    AdvisorRecording& operator=(const AdvisorRecording&) = delete;

    // Why a start records nothing; Records when it may record.
    enum class Decision { Records, HandheldNotEnabled, NotAuthorized, StorageUnreachable, NotSwitchedOn };
    // The decision from the server's values as delivered, whether the session
    // is a handheld's, the request's information and whether the storage can
    // be reached.
    static Decision decide(const QVariantMap& values, bool handheld, const QVariantMap& requestInfo, bool storageReachable);

    // Records the window of that number at the session's connection when the
    // server allows it for the request and nothing is recorded yet; the movie
    // is named after now.
    void start(const std::shared_ptr<TSScreenSharingSession>& session, const QVariantMap& requestInfo, quint32 windowNumber,
               const QDateTime& now);
    void stop();
    // Main queue: the window is gone (a start may still run); the answers
    // that come later ask it nothing.
    void windowGone();
    bool inProgress() const { return inProgress_; }
    void setInProgress(bool value) { inProgress_ = value; }
    // What the capture service was given for the last recording.
    QVariantMap lastProperties() const;

    // The first field of a movie's name when the configuration gives none.
    static inline const QString DefaultPrefix = QStringLiteral("ScreenRecording");
    static QString movieName(const QVariant& tesseraId, const QVariant& sessionId, const QDateTime& now);
    // The capture service's properties from the server values delivered.
    static QVariantMap properties(const QVariantMap& values, const QString& movieName, const QString& metaDataFolder);

    // How often a recording that the disk's room ended looks for room again.
    static constexpr std::chrono::seconds ResumeCheckInterval{5};

private:
    class RecorderDelegate;
    // A start that failed, or a recording the service ended: a later
    // connection may record again. One that the disk's room ended resumes,
    // in a movie of its own, once the disk has the room again.
    void failed(const QString& domain);
    void resumeWhenThereIsRoom();
    // Main queue: the window's selected session, none once the window is gone.
    QVariant activeSessionId() const;

    const std::shared_ptr<AdvisorApplicationSettings> settings_;
    const Window window_;
    bool windowGone_ = false;
    std::atomic<bool> inProgress_{false};
    std::shared_ptr<RecorderDelegate> delegate_;
    mutable platform::Mutex mutex_;
    std::shared_ptr<LTScreenRecorderHelper> helper_ TESSERA_GUARDED_BY(mutex_);
    QVariantMap properties_ TESSERA_GUARDED_BY(mutex_);
    // What the last start was given, for a resume; none once stopped.
    struct Resume {
        std::weak_ptr<TSScreenSharingSession> session;
        QVariantMap requestInfo;
        quint32 windowNumber = 0;
    };
    std::optional<Resume> resume_ TESSERA_GUARDED_BY(mutex_);
    platform::TimerPtr resumeTimer_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
