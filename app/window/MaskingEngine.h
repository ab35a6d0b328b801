#pragma once

// The privacy mask's decisions for one advisor window: which mask the window
// shows over its active session, when the automatic mask goes up and comes
// down, the pause mask around a pause and resume, the manual mask, the
// advisor's override and its re-enabling, the flicker guard that switches
// automatic masking off for a session whose detections come and go, and the
// masking events of every step.
//
// The engine belongs to its queue (the main queue): every call but
// piiDetectionStatus() is made there, and checked builds stop on a call from
// elsewhere. Detection results arrive from any thread; they are checked there
// and taken in on the queue, where the one-second tick, raises and removals run
// too and are timed. The engine holds no lock, so that its host may be called
// and may call back freely. What the mask looks like is the host's
// (MaskPresenter); the engine only says when.
//
// A tab brought to the front shows its session's mask before the window
// draws it: the automatic mask it had when it was left, or, while its screen
// has not been checked since, the automatic mask with the checking text,
// until the first detection result of that session says what the screen
// holds. The flicker guard keeps its counts for each session: what a tab
// switch does to the mask never counts.

#include "platform/Queue.h"
#include "platform/Timer.h"
#include "platform/WeakPtr.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>

namespace tessera {

class TSScreenSharingSession;

enum MaskType : qint64 { MaskTypeAutomatic = 0, MaskTypePause = 1, MaskTypeManual = 2, MaskTypeNone = 3 };

// The flicker guard's limits, from the masking configuration.
struct MaskingThresholds {
    qint64 maskingUnmaskingEventsCountThreshold = 10;
    qint64 consecutiveEventsIntervalThreshold = 20;  // seconds
    qint64 maskingIntervalThreshold = 5;             // seconds
};

// What the engine asks of its window, on the engine's queue.
class MaskingHost {
public:
    using SessionPtr = std::shared_ptr<TSScreenSharingSession>;
    virtual ~MaskingHost() = default;

    // The session of the selected tab; none without tabs.
    virtual SessionPtr activeSession() const = 0;
    virtual bool isSessionViewConnected(const SessionPtr& session) const = 0;
    // The advisor's profile grants automatic masking.
    virtual bool ocrAccess() const = 0;
    virtual bool isKelvaneEnabledForCurrentSession() const = 0;
    virtual MaskingThresholds thresholds() const = 0;
    virtual bool windowFullScreen() const = 0;
    // The session's analysis of its frames (for a handheld or a computer).
    virtual void startRecognition(const SessionPtr& session) = 0;
    virtual void stopRecognition(const SessionPtr& session) = 0;
    // A masking event (api 1029) and the telemetry of a raised mask.
    virtual void sendMaskingEvent(qint64 eventId, qint64 sessionNumber, const QString& piiType, const QString& text) = 0;
    virtual void reportWindowMasked() = 0;
    virtual void playMaskSound() = 0;

    // The views (MaskPresenter).
    // Puts up a mask of that kind; `message` is the automatic mask's bar text.
    virtual void presentMask(MaskType kind, const QString& message, bool handheld) = 0;
    // The automatic mask's bar text changed while it is up.
    virtual void updateAutomaticMaskMessage(const QString& message) = 0;
    // Takes the mask down: the bar, the blur and the overlay window. The
    // window keeps its size unless `restoreFrame`; movement is unlocked.
    virtual void dismissMask(bool restoreFrame) = 0;
    virtual void showReenableBar() = 0;
    // Hides the bar, removes it and gives the window its size back.
    virtual void removeBarAndRestoreFrame() = 0;
    virtual void setMaskBarTitle(const QString& title) = 0;
    virtual void setMaskButtonEnabled(bool enabled) = 0;
    virtual void showFeedbackPanel(bool asPopover) = 0;
};

class MaskingEngine : public std::enable_shared_from_this<MaskingEngine> {
public:
    using SessionPtr = MaskingHost::SessionPtr;

