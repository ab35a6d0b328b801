/*
 * Decides when the advisor's window is masked and with which kind of mask, and tells the host what
 * to draw. Detection results are moved to the queue and stored on both the engine and the session;
 * a repeating tick then compares the active session's stored result with maskType_ and raises,
 * updates or removes the automatic mask. Pause, manual and override commands change the session's
 * flags first and then the mask, mostly through raiseNow and resetNow. Work posted to the queue
 * holds the engine weakly and is dropped once the host is gone; posted mask changes are also
 * dropped when another session has come to the front. The flicker counts are kept per session
 * number, so curSessionID_ must be right before they are touched.
 */
#include "app/window/MaskingEngine.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Clock.h"
#include "platform/Value.h"
#include "platform/WeakPtr.h"

#include <chrono>

namespace tessera {

using namespace std::chrono_literals;

namespace {

// A null session reads as an invalid QVariant, so callers can ask for a value without testing the
// session first.
QVariant sessionValue(const MaskingEngine::SessionPtr& session, const QString& key) {
    return session ? session->userInfo().value(key) : QVariant();
}

bool isHandheld(const MaskingEngine::SessionPtr& session) {
    return platform::boolValue(sessionValue(session, SessionInfoKey::iOSSession));
}

// This mark lives in the session's user info as the text YES or NO, apart from the engine's own
// sessionMasked_, so both have to be changed when a mask comes or goes.
void setSessionMasked(const MaskingEngine::SessionPtr& session, bool masked) {
    if (session)
        session->setUserInfoValue(QStringLiteral("sessionMasked"), masked ? QStringLiteral("YES") : QStringLiteral("NO"));
}

} // namespace

// The engine has to be owned by a shared_ptr: onQueue and the timers reach it through
// weak_from_this(), which would be empty for an engine held any other way, and their work would
// then be silently dropped.
std::shared_ptr<MaskingEngine> MaskingEngine::create(MaskingHost* host, platform::QueuePtr queue,
                                                     bool kelvaneMaskDisablingIsSupported) {
    return std::shared_ptr<MaskingEngine>(new MaskingEngine(host, std::move(queue), kelvaneMaskDisablingIsSupported));
}

// Members are initialised in the order the class declares them, so queue_ has to be declared ahead
// of sequence_: it copies the pointer that sequence_ then takes by move.
MaskingEngine::MaskingEngine(MaskingHost* host, platform::QueuePtr queue, bool kelvaneMaskDisablingIsSupported)
    : host_(host),
      queue_(queue),
      sequence_(std::move(queue)),
      kelvaneMaskDisablingIsSupported_(kelvaneMaskDisablingIsSupported) {}

MaskingEngine::~MaskingEngine() {
    dropHost();
}

void MaskingEngine::detachHost() {
    sequence_.check("the masking engine");
    dropHost();
}

// Ends the engine's work for its host. The timers are moved out of the members before they are
// invalidated, so a second call, as when the destructor follows detachHost, finds null pointers
// and does nothing.
void MaskingEngine::dropHost() {
    platform::TimerPtr overlay;
    platform::TimerPtr pause;
    {
        host_ = nullptr;
        overlay = std::exchange(overlayTimer_, nullptr);
        pause = std::exchange(pauseScreenTimer_, nullptr);
    }
    if (overlay)
        overlay->invalidate();
    if (pause)
        pause->invalidate();
}

// Runs the work in a later step, even when the caller is already on the queue. The host is tested
// when the work runs, not when it is posted. The locked pointer keeps the engine alive for the
// whole step, which is why the posted lambdas may capture a plain `this`.
void MaskingEngine::onQueue(std::function<void(MaskingHost&)> work) {
    queue_->async([weak = weak_from_this(), work = std::move(work)] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->sequence_.check("the masking engine");
        if (self->host_)
            work(*self->host_);
    });
}

// Ties a mask change to the tab it was meant for. Work posted at generation 7 is dropped if
// sessionBroughtToFront has made it 8 by the time it runs; otherwise it would raise or remove a
// mask on the new tab, whose mask has already been chosen.
void MaskingEngine::onQueueForThisFront(std::function<void()> work) {
    onQueue([this, front = frontGeneration_, work = std::move(work)](MaskingHost&) {
        sequence_.check("the masking engine");
        if (front == frontGeneration_)
            work();
    });
}

// Adds a fresh entry when the current session has none yet. The const overload below returns a
// shared empty state instead, so reading the counts leaves the map unchanged.
MaskingEngine::FlickerState& MaskingEngine::flicker() {
    return flicker_[curSessionID_];
}

const MaskingEngine::FlickerState& MaskingEngine::flicker() const {
    static const FlickerState none;
    const auto found = flicker_.find(curSessionID_);
    return found == flicker_.end() ? none : found->second;
}

// The event carries the host's active session and the piiType_ of this moment, so it has to be
// sent before a caller changes either of them.
void MaskingEngine::sendEvent(qint64 eventId, const QString& text) {
    if (host_)
        host_->sendMaskingEvent(eventId, activeSessionNumber(), piiType_, text);
}

