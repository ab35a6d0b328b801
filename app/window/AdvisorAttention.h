#pragma once

// What keeps the advisor's attention on an advisor window: a window minimised
// during live monitoring asks after 300 s whether to go on, and ends its
// session when 30 s pass without an answer; a host's window opened behind the
// others comes to the front after the server's delay. The decisions (a tick
// of the count-down, an answer to the alert) are functions of what the part
// holds, tested as tables.
//
// Main queue: the part is the window's, and its state lives there. Its timers
// run on the attention queue it is made with, which is the main queue unless a
// test hands one it advances on the main thread; they reach the part weakly.
// The part checks that queue: a test calls it as that queue's work.

#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/Timer.h"
#include "platform/WeakPtr.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class AdvisorAttention : public std::enable_shared_from_this<AdvisorAttention> {
public:
    // What the part asks of its window.
    struct Window {
        // Live monitoring is in progress.
        std::function<bool()> liveMonitoring;
        // An alert as a sheet of the window, counted with the window's sheets.
        std::function<void(const platform::Alert&, std::function<void(int response)>)> beginSheet;
        std::function<bool()> hasAttachedSheet;
        std::function<void(int returnCode)> endSheet;
        std::function<void(const QString&)> setInformativeText;
        // The selected session stops; the window closes (and may go with it).
        std::function<void()> stopSession;
        std::function<void()> closeWindow;
        std::function<void()> bringToFront;
    };
    explicit AdvisorAttention(Window window, platform::QueuePtr queue = platform::Queue::main());
    ~AdvisorAttention();
    AdvisorAttention(const AdvisorAttention&) = delete;
    AdvisorAttention& operator=(const AdvisorAttention&) = delete;

    // --- the decisions ---------------------------------------------------------------------

    // A tick of the count-down `elapsed` seconds after the alert: it shows
    // what is left, stops (the advisor answered), or ends the session.
    enum class Tick { Shows, Stops, EndsTheSession };
    struct TickDecision {
        Tick tick;
        int remaining;
        friend bool operator==(const TickDecision&, const TickDecision&) = default;
    };
    static TickDecision onTick(double elapsedSeconds, bool answered);
    // The advisor's answer: end the session, go on (the count-down stops),
    // or nothing (the sheet ended by code).
    enum class Answer { EndsTheSession, GoesOn, Nothing };
    static Answer onAnswer(int response);
    // The alert's text with that many seconds left.
    static QString countDownText(int remaining);

    // --- the window minimised ---------------------------------------------------------------

    platform::QueuePtr queue() const { return queue_; }
    void windowWillMiniaturize();
    void windowDidDeminiaturize();
    bool isWindowMinimized() const { return minimized_; }
    bool isAlertPending() const { return minimizeTimer_ != nullptr; }
    // Shows the alert now and starts its count-down.
    void showMinimizeAlert();
    std::optional<platform::Alert> minimizeAlert() const { return alert_; }

    // --- to the front ------------------------------------------------------------------------

    // The window comes to the front (Window::bringToFront) after that delay.
    void startTimerToBringWindowFront(std::chrono::seconds delay);
    // A timer was started: the window may be brought to the front.
    bool bringsToFront() const { return bringToFrontTimer_ != nullptr; }

private:
    struct CountDown;
    void countDownTick(const std::shared_ptr<CountDown>& countDown);
    void endMonitoredSession();

    const Window window_;
    const platform::QueuePtr queue_;
    const platform::SequenceChecker sequence_;
    platform::TimerPtr minimizeTimer_;
    bool minimized_ = false;
    std::optional<platform::Alert> alert_;
    std::shared_ptr<CountDown> countDown_;
    platform::TimerPtr bringToFrontTimer_;
};

} // namespace tessera