    // `host` must outlive the engine's queued work; the window that owns both
    // detaches it with detachHost() when it goes.
    static std::shared_ptr<MaskingEngine> create(MaskingHost* host, platform::QueuePtr queue,
                                                 bool kelvaneMaskDisablingIsSupported = false);
    ~MaskingEngine();
    MaskingEngine(const MaskingEngine&) = delete;
    MaskingEngine& operator=(const MaskingEngine&) = delete;

    // Stops the timers; queued work that runs later does nothing. On the
    // queue, or once nothing else uses the engine (its destruction).
    void detachHost();

    // --- detection and the tick ------------------------------------------------------

    // A "PiiDetectionStatus" notification's information; any thread. It is
    // taken in on the engine's queue.
    void piiDetectionStatus(const QVariantMap& status);
    // The tab of this session (none without tabs) is now the one in front:
    // the window's mask becomes its session's, at once. Called before the
    // window shows the tab.
    void sessionBroughtToFront(const SessionPtr& session);
    // The session's tab is gone: its flicker counts go with it.
    void forgetSession(const SessionPtr& session);
    // The mask up is the checking one: the front session's screen has not
    // been checked since it came to the front.
    bool isCheckingFrontSession() const;
    void startOverlayTimer();
    void stopOverlayTimerForSession(const SessionPtr& session);
    bool isOverlayTimerRunning() const;
    // One decision step (the timer's action).
    void piiRecognitionHandler();

    // --- raising and removing (queued) -----------------------------------------------

    void addOCROverlayMask(MaskType kind, const SessionPtr& session);
    void resetOCRMaskForSession(const SessionPtr& session);
    void showKelvaneReenableBar();

    // --- pause, manual mask, override ------------------------------------------------

    void updatePauseMaskWithTitle(const QString& title);
    void handlePauseMaskAfterSessionResumeForSession(const SessionPtr& session);
    void setPauseTimerRunning(bool running);
    void enableManualMasking();
    void removeManualMask();
    void overrideBtnDuringMask();
    void reenableKelvane();

    // --- flicker guard and feedback --------------------------------------------------

    bool isMaskFlickering();
    void checkForTimeBetweenConsecutiveMaskEvents();
    void checkForTimeBetweenMaskUnmaskEvents();
    void removeAutomaticMasking();
    // The automatic mask's button: the feedback panel.
    void removeOCRMask();
    // The panel's submit: the reasons' tags as decimal texts and the typed text.
    void submitAndUnmask(const QStringList& reasons, const QString& message);
    void removeMask();

    // --- state -----------------------------------------------------------------------

    MaskType maskType() const;
    // The kind of mask other parts of the window find up.
    void setMaskType(MaskType type);
    // Switches the flicker guard on or off (copied from the masking
    // configuration when the window loads).
    void setKelvaneMaskDisablingIsSupported(bool supported);
    bool sessionMasked() const;
    bool piiExists() const;
    QString piiType() const;
    qint64 curSessionID() const;
    QString maskMessage() const;
    bool isPauseTimerRunning() const;
    bool isOCREnabled() const;
    void setIsOCREnabled(bool enabled);
    bool isManualMaskingButtonSelected() const;
    void setIsManualMaskingButtonSelected(bool selected);
    // The flicker guard's state of the front session.
    int consecutiveEventsBelowThresholdOccurrence() const;
    int maskDurationbelowThresholdOccurrence() const;
    QString prevMaskedPii() const;

private:
    MaskingEngine(MaskingHost* host, platform::QueuePtr queue, bool kelvaneMaskDisablingIsSupported);