// Asks the host afresh instead of using curSessionID_, which changes only when a session is
// brought to the front or the tick runs. Without a host the number is 0.
qint64 MaskingEngine::activeSessionNumber() const {
    return host_ ? platform::integerValue(sessionValue(host_->activeSession(), SessionInfoKey::sessionId)) : 0;
}

// Seconds on the monotonic clock, so that setting the system time cannot stretch or shrink a
// measured interval. The flicker thresholds are compared with differences of this value and are
// therefore in seconds too.
double MaskingEngine::mediaTime() const {
    return std::chrono::duration<double>(queue_->clock().monotonic()).count();
}

// Handheld and desktop sessions differ here only in the log line; the host gets the same call for
// both. `when` is the function name that line is logged under.
void MaskingEngine::startRecognitionFor(const SessionPtr& session, const char* when) {
    if (!session || !host_)
        return;
    const QString id = platform::stringValue(sessionValue(session, SessionInfoKey::sessionId));
    if (isHandheld(session))
        TS_LOG_DEBUG_IN(when, "Starting Kelvane for iOS for session with ID %s", qUtf8Printable(id));
    else
        TS_LOG_DEBUG_IN(when, "Starting Kelvane for Mac for session with ID %s", qUtf8Printable(id));
    host_->startRecognition(session);
}

// --- detection and the tick ----------------------------------------------------------------------

void MaskingEngine::piiDetectionStatus(const QVariantMap& status) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController PiiDetectionStatus:]");
    TS_LOG_DEBUG("OCR=%s", tavLogFunctionName);
    const QVariant sessionID = status.value(QStringLiteral("sessionID"));
    const QVariant exists = status.value(QStringLiteral("piiExists"));
    // Tested before anything is posted or stored, so a malformed status leaves the last good
    // result in place.
    if (!platform::isNumber(sessionID) || !platform::isBool(exists)) {
        TS_LOG_DEBUG("PiiDetectionStatus: a status without a session number or a Boolean piiExists is ignored");
        return;
    }
    // Taken in on the queue of the tick, whose step it then never overlaps,
    // and where the active session's view may be asked.
    onQueue([this, status](MaskingHost& host) {
        sequence_.check("the masking engine");
        takeInStatus(host, status);
    });
}

// Runs on the queue. The result is written to the session as well as to the engine, because the
// tick reloads its own copy from the session and would otherwise lose it.
void MaskingEngine::takeInStatus(MaskingHost& host, const QVariantMap& status) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController PiiDetectionStatus:]");
    // Results of other sessions come all the time and are dropped quietly.
    if (platform::integerValue(status.value(QStringLiteral("sessionID"))) != curSessionID_)
        return;
    const SessionPtr session = host.activeSession();
    if (!session || !host.isSessionViewConnected(session))
        return;
    const bool exists = status.value(QStringLiteral("piiExists")).toBool();
    TS_LOG_DEBUG("PiiDetectionStatus: Setting self.piiExist to %d", int(exists));
    const QVariant type = status.value(QStringLiteral("piiType"));
    piiExists_ = exists;
    // A null string stands for "no type", and the masking conditions test isNull(). A status that
    // reports data without a text type is therefore stored but raises no mask.
    piiType_ = platform::isString(type) ? type.toString() : QString();
    session->setIsPiiExist(piiExists_);
    session->setPiiType(piiType_);
    QString message;
    const QVariant quadrant = status.value(QStringLiteral("piiQuadrant"));
    if (platform::isString(quadrant))
        message = quadrant.toString();
    else
        TS_LOG_DEBUG("Unable to retrieve the value for piiQuadrant");
    // Stored before any mask is raised below, since raiseNow reads its message from the session. A
    // status without a quadrant replaces the earlier message with a null one.
    session->setKelvaneMaskMessage(message);
    TS_LOG_DEBUG("[OCR=%s] [PiiExist=%d] [PiiType=%s]", tavLogFunctionName, int(piiExists_), qUtf8Printable(piiType_));
    if (awaitingFirstCheck_) {
        takeFirstCheck(session);
        return;
    }
    // Personal data found while no automatic mask is up is masked at once, as
    // the tick's step would mask it; every other change waits for the tick.
    if (piiExists_ && !piiType_.isNull() && maskType_ == MaskTypeNone)
        raiseOnIntake(session);
}

