/*
 * Runs the alert for a window minimised during live monitoring, and the delayed move of a window
 * to the front. Minimising starts a 300 s timer; when it fires, showMinimizeAlert opens a sheet
 * and a tick each second. The session can then end through the sheet's answer or through the tick,
 * and the two share one CountDown whose answered flag keeps them from both ending it. Work on the
 * window goes through the functions in window_, and the timers hold this object weakly.
 */
#include "app/window/AdvisorAttention.h"

#include "app/foundation/LocalizedText.h"
#include "app/window/AdvisorKeyboard.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Clock.h"

namespace tessera {

using namespace std::chrono_literals;

// The count-down of one alert, shared by its tick and the alert's answer.
struct AdvisorAttention::CountDown {
    std::chrono::nanoseconds start{0};
    // Set by the sheet's handler, and by the tick before it ends the session itself.
    bool answered = false;
    platform::TimerPtr tick;
    // May be called again after the tick is gone; the second call does nothing.
    void stop() {
        if (tick)
            tick->invalidate();
        tick = nullptr;
    }
};

// --- the decisions -----------------------------------------------------------------------------------

AdvisorAttention::TickDecision AdvisorAttention::onTick(double elapsedSeconds, bool answered) {
    // An answer wins over an expired count: with answered true the result is Stops even when no
    // time remains, so a late tick cannot end a session the advisor chose to continue.
    const int remaining = keyboard::countDownRemaining(elapsedSeconds);
    if (answered)
        return {Tick::Stops, remaining};
    return {keyboard::countDownEnded(remaining) ? Tick::EndsTheSession : Tick::Shows, remaining};
}

// Codes other than the first two buttons give Nothing. countDownTick relies on this when it closes
// the sheet with AlertThirdButtonReturn, since it ends the session itself.
AdvisorAttention::Answer AdvisorAttention::onAnswer(int response) {
    if (response == platform::AlertSecondButtonReturn)
        return Answer::EndsTheSession;
    if (response == platform::AlertFirstButtonReturn)
        return Answer::GoesOn;
    return Answer::Nothing;
}

QString AdvisorAttention::countDownText(int remaining) {
    return localizedFormat(QStringLiteral("LOC_LMMinimizeErrorMessage"), remaining);
}

// --- the window minimised ----------------------------------------------------------------------------------

AdvisorAttention::AdvisorAttention(Window window, platform::QueuePtr queue)
    : window_(std::move(window)), queue_(std::move(queue)), sequence_(queue_) {}

AdvisorAttention::~AdvisorAttention() = default;

// A timer already waiting is kept, so minimising again does not restart its 300 s. The minimised
// state is recorded even without live monitoring.
void AdvisorAttention::windowWillMiniaturize() {
    sequence_.check("the advisor window's attention");
    if (window_.liveMonitoring() && !minimizeTimer_) {
        minimizeTimer_ = platform::Timer::singleShot(queue(), 300s, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->showMinimizeAlert();
        });
    }
    minimized_ = true;
}

// During live monitoring, restoring the window before the 300 s are up cancels the timer, and the
// next minimising starts a full wait.
void AdvisorAttention::windowDidDeminiaturize() {
    sequence_.check("the advisor window's attention");
    if (window_.liveMonitoring() && minimizeTimer_) {
        minimizeTimer_->invalidate();
        minimizeTimer_ = nullptr;
        if (alert_)
            window_.endSheet(1);
    }
    minimized_ = false;
}

void AdvisorAttention::showMinimizeAlert() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController showMinimizeAlert:]");
    sequence_.check("the advisor window's attention");
    // Clearing the timer makes isAlertPending() false, and stops a second alert from following
    // when this is called before the 300 s are up.
    if (minimizeTimer_) {
        minimizeTimer_->invalidate();
        minimizeTimer_ = nullptr;
    }
    platform::Alert alert;
    alert.messageText = localizedText(QStringLiteral("LOC_LiveMonitoringMinimizeTitle"));
    // The order matters: onAnswer reads the first button as going on and the second as ending the
    // session.
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSContinueSessionTitle")),
                          localizedText(QStringLiteral("LOC_TSEndSessionTitle"))};
    alert.informativeText = countDownText(30);
    alert.alertStyle = platform::AlertStyle::Critical;
    // This is a copy, so each tick updates its text separately from the sheet's.
    alert_ = alert;
    auto countDown = std::make_shared<CountDown>();
    countDown->start = queue()->clock().monotonic();
    countDown_ = countDown;
    window_.beginSheet(alert, [weak = weak_from_this(), countDown](int response) {
        // Set before the weak pointer is tried, on the count-down captured for this alert and not
        // on countDown_, which a later alert replaces.
        countDown->answered = true;
        const auto self = weak.lock();
        if (!self)
            return;
        self->sequence_.check("the advisor window's attention");
        switch (onAnswer(response)) {
        case Answer::EndsTheSession:
            // The tick is not stopped here; if it runs again it sees answered and stops itself.
            self->endMonitoredSession();
            break;
        case Answer::GoesOn:
            countDown->stop();
            self->alert_.reset();
            break;
        case Answer::Nothing:
            break;
        }
    });
    // The tick holds its count-down weakly: the count-down holds the tick.
    countDown->tick = platform::Timer::repeating(queue(), 1s, [weak = weak_from_this(), weakCountDown = std::weak_ptr(countDown)] {
        const auto self = weak.lock();
        const auto countDown = weakCountDown.lock();
        if (self && countDown)
            self->countDownTick(countDown);
    });
}

void AdvisorAttention::countDownTick(const std::shared_ptr<CountDown>& countDown) {
    sequence_.check("the advisor window's attention");
    // Time is measured from the start and not counted in ticks, so a delayed tick does not
    // lengthen the count-down.
    const double elapsed = std::chrono::duration<double>(queue()->clock().monotonic() - countDown->start).count();
    const TickDecision decision = onTick(elapsed, countDown->answered);
    if (decision.tick == Tick::Shows) {
        const QString text = countDownText(decision.remaining);
        if (alert_)
            alert_->informativeText = text;
        window_.setInformativeText(text);
        return;
    }
    countDown->stop();
    if (decision.tick == Tick::Stops)
        return;
    const bool sheet = window_.hasAttachedSheet();
    // Must come before endSheet, whose handler may run at once. The handler then does nothing
    // more, and the session is ended once, below.
    countDown->answered = true;
    if (sheet)
        window_.endSheet(platform::AlertThirdButtonReturn);
    endMonitoredSession();
}

void AdvisorAttention::endMonitoredSession() {
    sequence_.check("the advisor window's attention");
    window_.stopSession();
    alert_.reset();
    // The window may go with its close, and this part with it.
    const std::function<void()> closeWindow = window_.closeWindow;
    // Called through a local copy, so the callable outlives window_ if closing destroys it.
    // Nothing may touch a member after this call.
    closeWindow();
}

// --- to the front -------------------------------------------------------------------------------------------

void AdvisorAttention::startTimerToBringWindowFront(std::chrono::seconds delay) {
    sequence_.check("the advisor window's attention");
    // A new call replaces the earlier timer. The pointer is kept after firing, so bringsToFront()
    // stays true.
    bringToFrontTimer_ = platform::Timer::singleShot(queue(), delay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->sequence_.check("the advisor window's attention");
            self->window_.bringToFront();
        }
    });
}

} // namespace tessera