    // The host's end, also from the destructor.
    void dropHost() TESSERA_REQUIRES(sequence_);
    void sendEvent(qint64 eventId, const QString& text) TESSERA_REQUIRES(sequence_);
    qint64 activeSessionNumber() const TESSERA_REQUIRES(sequence_);
    double mediaTime() const;
    void startRecognitionFor(const SessionPtr& session, const char* when) TESSERA_REQUIRES(sequence_);
    void takeInStatus(MaskingHost& host, const QVariantMap& status) TESSERA_REQUIRES(sequence_);
    // The intake's own raise of the automatic mask, with the tick's checks.
    void raiseOnIntake(const SessionPtr& session) TESSERA_REQUIRES(sequence_);
    void raiseNow(MaskType kind, const SessionPtr& session) TESSERA_REQUIRES(sequence_);
    void resetNow(const SessionPtr& session) TESSERA_REQUIRES(sequence_);
    // Replaces whatever mask is up with this one, without a moment unmasked
    // and with no event: the mask a session brought to the front had.
    void replaceMask(MaskType kind, const SessionPtr& session, const QString& message) TESSERA_REQUIRES(sequence_);
    // The front session's first result after it came to the front.
    void takeFirstCheck(const SessionPtr& session) TESSERA_REQUIRES(sequence_);
    void unmaskAutomaticNow(const SessionPtr& session) TESSERA_REQUIRES(sequence_);
    // Runs `work` on the queue while the engine and its host live.
    void onQueue(std::function<void(MaskingHost&)> work);
    // The same, unless another session came to the front meanwhile: a raise
    // or a reset asked for before a tab switch is not the new tab's.
    void onQueueForThisFront(std::function<void()> work) TESSERA_REQUIRES(sequence_);

    // The flicker guard's state of one session.
    struct FlickerState {
        QString prevMaskedPii;
        double maskingStartTime = 0;
        double maskingEndTime = 0;
        int consecutiveEventsBelowThresholdOccurrence = 0;
        int maskDurationbelowThresholdOccurrence = 0;
    };
    FlickerState& flicker() TESSERA_REQUIRES(sequence_);
    const FlickerState& flicker() const TESSERA_REQUIRES(sequence_);

    MaskingHost* host_ TESSERA_GUARDED_BY(sequence_);
    const platform::QueuePtr queue_;
    const platform::SequenceChecker sequence_;
    bool kelvaneMaskDisablingIsSupported_ TESSERA_GUARDED_BY(sequence_);

    MaskType maskType_ TESSERA_GUARDED_BY(sequence_) = MaskTypeNone;
    bool sessionMasked_ TESSERA_GUARDED_BY(sequence_) = false;
    bool piiExists_ TESSERA_GUARDED_BY(sequence_) = false;
    QString piiType_ TESSERA_GUARDED_BY(sequence_);
    qint64 curSessionID_ TESSERA_GUARDED_BY(sequence_) = -1;
    bool isOverrideMask_ TESSERA_GUARDED_BY(sequence_) = false;
    QString maskMessage_ TESSERA_GUARDED_BY(sequence_);
    platform::TimerPtr overlayTimer_ TESSERA_GUARDED_BY(sequence_);
    bool isPauseTimerRunning_ TESSERA_GUARDED_BY(sequence_) = false;
    platform::TimerPtr pauseScreenTimer_ TESSERA_GUARDED_BY(sequence_);
    bool isOCREnabled_ TESSERA_GUARDED_BY(sequence_) = false;
    bool isManualMaskingButtonSelected_ TESSERA_GUARDED_BY(sequence_) = false;

    // One more at each tab brought to the front: a raise or a reset keeps
    // the number it was asked under.
    quint64 frontGeneration_ TESSERA_GUARDED_BY(sequence_) = 0;
    // No result of the front session has come since it came to the front;
    // and the mask up says its screen is being checked.
    bool awaitingFirstCheck_ TESSERA_GUARDED_BY(sequence_) = false;
    bool checkingMask_ TESSERA_GUARDED_BY(sequence_) = false;

    // By session number.
    std::map<qint64, FlickerState> flicker_ TESSERA_GUARDED_BY(sequence_);
    MaskingThresholds thresholds_ TESSERA_GUARDED_BY(sequence_);
};

} // namespace tessera