// Handles the first result after a tab switch. If the tab came up with the mask for data already
// known, only the waiting flag is cleared. If it came up with the checking mask, that mask is
// either taken down or turned into a real automatic mask here, without waiting for the tick.
void MaskingEngine::takeFirstCheck(const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController PiiDetectionStatus:]");
    awaitingFirstCheck_ = false;
    if (!std::exchange(checkingMask_, false))
        return;  // the mask the session had: the tick goes on from it
    const bool found = piiExists_ && !piiType_.isNull();
    TS_LOG_INFO("Kelvane: the screen of session %s brought to the front is checked: %s",
                qUtf8Printable(platform::stringValue(sessionValue(session, SessionInfoKey::sessionId))),
                found ? "personal data" : "nothing to mask");
    // A clean first check sends no unmask event and adds nothing to the flicker counts, since the
    // checking mask was never a detection.
    if (!found) {
        sessionMasked_ = false;
        maskType_ = MaskTypeNone;
        host_->dismissMask(true);
        setSessionMasked(session, false);
        return;
    }
    // The checking mask becomes the automatic mask, raised as the tick raises
    // it, in place: the screen is never shown between the two.
    checkForTimeBetweenConsecutiveMaskEvents();
    host_->dismissMask(false);
    // raiseNow returns at once while any mask is recorded, so the kind has to be none before the
    // call.
    maskType_ = MaskTypeNone;
    raiseNow(MaskTypeAutomatic, session);
    setSessionMasked(session, true);
}

// Repeats the tick's own conditions for not masking: a running pause check, a paused session, the
// advisor's override and a flickering mask. It is called from a queue step, so it raises the mask
// directly instead of posting another step in which the screen would still be bare.
void MaskingEngine::raiseOnIntake(const SessionPtr& session) {
    if (isPauseTimerRunning_ || platform::boolValue(sessionValue(session, SessionInfoKey::sessionPaused)))
        return;
    if (session->isMaskOverride())
        return;
    // A flickering mask is the tick's to switch off.
    if (kelvaneMaskDisablingIsSupported_ && isMaskFlickering())
        return;
    // Has to come before raiseNow, which overwrites the start time and type of the previous mask
    // that this check compares with.
    checkForTimeBetweenConsecutiveMaskEvents();
    raiseNow(MaskTypeAutomatic, session);
    setSessionMasked(session, true);
}

// Loads the state of the session now in front and gives its tab the right mask within this one
// call. A null session is allowed: it clears the loaded state and removes a mask left from the
// previous tab.
void MaskingEngine::sessionBroughtToFront(const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController selectTabWithIndex:]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    // Voids the mask changes still queued for the tab that was in front until now.
    ++frontGeneration_;
    awaitingFirstCheck_ = false;
    checkingMask_ = false;
    curSessionID_ = platform::integerValue(sessionValue(session, SessionInfoKey::sessionId));
    isOverrideMask_ = session && session->isMaskOverride();
    piiExists_ = session && session->isPiiExist();
    piiType_ = session ? session->piiType() : QString();
    // What the session's tab shows behind: its pause mask, the advisor's
    // manual mask, or, where automatic masking is on for it, its automatic
    // mask until its screen is checked.
    MaskType kind = MaskTypeNone;
    // The first match wins, so a session that is both paused and manually masked shows the pause
    // mask. The override keeps the manual and automatic masks away but not the pause mask.
    if (!session || !host_->isSessionViewConnected(session))
        kind = MaskTypeNone;
    else if (platform::boolValue(sessionValue(session, SessionInfoKey::sessionPaused)))
        kind = MaskTypePause;
    else if (session->isManualMasked() && !session->isMaskOverride())
        kind = MaskTypeManual;
    else if (host_->ocrAccess() && host_->isKelvaneEnabledForCurrentSession() && !session->isMaskOverride()
             && !session->isKelvaneOCRDisabled())
        kind = MaskTypeAutomatic;
    if (kind == MaskTypeNone) {
        // maskType_ still describes the previous tab's mask here, so a kind other than none means
        // that mask is still drawn over the window.
        if (maskType_ != MaskTypeNone)
            resetNow(session);
        return;
    }
    QString message;
    if (kind == MaskTypeAutomatic) {
        awaitingFirstCheck_ = true;
        // With data already known from earlier, the mask shows that session's own message;
        // otherwise it shows the checking text. In both cases the tick leaves the mask alone until
        // the first result has arrived.
        checkingMask_ = !(piiExists_ && !piiType_.isNull());
        message = checkingMask_ ? localizedText(QStringLiteral("LOC_kSessionCheckingPII")) : session->kelvaneMaskMessage();
    }
    replaceMask(kind, session, message);
}

// Puts up a mask for a tab switch, not for a new detection: unlike raiseNow it sends no events,
// plays no sound and leaves the flicker times alone. The caller must have set checkingMask_
// already, as it decides how the message is used.
void MaskingEngine::replaceMask(MaskType kind, const SessionPtr& session, const QString& message) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController addOCROverlayMask:forSession:]");
    // Taken down and put up again in one step of the queue, so that the
    // window draws no frame between: the bar and the window's size are then
    // the new tab's.
    if (maskType_ != MaskTypeNone)
        host_->dismissMask(false);
    TS_LOG_INFO("Adding overlay mask for session: %s",
                qUtf8Printable(platform::stringValue(sessionValue(session, SessionInfoKey::sessionId))));
    maskType_ = kind;
    host_->presentMask(kind, message, isHandheld(session));
    // The checking text goes to the bar only and is kept out of maskMessage_, which holds the
    // message of a real detection.
    if (checkingMask_)
        host_->setMaskBarTitle(message);
    else if (kind == MaskTypeAutomatic)
        maskMessage_ = message;
    sessionMasked_ = true;
    setSessionMasked(session, true);
}

// Without this the map would keep an entry for a closed session, and a later session with the same
// number would start with its flicker counts.
void MaskingEngine::forgetSession(const SessionPtr& session) {
    sequence_.check("the masking engine");
    if (session)
        flicker_.erase(platform::integerValue(sessionValue(session, SessionInfoKey::sessionId)));
}

// Also false while a mask for data known from an earlier visit waits for its first result; that
// one is not a checking mask.
bool MaskingEngine::isCheckingFrontSession() const {
    sequence_.check("the masking engine");
    return checkingMask_;
}

void MaskingEngine::startOverlayTimer() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController startOverlayTimer]");
    sequence_.check("the masking engine");
    // A stopped timer stays in overlayTimer_ as an invalid object, so its validity and not the
    // pointer tells whether ticks are running. Calling this twice keeps the one timer.
    if (!host_ || (overlayTimer_ && overlayTimer_->isValid()) || !host_->isKelvaneEnabledForCurrentSession())
        return;
    TS_LOG_INFO("Starting OCR overlay timer...");
    // Holds the engine weakly: the engine owns the timer, and a strong pointer in its callback
    // would keep both alive for good.
    overlayTimer_ = platform::Timer::repeating(queue_, 1s, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->piiRecognitionHandler();
    });
}

void MaskingEngine::stopOverlayTimerForSession(const SessionPtr& session) {
    sequence_.check("the masking engine");
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController stopOverlayTimerForSession:]");
    TS_LOG_INFO("Kelvane: %s", tavLogFunctionName);
    // The one timer serves whichever session is active, so a request for a background session must
    // not stop it.
    if (!host_ || !session || session != host_->activeSession() || !overlayTimer_ || !overlayTimer_->isValid())
        return;
    TS_LOG_INFO("Stopping OCR overlay timer for session:%s",
                qUtf8Printable(platform::stringValue(sessionValue(session, SessionInfoKey::sessionId))));
    overlayTimer_->invalidate();
}

bool MaskingEngine::isOverlayTimerRunning() const {
    sequence_.check("the masking engine");
    return overlayTimer_ && overlayTimer_->isValid();
}

void MaskingEngine::piiRecognitionHandler() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController piiRecognitionHandler:]");
    sequence_.check("the masking engine");
    // During the check after a resume, results are still stored, but the mask stays as it is until
    // that check's timer has fired.
    if (!host_ || isPauseTimerRunning_)
        return;
    const SessionPtr session = host_->activeSession();
    if (platform::boolValue(sessionValue(session, SessionInfoKey::sessionPaused)))
        return;
    // Until the session brought to the front has its first result, what it
    // reported before it was left is no reason to change the mask.
    if (awaitingFirstCheck_)
        return;
    // Reloaded on each tick because commands change the session directly: removeMask, for example,
    // clears isPiiExist there and not in piiExists_.
    curSessionID_ = platform::integerValue(sessionValue(session, SessionInfoKey::sessionId));
    isOverrideMask_ = session && session->isMaskOverride();
    piiExists_ = session && session->isPiiExist();
    piiType_ = session ? session->piiType() : QString();

    // Comes before the detection branches so that a flickering mask is switched off instead of
    // raised once more. removeAutomaticMasking sets the counts back to 0, so this branch is not
    // taken again on the next tick.
    if (kelvaneMaskDisablingIsSupported_ && isMaskFlickering()) {
        removeAutomaticMasking();
        return;
    }
    if (isOverrideMask_) {
        TS_LOG_DEBUG("OverrideMask=TRUE");
        // Only an automatic mask gives way to the override; a manual or pause mask stays. The
        // removal is queued, but the length of the masking is measured right away from its start
        // time.
        if (maskType_ == MaskTypeAutomatic) {
            resetOCRMaskForSession(session);
            checkForTimeBetweenMaskUnmaskEvents();
        }
        return;
    }
    if (piiExists_ && !piiType_.isNull()) {
        if (maskType_ == MaskTypeNone) {
            // Compares with the previous mask's start time and type, so it must run before the
            // queued raise replaces them.
            checkForTimeBetweenConsecutiveMaskEvents();
            addOCROverlayMask(MaskTypeAutomatic, session);
        } else if (maskType_ == MaskTypeAutomatic) {
            const QString message = session ? session->kelvaneMaskMessage() : QString();
            if (message != maskMessage_)
                TS_LOG_INFO("Updated_Kelvane_Mask_Message=%s", qUtf8Printable(message));
            // The host gets the message on each tick, changed or not; only the log line depends on
            // a change.
            maskMessage_ = message;
            host_->updateAutomaticMaskMessage(message);
        }
        setSessionMasked(session, true);
        return;
    }
    // Nothing was found, but a manual or pause mask does not depend on detection and is left for
    // its own command to remove.
    if (maskType_ != MaskTypeAutomatic)
        return;
    unmaskAutomaticNow(session);
}

// The tick's removal once the data has left the screen. It acts at once and, unlike resetNow,
// sends an unmask event and counts the masking's length towards flicker.
void MaskingEngine::unmaskAutomaticNow(const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController piiRecognitionHandler:]");
    sendEvent(6002, QStringLiteral("Tessera Window Unmasked"));
    sessionMasked_ = false;
    maskType_ = MaskTypeNone;
    host_->dismissMask(true);
    setSessionMasked(session, false);
    TS_LOG_DEBUG("Removed Kelvane mask");
    checkForTimeBetweenMaskUnmaskEvents();
}

// --- raising and removing -----------------------------------------------------------------------

void MaskingEngine::addOCROverlayMask(MaskType kind, const SessionPtr& session) {
    sequence_.check("the masking engine");
    // Whether a mask may go up is decided when this step runs. Of two raises queued in a row, the
    // second finds maskType_ set by the first and does nothing.
    onQueueForThisFront([this, kind, session] {
        sequence_.check("the masking engine");
        raiseNow(kind, session);
    });
}

// Must run on the queue with a host present, as host_ is used without a test. It does nothing for
// a null or unconnected session or while any mask is up, so replacing a mask means clearing
// maskType_ first.
void MaskingEngine::raiseNow(MaskType kind, const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController addOCROverlayMask:forSession:]");
    if (!session || !host_->isSessionViewConnected(session) || maskType_ != MaskTypeNone)
        return;
    maskType_ = kind;
    TS_LOG_INFO("Adding overlay mask for session: %s",
                qUtf8Printable(platform::stringValue(sessionValue(session, SessionInfoKey::sessionId))));
    QString message;
    if (kind == MaskTypeAutomatic) {
        message = session->kelvaneMaskMessage();
        // Kept for the flicker checks: the type is compared when the next mask is raised, and the
        // start time serves both the gap between masks and the length of this one. Manual masks
        // skip this block, so they never count as flicker.
        flicker().prevMaskedPii = piiType_;
        flicker().maskingStartTime = mediaTime();
        sendEvent(6000, piiType_ + QStringLiteral(" Detected"));
        TS_LOG_INFO("Kelvane_Mask_Message=%s", qUtf8Printable(message));
        sendEvent(6001, QStringLiteral("Tessera Window Masked"));
        host_->playMaskSound();
    }
    host_->presentMask(kind, message, isHandheld(host_->activeSession()));
    sessionMasked_ = true;
    host_->reportWindowMasked();
}

void MaskingEngine::resetOCRMaskForSession(const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController resetOCRMaskForSession:]");
    TS_LOG_INFO("Kelvane:%s", tavLogFunctionName);
    sequence_.check("the masking engine");
    // Lets commands ask for a removal without first testing whether a mask is up.
    if (maskType_ == MaskTypeNone)
        return;
    onQueueForThisFront([this, session] {
        sequence_.check("the masking engine");
        resetNow(session);
    });
}

// Takes down a mask of any kind, without an unmask event; commands that need one send it
// themselves. The session may be null, in which case only the engine and the window are changed.
void MaskingEngine::resetNow(const SessionPtr& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController resetOCRMaskForSession:]");
    TS_LOG_INFO("Restting OCR mask for session:%s",
                qUtf8Printable(platform::stringValue(sessionValue(session, SessionInfoKey::sessionId))));
    sessionMasked_ = false;
    maskType_ = MaskTypeNone;
    // No checking mask waits any longer for the check.
    awaitingFirstCheck_ = false;
    checkingMask_ = false;
    host_->dismissMask(false);
    setSessionMasked(session, false);
}

void MaskingEngine::showKelvaneReenableBar() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController showKelvaneReenableBar]");
    TS_LOG_DEBUG("Show Kelvane reenable grey bar");
    // Posted rather than called, so that it lines up behind a mask removal the caller has just
    // queued. Called directly, the bar would appear first and the dismissal would follow it.
    onQueue([](MaskingHost& host) { host.showReenableBar(); });
}

// --- pause, manual mask, override --------------------------------------------------------------

void MaskingEngine::updatePauseMaskWithTitle(const QString& title) {
    sequence_.check("the masking engine");
    if (!host_)
        return;
    host_->setMaskBarTitle(title);
    host_->setMaskButtonEnabled(false);
}

// Sets only the flag and starts no timer. While it is set, neither the tick nor raiseOnIntake
// touches the mask.
void MaskingEngine::setPauseTimerRunning(bool running) {
    sequence_.check("the masking engine");
    isPauseTimerRunning_ = running;
}

// When the active session resumes, its pause mask is not lifted straight away: with detection
// available and no override it stays for three seconds as a checking mask, so recognition can look
// at the screen first. With the override set, the mask goes at once and the re-enable bar takes
// its place.
void MaskingEngine::handlePauseMaskAfterSessionResumeForSession(const SessionPtr& resumed) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController handlePauseMaskAfterSessionResumeForSession:]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    isOCREnabled_ = host_->ocrAccess();
    const QString resumedId = platform::stringValue(sessionValue(resumed, SessionInfoKey::sessionId));
    TS_LOG_INFO("Session Resumed with session id=%s", qUtf8Printable(resumedId));
    const SessionPtr active = host_->activeSession();
    // Sessions are matched by their number as text, so a different object for the same session
    // still counts as the active one.
    if (!active || platform::stringValue(sessionValue(active, SessionInfoKey::sessionId)) != resumedId) {
        TS_LOG_DEBUG("Resumed session is not an active session");
        resetOCRMaskForSession(active);
        return;
    }
    if (active->isManualMasked()) {
        active->setIsManualMasked(false);
        isManualMaskingButtonSelected_ = false;
    }
    if (!active->isMaskOverride() && isOCREnabled_) {
        if (!active->isKelvaneOCRDisabled()) {
            startRecognitionFor(active, tavLogFunctionName);
            startOverlayTimer();
        }
        // An earlier check must not end this one. With resumes at 0 s and 2 s, the first timer
        // would fire at 3 s, clear the flag and lift the mask, although the second check runs
        // until 5 s.
        if (pauseScreenTimer_)
            pauseScreenTimer_->invalidate();
        isPauseTimerRunning_ = true;
        updatePauseMaskWithTitle(localizedText(QStringLiteral("LOC_kSessionCheckingPII")));
        pauseScreenTimer_ = platform::Timer::singleShot(queue_, 3s, [weak = weak_from_this(), active] {
            const auto self = weak.lock();
            if (!self)
                return;
            self->sequence_.check("the masking engine");
            // Cleared before the mask goes, so that masking can work again. Data found during the
            // three seconds is stored on the session, and a later tick or status raises the
            // automatic mask for it.
            self->isPauseTimerRunning_ = false;
            self->resetOCRMaskForSession(active);
        });
        return;
    }
    TS_LOG_DEBUG("Either Mask is overriden or advisor does not have Kelvane access");
    resetOCRMaskForSession(active);
    if (active->isMaskOverride() && isOCREnabled_) {
        showKelvaneReenableBar();
        isPauseTimerRunning_ = false;
    }
}

void MaskingEngine::enableManualMasking() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController enableManualMasking:]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    TS_LOG_DEBUG("Sending event to TWS - TSKelvaneEnableManualMasking");
    sendEvent(6009, QStringLiteral("Privacy mask activated"));
    const SessionPtr active = host_->activeSession();
    // Kept on the session so that sessionBroughtToFront can put the manual mask back when the
    // advisor returns to this tab.
    if (active)
        active->setIsManualMasked(true);
    isManualMaskingButtonSelected_ = true;
    // The mask now follows the advisor and not detection, so both the tick and recognition stop.
    // removeManualMask starts them again, unless the session is overridden or its detection has
    // been switched off.
    stopOverlayTimerForSession(active);
    addOCROverlayMask(MaskTypeManual, active);
    if (active)
        host_->stopRecognition(active);
}

void MaskingEngine::removeManualMask() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController removeManualMask]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    const SessionPtr active = host_->activeSession();
    if (active)
        active->setIsManualMasked(false);
    isManualMaskingButtonSelected_ = false;
    TS_LOG_DEBUG("Sending event to TWS - TSKelvaneDisableManualMasking");
    sendEvent(6010, QStringLiteral("Privacy mask deactivated"));
    // Sent only if data was last reported on the screen, because then lifting the manual mask also
    // uncovers that data.
    if (active && active->isPiiExist())
        sendEvent(6002, QStringLiteral("Advisor unmasked Manual Masking"));
    resetOCRMaskForSession(active);
    // With the override still set, detection must stay off, so the advisor gets the bar to turn it
    // on again instead of a restart.
    if (active && active->isMaskOverride()) {
        showKelvaneReenableBar();
        return;
    }
    // Queued after the reset above, so the mask is dismissed before the bar goes and the frame is
    // restored. A session whose detection was switched off gets its frame back but no new
    // recognition.
    onQueue([this, active](MaskingHost& host) {
        sequence_.check("the masking engine");
        host.removeBarAndRestoreFrame();
        if (active && active->isKelvaneOCRDisabled())
            return;
        startOverlayTimer();
        startRecognitionFor(active, "-[TSSAdvisorWindowController removeManualMask]");
    });
}

void MaskingEngine::overrideBtnDuringMask() {
    sequence_.check("the masking engine");
    if (!host_)
        return;
    const SessionPtr active = host_->activeSession();
    sendEvent(6003, QStringLiteral("Advisor Override kelvane Mask"));
    if (active && active->isPiiExist())
        sendEvent(6002, QStringLiteral("Advisor Override"));
    if (active) {
        // Set before the removal is queued: a tick or status that runs in between sees the
        // override and does not put the automatic mask up again.
        active->setIsMaskOverride(true);
        host_->stopRecognition(active);
    }
    resetOCRMaskForSession(active);
}

void MaskingEngine::reenableKelvane() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController reenableKelvane]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    TS_LOG_DEBUG("Sending event to TWS - TSKelvaneReenabled");
    sendEvent(6005, QStringLiteral("Advisor reenabled Kelvane"));
    // Takes effect at once, while the bar itself goes in a later step of the queue.
    host_->setMaskButtonEnabled(false);
    const SessionPtr active = host_->activeSession();
    // Has to be cleared before recognition starts, or the first results would be stored without
    // raising a mask.
    if (active)
        active->setIsMaskOverride(false);
    onQueue([](MaskingHost& host) { host.removeBarAndRestoreFrame(); });
    startOverlayTimer();
    startRecognitionFor(active, tavLogFunctionName);
}

// --- flicker guard and feedback ----------------------------------------------------------------

bool MaskingEngine::isMaskFlickering() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController isMaskFlickering]");
    sequence_.check("the masking engine");
    if (!host_)
        return false;
    // Fetched afresh here; the two timing checks below use this kept copy, so changed limits reach
    // them after the next call of this method.
    thresholds_ = host_->thresholds();
    // The two counts are added together. With a limit of 5, three quick repeats and two short
    // maskings count as flicker, while three and one do not.
    const qint32 sum = flicker().consecutiveEventsBelowThresholdOccurrence + flicker().maskDurationbelowThresholdOccurrence;
    if (sum < thresholds_.maskingUnmaskingEventsCountThreshold)
        return false;
    TS_LOG_DEBUG("Number of mask/Unmask events exceeds the Thresholds");
    // Forgets the last type, so the next mask raised is not taken for a repeat of the one before.
    flicker().prevMaskedPii.clear();
    return true;
}

// Counts masks of the same type that follow each other quickly. With a limit of 10 s, the same
// type raised 4 s after the last start adds one and another type sets the count to 0; after 12 s
// the method returns early and the count stays as it was. A session's first mask has no earlier
// type and is never counted.
void MaskingEngine::checkForTimeBetweenConsecutiveMaskEvents() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController checkForTimeBetweenConsecutiveMaskEvents]");
    sequence_.check("the masking engine");
    if (!kelvaneMaskDisablingIsSupported_)
        return;
    FlickerState& state = flicker();
    const double sincePrevious = mediaTime() - state.maskingStartTime;
    if (!(sincePrevious < double(thresholds_.consecutiveEventsIntervalThreshold)))
        return;
    if (!state.prevMaskedPii.isEmpty() && state.prevMaskedPii == piiType_) {
        TS_LOG_INFO("Consecutive masking interval is below the Threshold value");
        ++state.consecutiveEventsBelowThresholdOccurrence;
    } else {
        state.consecutiveEventsBelowThresholdOccurrence = 0;
    }
}

// Counts maskings that end quickly. With a limit of 5 s, a mask lifted after 2 s adds one, and a
// mask that stood for 8 s sets the count back to 0.
void MaskingEngine::checkForTimeBetweenMaskUnmaskEvents() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController checkForTimeBetweenMaskUnmaskEvents]");
    sequence_.check("the masking engine");
    if (!kelvaneMaskDisablingIsSupported_)
        return;
    FlickerState& state = flicker();
    state.maskingEndTime = mediaTime();
    if (state.maskingEndTime - state.maskingStartTime < double(thresholds_.maskingIntervalThreshold)) {
        TS_LOG_INFO("Masking interval is below the Threshold value");
        ++state.maskDurationbelowThresholdOccurrence;
    } else {
        state.maskDurationbelowThresholdOccurrence = 0;
    }
}

void MaskingEngine::removeAutomaticMasking() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController removeAutomaticMasking]");
    sequence_.check("the masking engine");
    if (!host_)
        return;
    TS_LOG_DEBUG("Sending event to TWS - TSKelvaneMaskingDisabled");
    sendEvent(6011, QStringLiteral("Kelvane Automatic Masking has been disabled due to high number of masking and unmasking"));
    const SessionPtr active = host_->activeSession();
    stopOverlayTimerForSession(active);
    if (active) {
        host_->stopRecognition(active);
        // Keeps detection off for this session beyond the present mask: tab switches, a resume and
        // the end of a manual mask test this flag before they mask or start recognition again.
        active->setIsKelvaneOCRDisabled(true);
    }
    resetOCRMaskForSession(active);
    // Without this the sum would stay at the limit, and each further check would report flicker
    // again.
    flicker().consecutiveEventsBelowThresholdOccurrence = 0;
    flicker().maskDurationbelowThresholdOccurrence = 0;
}

void MaskingEngine::removeOCRMask() {
    sequence_.check("the masking engine");
    if (!host_)
        return;
    sendEvent(6012, QStringLiteral("Advisor feedback activated"));
    // Opens the panel only; the mask stays up until submitAndUnmask calls removeMask. Full screen
    // is asked when the step runs, so a change made in between is respected.
    onQueue([](MaskingHost& host) { host.showFeedbackPanel(!host.windowFullScreen()); });
}

void MaskingEngine::submitAndUnmask(const QStringList& reasons, const QString& message) {
    sequence_.check("the masking engine");
    if (!host_)
        return;
    sendEvent(6013, QStringLiteral("Advisor Feedback Submitted"));
    for (const QString& reason : reasons) {
        bool ok = false;
        // Reasons arrive as numbers in text. " 2 " gives 2 and sends the rapid masking event,
        // "abc" is skipped, and 7 reaches the default case and sends nothing. The mask is removed
        // afterwards even if no reason was usable.
        const int tag = reason.trimmed().toInt(&ok);
        if (!ok)
            continue;
        switch (tag) {
        case 0:
            sendEvent(6014, QStringLiteral("Customer unable to find PII"));
            break;
        case 1:
            sendEvent(6015, QStringLiteral("Inaccurate Detection"));
            break;
        case 2:
            sendEvent(6016, QStringLiteral("Rapid masking/unmasking"));
            break;
        case 3:
            // The advisor's own text is sent only with this reason; with the others it is not
            // used.
            sendEvent(6017, message.isEmpty() ? QStringLiteral("Other - No Response provided by the advisor") : message);
            break;
        default:
            break;
        }
    }
    removeMask();
}

// Unlike overrideBtnDuringMask, this also stops the tick, clears the session's finding and shows
// the re-enable bar.
void MaskingEngine::removeMask() {
    sequence_.check("the masking engine");
    if (!host_)
        return;
    const SessionPtr active = host_->activeSession();
    sendEvent(6003, QStringLiteral("Advisor Override kelvane Mask"));
    // Must be asked before isPiiExist is cleared below, or the unmask event would never be sent.
    if (active && active->isPiiExist())
        sendEvent(6002, QStringLiteral("Advisor Override"));
    stopOverlayTimerForSession(active);
    if (active) {
        host_->stopRecognition(active);
        active->setIsMaskOverride(true);
        active->setIsPiiExist(false);
    }
    resetOCRMaskForSession(active);
    showKelvaneReenableBar();
}

// --- state --------------------------------------------------------------------------------------

MaskType MaskingEngine::maskType() const {
    sequence_.check("the masking engine");
    return maskType_;
}

// Changes the record only: the host is not told, so nothing is drawn or taken down. Any kind other
// than none keeps raiseNow from putting up a mask.
void MaskingEngine::setMaskType(MaskType type) {
    sequence_.check("the masking engine");
    maskType_ = type;
}

// Switching this off stops both the counting and the flicker test, but counts already gathered
// stay and apply again once it is switched on.
void MaskingEngine::setKelvaneMaskDisablingIsSupported(bool supported) {
    sequence_.check("the masking engine");
    kelvaneMaskDisablingIsSupported_ = supported;
}

bool MaskingEngine::sessionMasked() const {
    sequence_.check("the masking engine");
    return sessionMasked_;
}

bool MaskingEngine::piiExists() const {
    sequence_.check("the masking engine");
    return piiExists_;
}

QString MaskingEngine::piiType() const {
    sequence_.check("the masking engine");
    return piiType_;
}

qint64 MaskingEngine::curSessionID() const {
    sequence_.check("the masking engine");
    return curSessionID_;
}

// The last message of an automatic mask, as set by the tick or on a tab switch. It is not cleared
// when the mask goes.
QString MaskingEngine::maskMessage() const {
    sequence_.check("the masking engine");
    return maskMessage_;
}

bool MaskingEngine::isPauseTimerRunning() const {
    sequence_.check("the masking engine");
    return isPauseTimerRunning_;
}

// A copy taken at the last resume or set from outside. Tab switches ask the host directly and do
// not refresh it.
bool MaskingEngine::isOCREnabled() const {
    sequence_.check("the masking engine");
    return isOCREnabled_;
}

void MaskingEngine::setIsOCREnabled(bool enabled) {
    sequence_.check("the masking engine");
    isOCREnabled_ = enabled;
}

bool MaskingEngine::isManualMaskingButtonSelected() const {
    sequence_.check("the masking engine");
    return isManualMaskingButtonSelected_;
}

// Records the button's state only; the mask itself is raised and removed by enableManualMasking
// and removeManualMask.
void MaskingEngine::setIsManualMaskingButtonSelected(bool selected) {
    sequence_.check("the masking engine");
    isManualMaskingButtonSelected_ = selected;
}

// Reads the entry of curSessionID_, so the value changes with the tab in front; a session without
// an entry gives the fresh state's count.
int MaskingEngine::consecutiveEventsBelowThresholdOccurrence() const {
    sequence_.check("the masking engine");
    return flicker().consecutiveEventsBelowThresholdOccurrence;
}

int MaskingEngine::maskDurationbelowThresholdOccurrence() const {
    sequence_.check("the masking engine");
    return flicker().maskDurationbelowThresholdOccurrence;
}

QString MaskingEngine::prevMaskedPii() const {
    sequence_.check("the masking engine");
    return flicker().prevMaskedPii;
}

} // namespace tessera
