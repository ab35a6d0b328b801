// The masking decisions of an advisor window in virtual time: detection
// results, the one-second tick, the pause mask, manual masking, the override
// and its re-enabling, the flicker guard and the feedback, each with the
// events the advisor's web service receives.
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/window/MaskingEngine.h"
#include "platform/ManualQueue.h"
#include "testing/UnattachedSessionNeighbours.h"

#include <gtest/gtest.h>

#include <functional>

#include <chrono>

using namespace std::chrono_literals;
using tessera::MaskType;
using tessera::SessionInfoKey;

namespace {

// The defaulted equality compares the number, the session, the type and the text, so a test that
// compares whole events pins the wording the web service receives as well as the number.
struct SentEvent {
    qint64 id;
    qint64 session;
    QString piiType;
    QString text;
    bool operator==(const SentEvent&) const = default;
};

// A failed comparison prints events through this, for example 6001 7 CreditCard "Tessera Window
// Masked". It has to stay in the namespace of SentEvent, since the test library finds it by the
// argument's type.
std::ostream& operator<<(std::ostream& out, const SentEvent& e) {
    return out << e.id << " " << e.session << " " << e.piiType.toStdString() << " \"" << e.text.toStdString() << "\"";
}

// The engine as the test calls it: each call runs as its queue's work, as the
// window's calls run on the main queue (checked builds stop on any other).
class EngineOnItsQueue {
public:
    // The temporary between the test and the engine. The arrow on the wrapper yields a Call, and
    // the arrow on the Call yields the raw engine pointer, so one engine->f() goes through both.
    // The Call lives to the end of the full expression, so asWork is still held while f runs and
    // is released right after it.
    struct Call {
        platform::ManualQueue::AsItsWork asWork;
        tessera::MaskingEngine* engine;
        tessera::MaskingEngine* operator->() const { return engine; }
    };
    // The queue given here must be the one the engine was created with, because asWork marks the
    // calls as work of this queue and of no other.
    EngineOnItsQueue(std::shared_ptr<platform::ManualQueue> queue, std::shared_ptr<tessera::MaskingEngine> engine)
        : queue_(std::move(queue)), engine_(std::move(engine)) {}
    // Swaps the engine under the same queue, so a test can build a new one for each row of a
    // table. Work the former engine left on the queue stays there, which is why those loops detach
    // the host before they go round again.
    EngineOnItsQueue& operator=(std::shared_ptr<tessera::MaskingEngine> engine) {
        engine_ = std::move(engine);
        return *this;
    }
    // Const, though it hands out a mutable engine, so that a const wrapper can still drive one.
    // The Call is built in place in the caller's expression, so the AsItsWork in it is neither
    // copied nor moved.
    Call operator->() const { return Call{platform::ManualQueue::AsItsWork(*queue_), engine_.get()}; }

private:
    std::shared_ptr<platform::ManualQueue> queue_;
    std::shared_ptr<tessera::MaskingEngine> engine_;
};

// The window as the engine sees it, recording what it is asked.
class FakeMaskHost : public tessera::MaskingHost {
public:
    // The engine gets whatever session the test has put in the field at that moment. Setting the
    // field does not tell the engine of a change; a test of a tab switch calls
    // sessionBroughtToFront as well.
    SessionPtr activeSession() const override { return active; }
    // The session asked about is ignored: the one flag answers for whichever session the engine
    // names.
    bool isSessionViewConnected(const SessionPtr&) const override { return connected; }
    bool ocrAccess() const override { return access; }
    bool isKelvaneEnabledForCurrentSession() const override { return kelvaneEnabled; }
    tessera::MaskingThresholds thresholds() const override { return limits; }
    bool windowFullScreen() const override { return fullScreen; }
    void startRecognition(const SessionPtr&) override { calls << QStringLiteral("startRecognition"); }
    void stopRecognition(const SessionPtr&) override { calls << QStringLiteral("stopRecognition"); }
    // Events go to their own list, apart from the calls. Order is therefore checked within the
    // events and within the calls, but not between the two.
    void sendMaskingEvent(qint64 id, qint64 session, const QString& type, const QString& text) override {
        events.push_back({id, session, type, text});
    }
    void reportWindowMasked() override { ++maskedReports; }
    void playMaskSound() override { ++sounds; }
    // Writes the kind as its number, 0 automatic, 1 pause and 2 manual, then the message, then "
    // handheld" where it applies. An empty message leaves the space before it, so a pause mask
    // reads "present 1 " with a trailing space, and expected strings must keep it.
    void presentMask(MaskType kind, const QString& message, bool handheld) override {
        calls << QStringLiteral("present %1 %2%3").arg(kind).arg(message, handheld ? QStringLiteral(" handheld") : QString());
    }
    void updateAutomaticMaskMessage(const QString& message) override { calls << QStringLiteral("message ") + message; }
    // The two forms are kept apart because a mask lifted by a clean result restores the frame,
    // while a reset, often followed by another mask, does not.
    void dismissMask(bool restoreFrame) override {
        calls << (restoreFrame ? QStringLiteral("dismiss and restore") : QStringLiteral("dismiss"));
    }
    void showReenableBar() override { calls << QStringLiteral("reenableBar"); }
    void removeBarAndRestoreFrame() override { calls << QStringLiteral("removeBar"); }
    void setMaskBarTitle(const QString& title) override { calls << QStringLiteral("title ") + title; }
    void setMaskButtonEnabled(bool enabled) override { calls << QStringLiteral("button %1").arg(enabled); }
    void showFeedbackPanel(bool asPopover) override { calls << QStringLiteral("feedback popover=%1").arg(asPopover); }

    // The numbers in the order they were sent, for tests where the session and the text do not
    // matter.
    QList<qint64> eventIds() const {
        QList<qint64> ids;
        for (const SentEvent& e : events)
            ids << e.id;
        return ids;
    }

    SessionPtr active;
    bool connected = true;
    bool access = true;
    bool kelvaneEnabled = true;
    bool fullScreen = false;
    // Default thresholds unless a test changes them. With the defaults the flicker guard trips at
    // a count of ten.
    tessera::MaskingThresholds limits;
    std::vector<SentEvent> events;
    QStringList calls;
    // These two counters are not cleared by masked(), so a test that starts from there already has
    // one report and one sound.
    int maskedReports = 0;
    int sounds = 0;
};

// A test starts with session 7 in front, automatic masking enabled, the view connected and no
// timer running. Time moves as far as the test moves it, through the manual queue.
class MaskingEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.active = makeSession(7);
        queue->manualClock().advance(1000s);  // media time well past 0
    }

    // Each call makes a new session object, even for a number already in use. Two sessions
    // numbered 7 are therefore different sessions wherever the engine compares objects, and a new
    // one carries no earlier detection, override or flicker switch-off.
    std::shared_ptr<tessera::TSScreenSharingSession> makeSession(int id, bool handheld = false) {
        QVariantMap info{{SessionInfoKey::ssType, QStringLiteral("TS")}, {SessionInfoKey::sessionId, QString::number(id)}};
        // This entry is what makes the engine present the mask with the handheld flag set.
        if (handheld)
            info.insert(SessionInfoKey::iOSSession, QStringLiteral("YES"));
        return std::make_shared<tessera::TSScreenSharingSession>(request, info, sessionNeighbours());
    }

    // Builds a detection result in the form the engine takes in. The quadrant becomes the mask's
    // message; passing nullopt leaves the key out altogether, which is not the same input as an
    // empty quadrant.
    static QVariantMap status(qint64 session, bool exists, const QString& type = QStringLiteral("CreditCard"),
                              const std::optional<QString>& quadrant = QStringLiteral("top left")) {
        QVariantMap s{{QStringLiteral("sessionID"), session}, {QStringLiteral("piiExists"), exists},
                      {QStringLiteral("piiType"), type}};
        if (quadrant)
            s.insert(QStringLiteral("piiQuadrant"), *quadrant);
        return s;
    }

    // A detection result for the active session, then the next tick.
    void detect(bool exists, const QString& type = QStringLiteral("CreditCard")) {
        // The result names session 7 whatever session is in front, so tests with session 8 in
        // front send their own status. Running until idle does the queued work without reaching
        // the next tick; a test that needs the tick calls tick() afterwards.
        engine->piiDetectionStatus(status(7, exists, type));
        queue->runUntilIdle();
    }
    // One second is the period of the engine's timer, so this brings exactly one tick while the
    // timer runs.
    void tick() { queue->advance(1s); }
    // The timer running and the session known to the engine.
    void started() {
        // The engine learns the session's number at a tick, not when the timer starts, so the tick
        // has to come before the check. A failed ASSERT here leaves this helper but not the test
        // that called it.
        engine->startOverlayTimer();
        tick();
        ASSERT_EQ(engine->curSessionID(), 7);
    }
    void masked() {
        // Raises the automatic mask for a card and lets one tick pass over it. Both lists are then
        // emptied, so a test sees what follows the mask and not the 6000 and 6001 that raised it.
        started();
        detect(true);
        tick();
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
        host.events.clear();
        host.calls.clear();
    }

    const testing_support::UnattachedSessionNeighbours sessionNeighbours{};
    // Declared ahead of the engine and the host because makeSession, called from SetUp, needs a
    // request for the sessions it builds.
    std::shared_ptr<tessera::TSScreenSharingRequest> request = tessera::TSScreenSharingRequest::requestWithInfo(
        {{SessionInfoKey::ssType, QStringLiteral("TS")}, {SessionInfoKey::sessionId, QStringLiteral("1")}});
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    FakeMaskHost host;
    // Last of the members: it is built from the queue and the host's address, and it is destroyed
    // before either of them. The final argument turns the flicker guard on.
    EngineOnItsQueue engine{queue, tessera::MaskingEngine::create(&host, queue, true)};
};

TEST_F(MaskingEngineTest, AnAutomaticMaskGoesUpAsTheDetectionComesAndDownAtTheTickAfterTheFirstCleanOne) {
    started();
    detect(true);
    // The intake also writes the finding on the session itself. That is what later lets a mask
    // return, after a pause or a tab switch, without a new detection.
    EXPECT_TRUE(host.active->isPiiExist());
    EXPECT_EQ(host.active->kelvaneMaskMessage(), QStringLiteral("top left"));
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic) << "masked as the result comes, not at the tick";
    EXPECT_TRUE(engine->sessionMasked());
    // One raise sends two events, the finding and then the masking, and both carry the type of
    // data found.
    EXPECT_EQ(host.events, (std::vector<SentEvent>{{6000, 7, QStringLiteral("CreditCard"), QStringLiteral("CreditCard Detected")},
                                                   {6001, 7, QStringLiteral("CreditCard"), QStringLiteral("Tessera Window Masked")}}));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("present 0 top left")});
    EXPECT_EQ(host.sounds, 1);
    EXPECT_EQ(host.maskedReports, 1);
    EXPECT_EQ(host.active->userInfo().value(QStringLiteral("sessionMasked")), QStringLiteral("YES"));

    // Still there: the message is refreshed, nothing is sent again.
    tick();
    host.calls.clear();
    // The same finding in another corner. The mask is already up, so its message changes in place
    // and nothing is dismissed or presented again.
    engine->piiDetectionStatus(status(7, true, QStringLiteral("CreditCard"), QStringLiteral("bottom right")));
    tick();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("message bottom right")});
    EXPECT_EQ(engine->maskMessage(), QStringLiteral("bottom right"));
    EXPECT_EQ(host.events.size(), 2u);

    // One clean result takes it down at the next tick.
    host.calls.clear();
    detect(false);
    tick();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    EXPECT_FALSE(engine->sessionMasked());
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("dismiss and restore")});
    EXPECT_EQ(host.events.back(), (SentEvent{6002, 7, QStringLiteral("CreditCard"), QStringLiteral("Tessera Window Unmasked")}));
    EXPECT_EQ(host.active->userInfo().value(QStringLiteral("sessionMasked")), QStringLiteral("NO"));
}

// The intake's row of the transition table: personal data found raises the
// automatic mask at once only where the tick's step would raise it.
TEST_F(MaskingEngineTest, ADetectionMasksAtOnceOnlyWhereTheTickWould) {
    // The arrange step runs after the row's host and engine are in place. Its lambdas capture the
    // fixture and not those objects, so they act on the current ones.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        tessera::MaskType after;
    };
    // The first row is the control; each of the others sets one thing that holds the tick's step
    // back. A threshold of 0 counts as reached with nothing counted, since 0 is already at the
    // limit.
    const Case cases[] = {
        {"nothing in the way", [] {}, tessera::MaskTypeAutomatic},
        {"a paused session", [this] { host.active->setUserInfoValue(SessionInfoKey::sessionPaused, true); }, tessera::MaskTypeNone},
        {"the resume's checking time", [this] { engine->setPauseTimerRunning(true); }, tessera::MaskTypeNone},
        {"the advisor's override", [this] { host.active->setIsMaskOverride(true); }, tessera::MaskTypeNone},
        {"the manual mask up",
         [this] {
             engine->enableManualMasking();
             queue->runUntilIdle();
         },
         tessera::MaskTypeManual},
        {"the flicker guard's count reached", [this] { host.limits.maskingUnmaskingEventsCountThreshold = 0; },
         tessera::MaskTypeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is assigned over, not replaced, so its address stays valid for the engine
        // created next.
        host = FakeMaskHost();
        host.active = makeSession(7);
        engine = tessera::MaskingEngine::create(&host, queue, true);
        engine->startOverlayTimer();
        queue->advance(1s);  // the tick that makes the session known
        // Arranged after the first tick on purpose. With a threshold of 0 set earlier, that tick
        // would already switch the session off, and the row would no longer test the intake.
        c.arrange();
        // The row with the manual mask has sent 6009 by now; what counts from here is what the
        // detection sends.
        host.events.clear();
        detect(true);
        EXPECT_EQ(engine->maskType(), c.after);
        EXPECT_EQ(host.eventIds().contains(6001), c.after == tessera::MaskTypeAutomatic);
        // The queue is shared by the rows, and a timer of this row's engine may still be on it.
        // Detaching stops that timer, so it cannot write to the host the next row starts with.
        engine->detachHost();
    }
}

TEST_F(MaskingEngineTest, ResultsThatAreNotTheActiveSessionsOrAreMalformedChangeNothing) {
    started();
    struct Case {
        const char* name;
        QVariantMap status;
    };
    // Each malformed status is a valid one with a single field spoilt, so nothing else in it can
    // be the reason it is dropped.
    QVariantMap noBoolean = status(7, true);
    // Read loosely, this text would convert to true, as a QVariant holding it does. The row shows
    // that the type itself is checked.
    noBoolean.insert(QStringLiteral("piiExists"), QStringLiteral("YES"));
    QVariantMap noSession = status(7, true);
    noSession.remove(QStringLiteral("sessionID"));
    const Case cases[] = {{"another session", status(8, true)}, {"piiExists not a Boolean", noBoolean},
                          {"no session number", noSession}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->piiDetectionStatus(c.status);
        // The tick is there to catch a result that was wrongly kept and would be acted on late.
        tick();
        EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
        EXPECT_FALSE(host.active->isPiiExist());
        EXPECT_TRUE(host.events.empty());
    }
    // A disconnected view drops results too.
    host.connected = false;
    // The status itself is good, so the missing connection alone drops it, before anything is
    // written on the session.
    detect(true);
    EXPECT_FALSE(host.active->isPiiExist());
}

TEST_F(MaskingEngineTest, AStatusWithoutAQuadrantMasksWithAnEmptyMessage) {
    started();
    // The missing key still masks: where the data lies is a detail, and that it exists is what
    // raises the mask. The session's message becomes empty.
    engine->piiDetectionStatus(status(7, true, QStringLiteral("CreditCard"), std::nullopt));
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("present 0 ")});
    EXPECT_EQ(host.active->kelvaneMaskMessage(), QString());
}

TEST_F(MaskingEngineTest, TheTimerIsOneAtATimeStopsOnlyForTheActiveSessionAndNotWithoutAutomaticMasking) {
    // Without automatic masking a start is ignored outright and not remembered, so the test has to
    // ask again once it is enabled.
    host.kelvaneEnabled = false;
    engine->startOverlayTimer();
    EXPECT_FALSE(engine->isOverlayTimerRunning());
    host.kelvaneEnabled = true;
    engine->startOverlayTimer();
    engine->startOverlayTimer();
    // A second start while the timer runs must not queue another one, or the tick would come twice
    // a second and change every count and time built on it.
    EXPECT_EQ(queue->pendingCount(), 1u);
    // The sessions are compared as objects and not by number, so a late stop for a replaced
    // session cannot halt the timer of the one now in front.
    engine->stopOverlayTimerForSession(makeSession(7));  // the same id, another session
    EXPECT_TRUE(engine->isOverlayTimerRunning());
    engine->stopOverlayTimerForSession(host.active);
    EXPECT_FALSE(engine->isOverlayTimerRunning());
}

TEST_F(MaskingEngineTest, WithNoActiveSessionAnAutomaticMaskComesDownNamingSessionZero) {
    masked();
    host.active = nullptr;
    // The tick finds no session, lifts the mask and still reports it. The 6002 then names 0, as
    // there is no session to take a number from.
    tick();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].id, 6002);
    EXPECT_EQ(host.events[0].session, 0);
}

TEST_F(MaskingEngineTest, PauseResumeHoldsTheTickThreeSecondsWithTheCheckingTextThenTheAutomaticMaskReturns) {
    masked();
    // The pause, as the window's session event does it.
    host.active->setUserInfoValue(SessionInfoKey::sessionPaused, true);
    // The reset must be asked for before the pause mask. A raise is taken only when no mask is up,
    // so in the other order the pause mask would be refused and the reset would leave the window
    // uncovered.
    engine->resetOCRMaskForSession(host.active);
    engine->addOCROverlayMask(tessera::MaskTypePause, host.active);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypePause);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("present 1 ")}));
    tick();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypePause) << "a paused session's ticks change nothing";

    host.calls.clear();
    host.active->setUserInfoValue(SessionInfoKey::sessionPaused, false);
    // The resume leaves the pause mask up and changes its title in place, with the button off
    // while recognition starts again. Nothing is dismissed yet, so the window is not uncovered
    // before it is checked.
    engine->handlePauseMaskAfterSessionResumeForSession(host.active);
    EXPECT_TRUE(engine->isPauseTimerRunning());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("startRecognition"), QStringLiteral("title LOC_kSessionCheckingPII"),
                                       QStringLiteral("button 0")}));
    // 2900 ms and then 100 ms bracket the three seconds: the mask is still held just before the
    // end and gone at it.
    queue->advance(2900ms);
    EXPECT_EQ(engine->maskType(), tessera::MaskTypePause) << "held while the checking text shows";
    queue->advance(100ms);
    EXPECT_FALSE(engine->isPauseTimerRunning());
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    tick();
    // No new detection is sent in this test. The finding from before the pause is still on the
    // session, so the next tick raises the mask from it.
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic) << "the card is still there";
}

TEST_F(MaskingEngineTest, AResumeOfAnOverriddenSessionShowsTheReenableBarAndOfAnotherSessionResetsTheMask) {
    masked();
    // The override takes the automatic mask down and marks the session, so the pause mask that
    // follows covers an overridden session.
    engine->overrideBtnDuringMask();
    queue->runUntilIdle();
    engine->addOCROverlayMask(tessera::MaskTypePause, host.active);
    queue->runUntilIdle();
    host.calls.clear();
    // An overridden session is not checked again. The pause mask goes at once, without the three
    // seconds, and the bar offers to turn masking back on.
    engine->handlePauseMaskAfterSessionResumeForSession(host.active);
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("reenableBar")}));
    EXPECT_FALSE(engine->isPauseTimerRunning());

    engine->addOCROverlayMask(tessera::MaskTypePause, host.active);
    queue->runUntilIdle();
    host.calls.clear();
    // Session 9 is not in front, so the mask is reset without a bar, a checking text or a start of
    // recognition.
    engine->handlePauseMaskAfterSessionResumeForSession(makeSession(9));
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("dismiss")});
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
}

TEST_F(MaskingEngineTest, ManualMaskOnAndOffWithItsEvents) {
    started();
    engine->enableManualMasking();
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeManual);
    EXPECT_TRUE(host.active->isManualMasked());
    EXPECT_TRUE(engine->isManualMaskingButtonSelected());
    EXPECT_FALSE(engine->isOverlayTimerRunning());
    // Recognition stops before the manual mask is presented, and the timer with it: a mask put up
    // by hand is not to be changed by detections.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("stopRecognition"), QStringLiteral("present 2 ")}));
    EXPECT_EQ(host.eventIds(), QList<qint64>{6009});

    // Lifted while the session reports a card: 6010 and 6002, then the tick
    // and recognition start again.
    host.active->setIsPiiExist(true);
    // The events are left as they were, so the next check still begins with the 6009 from raising
    // the mask.
    host.calls.clear();
    engine->removeManualMask();
    queue->runUntilIdle();
    EXPECT_EQ(host.eventIds(), (QList<qint64>{6009, 6010, 6002}));
    // This last event is the 6002, which carries the reason the mask came down. After an override
    // the same number says "Advisor Override".
    EXPECT_EQ(host.events.back().text, QStringLiteral("Advisor unmasked Manual Masking"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("removeBar"), QStringLiteral("startRecognition")}));
    EXPECT_TRUE(engine->isOverlayTimerRunning());
    EXPECT_FALSE(host.active->isManualMasked());

    // On an overridden session: the re-enable bar, no tick.
    engine->enableManualMasking();
    queue->runUntilIdle();
    // Set while the manual mask is up, so it is read when the mask is lifted. Recognition stays
    // stopped, as the calls below show.
    host.active->setIsMaskOverride(true);
    host.calls.clear();
    engine->removeManualMask();
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("reenableBar")}));
    EXPECT_FALSE(engine->isOverlayTimerRunning());

    // On a session switched off for flickering: the bar goes, nothing restarts.
    host.active->setIsMaskOverride(false);
    // The override is cleared first, so the switch-off alone decides what happens. Neither the
    // timer nor recognition returns, and no bar offers them.
    host.active->setIsKelvaneOCRDisabled(true);
    engine->enableManualMasking();
    queue->runUntilIdle();
    host.calls.clear();
    engine->removeManualMask();
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("removeBar")}));
    EXPECT_FALSE(engine->isOverlayTimerRunning());
}

TEST_F(MaskingEngineTest, ARaiseIsTakenOnlyWithNoMaskUpAndAResetQueuedFirstRunsFirst) {
    masked();
    // Asked for while the automatic mask is up, this raise is dropped and not kept for later; the
    // calls checked further down hold no trace of it.
    engine->addOCROverlayMask(tessera::MaskTypePause, host.active);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
    engine->resetOCRMaskForSession(host.active);
    engine->addOCROverlayMask(tessera::MaskTypePause, host.active);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypePause);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("present 1 ")}));
    // No mask: a reset does nothing; a disconnected view takes no raise.
    engine->resetOCRMaskForSession(host.active);
    queue->runUntilIdle();
    engine->resetOCRMaskForSession(host.active);
    host.connected = false;
    engine->addOCROverlayMask(tessera::MaskTypeManual, host.active);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    // The three are the dismiss and present from above and the dismiss of the first reset here.
    // The second reset found no mask and the raise found no connected view, so neither adds a
    // call.
    EXPECT_EQ(host.calls.size(), 3);
}

TEST_F(MaskingEngineTest, OverrideHoldsAutomaticMaskingOffUntilReenabled) {
    masked();
    engine->overrideBtnDuringMask();
    queue->runUntilIdle();
    // The override is reported before the mask's removal, and the 6002 that follows gives it as
    // the reason.
    EXPECT_EQ(host.eventIds(), (QList<qint64>{6003, 6002}));
    EXPECT_EQ(host.events[1].text, QStringLiteral("Advisor Override"));
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    EXPECT_TRUE(engine->isOverlayTimerRunning()) << "the tick goes on and holds the mask off";
    detect(true);
    tick();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);

    host.events.clear();
    host.calls.clear();
    // Stopped by hand so that the check below proves re-enabling starts the timer, and does not
    // merely find it running.
    engine->stopOverlayTimerForSession(host.active);
    engine->reenableKelvane();
    queue->runUntilIdle();
    EXPECT_EQ(host.eventIds(), QList<qint64>{6005});
    EXPECT_FALSE(host.active->isMaskOverride());
    EXPECT_TRUE(engine->isOverlayTimerRunning());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("button 0"), QStringLiteral("startRecognition"), QStringLiteral("removeBar")}));
    // The card reported during the override is still recorded on the session, so the first tick
    // after re-enabling masks without a new result.
    tick();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
}

TEST_F(MaskingEngineTest, FeedbackSendsItsReasonsThenOverridesWithTheReenableBar) {
    masked();
    // Despite its name this call opens the feedback panel and leaves the mask up. It sends 6012
    // and no 6002; the mask goes when the panel is submitted.
    engine->removeOCRMask();
    queue->runUntilIdle();
    EXPECT_EQ(host.eventIds(), QList<qint64>{6012});
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("feedback popover=1")});

    host.events.clear();
    host.calls.clear();
    // The submit sends 6013, and each known reason follows as 6014 plus its number: "0" gives 6014
    // and "3" gives 6017. "9" and "x" send nothing and do not stop the rest. Then come the
    // override's 6003 and the 6002 of the mask coming down.
    engine->submitAndUnmask({QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("x")}, QString());
    queue->runUntilIdle();
    EXPECT_EQ(host.eventIds(), (QList<qint64>{6013, 6014, 6017, 6003, 6002}));
    EXPECT_EQ(host.events[2].text, QStringLiteral("Other - No Response provided by the advisor"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("stopRecognition"), QStringLiteral("dismiss"), QStringLiteral("reenableBar")}));
    EXPECT_TRUE(host.active->isMaskOverride());
    EXPECT_FALSE(host.active->isPiiExist());
    // Unlike the override button, which leaves the tick running, a submit stops it along with
    // recognition.
    EXPECT_FALSE(engine->isOverlayTimerRunning());

    // The typed text goes with reason 3; a reason-less submit still overrides.
    host.events.clear();
    engine->submitAndUnmask({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("card was a photo"));
    // Checked before the queue runs: the submit, the reasons and the override are sent within the
    // call itself, and the mask's removal is the part that is queued.
    EXPECT_EQ(host.eventIds(), (QList<qint64>{6013, 6015, 6016, 6017, 6003}));
    EXPECT_EQ(host.events[3].text, QStringLiteral("card was a photo"));
    host.events.clear();
    engine->submitAndUnmask({}, QString());
    EXPECT_EQ(host.eventIds(), (QList<qint64>{6013, 6003}));

    // In full screen the panel is a window of its own.
    queue->runUntilIdle();
    host.fullScreen = true;
    host.calls.clear();
    engine->removeOCRMask();
    queue->runUntilIdle();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("feedback popover=0")});
}

TEST_F(MaskingEngineTest, AMaskComingAndGoingEveryTwoSecondsIsSwitchedOffWhenTheCountsReachTen) {
    started();
    int raises = 0;
    // The bound of 20 ends the loop should the guard not trip, and the count checked after it then
    // fails.
    while (!host.active->isKelvaneOCRDisabled() && raises < 20) {
        detect(true);
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
        ++raises;
        tick();
        // Checked after both ticks, because the switch-off takes the mask down and clears the
        // counts, and the checks at the end of a cycle would then fail.
        if (host.active->isKelvaneOCRDisabled())
            break;
        detect(false);
        tick();
        if (host.active->isKelvaneOCRDisabled())
            break;
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeNone);
        // Removals count as short, later raises as consecutive: 2 per cycle
        // after the first, which adds only its removal.
        EXPECT_EQ(engine->maskDurationbelowThresholdOccurrence(), raises);
        EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), raises - 1);
    }
    // 5 removals and 4 later raises make 9; the sixth raise makes 10, and the
    // tick after it switches automatic masking off.
    EXPECT_EQ(raises, 6);
    EXPECT_EQ(host.eventIds().count(6011), 1);
    EXPECT_EQ(host.events.back().text,
              QStringLiteral("Kelvane Automatic Masking has been disabled due to high number of masking and unmasking"));
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
    EXPECT_FALSE(engine->isOverlayTimerRunning());
    // The counts and the remembered type are cleared with the switch-off, so nothing is left over
    // to trip the guard again.
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence() + engine->maskDurationbelowThresholdOccurrence(), 0);
    EXPECT_TRUE(engine->prevMaskedPii().isEmpty());
}

TEST_F(MaskingEngineTest, TheFlickerCountsResetOnALongMaskAndOnAnotherType) {
    started();
    // From one raise to the next takes up plus down: 2 s and 25 s put the next raise 27 s after
    // this one. The clean result comes after the up time and the mask falls at the tick that
    // follows, so that tick's second is taken from the down time.
    const auto cycle = [&](const QString& type, std::chrono::seconds up, std::chrono::seconds down) {
        detect(true, type);
        tick();
        queue->advance(up - 1s);
        detect(false, type);
        tick();
        queue->advance(down - 1s);
    };
    cycle(QStringLiteral("CreditCard"), 2s, 2s);
    cycle(QStringLiteral("CreditCard"), 2s, 2s);
    // Both removals were short, which makes 2. The first raise had none before it to be close to,
    // so the raises make 1.
    EXPECT_EQ(engine->maskDurationbelowThresholdOccurrence(), 2);
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 1);
    // The two counts are kept apart: the long mask clears the short removals, while its raise,
    // close to the one before, still counts.
    cycle(QStringLiteral("CreditCard"), 6s, 2s);  // up 6 s: no longer short
    EXPECT_EQ(engine->maskDurationbelowThresholdOccurrence(), 0);
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 2);
    cycle(QStringLiteral("CreditCard"), 2s, 25s);
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 3);
    // A raise too late to count does not clear the count either; it stays at 3 until another type
    // comes.
    cycle(QStringLiteral("CreditCard"), 2s, 2s);  // the same type 27 s after the last: unchanged
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 3);
    cycle(QStringLiteral("SSN"), 2s, 2s);  // another type within 20 s
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 0);
}

TEST_F(MaskingEngineTest, ACountThresholdOfZeroSwitchesOffAtTheFirstTickAndTheGuardCanBeOff) {
    // Set before the timer starts, so the first tick finds the limit reached, without any mask
    // having been raised.
    host.limits.maskingUnmaskingEventsCountThreshold = 0;
    started();
    EXPECT_EQ(host.eventIds(), QList<qint64>{6011});
    EXPECT_TRUE(host.active->isKelvaneOCRDisabled());

    FakeMaskHost quiet;
    quiet.active = makeSession(7);
    quiet.limits.maskingUnmaskingEventsCountThreshold = 0;
    // Declared after its host, so it goes first when the test ends. With the last argument false
    // nothing is counted, and even a limit of 0 is not acted on.
    const EngineOnItsQueue unguarded{queue, tessera::MaskingEngine::create(&quiet, queue, false)};
    unguarded->startOverlayTimer();
    for (int i = 0; i < 5; ++i) {
        // Even rounds find a card and odd ones do not, so the mask goes up in rounds 0, 2 and 4
        // and comes down in rounds 1 and 3.
        unguarded->piiDetectionStatus(status(7, i % 2 == 0));
        tick();
        tick();
    }
    EXPECT_FALSE(quiet.eventIds().contains(6011));
    EXPECT_EQ(unguarded->maskDurationbelowThresholdOccurrence() + unguarded->consecutiveEventsBelowThresholdOccurrence(), 0);
}

// Session 7 masked for a card, then session 8's tab brought to the front:
// the mask it shows at once, in one step with the one it replaces, before
// any queued work runs, and without an event.
TEST_F(MaskingEngineTest, ATabBroughtToTheFrontShowsItsSessionsMaskAtOnce) {
    // The arrange step shapes session 8 before it comes to the front, as its earlier time there
    // would have left it. Two rows change the host instead, and the new host of the next row
    // undoes that.
    struct Case {
        const char* name;
        std::function<void(tessera::TSScreenSharingSession&)> arrange;
        QStringList calls;
        tessera::MaskType after;
    };
    const QString checking = QStringLiteral("LOC_kSessionCheckingPII");
    // Where several masks are possible the session's own state picks one. A session with nothing
    // known is covered with the checking text until its first result, and the title is set as
    // well. One with a finding gets its stored message and no title.
    const Case cases[] = {
        {"not checked since it was left", [](auto&) {},
         {QStringLiteral("dismiss"), QStringLiteral("present 0 ") + checking, QStringLiteral("title ") + checking},
         tessera::MaskTypeAutomatic},
        {"masked when it was left",
         [](auto& s) {
             s.setIsPiiExist(true);
             s.setPiiType(QStringLiteral("SSN"));
             s.setKelvaneMaskMessage(QStringLiteral("bottom right"));
         },
         {QStringLiteral("dismiss"), QStringLiteral("present 0 bottom right")}, tessera::MaskTypeAutomatic},
        {"paused", [](auto& s) { s.setUserInfoValue(SessionInfoKey::sessionPaused, true); },
         {QStringLiteral("dismiss"), QStringLiteral("present 1 ")}, tessera::MaskTypePause},
        {"masked by hand", [](auto& s) { s.setIsManualMasked(true); }, {QStringLiteral("dismiss"), QStringLiteral("present 2 ")},
         tessera::MaskTypeManual},
        {"overridden", [](auto& s) { s.setIsMaskOverride(true); }, {QStringLiteral("dismiss")}, tessera::MaskTypeNone},
        {"switched off for flickering", [](auto& s) { s.setIsKelvaneOCRDisabled(true); }, {QStringLiteral("dismiss")},
         tessera::MaskTypeNone},
        {"without the advisor's access", [this](auto&) { host.access = false; }, {QStringLiteral("dismiss")}, tessera::MaskTypeNone},
        {"its view not connected", [this](auto&) { host.connected = false; }, {QStringLiteral("dismiss")}, tessera::MaskTypeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeMaskHost();
        host.active = makeSession(7);
        engine = tessera::MaskingEngine::create(&host, queue, true);
        // Session 7 is masked in every row, so the first call in each expected list is the
        // dismissal of its mask.
        masked();
        const auto other = makeSession(8);
        c.arrange(*other);
        host.active = other;
        engine->sessionBroughtToFront(other);
        // Compared before the queue runs, so a mask that was merely queued would fail here.
        // Otherwise the new tab could be seen uncovered for a moment.
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(engine->maskType(), c.after);
        EXPECT_EQ(engine->curSessionID(), 8);
        queue->runUntilIdle();
        EXPECT_EQ(engine->maskType(), c.after);
        // The switch shows a mask again and finds nothing new, so the web service is told neither
        // of the old mask going nor of the new one coming.
        EXPECT_TRUE(host.events.empty());
        EXPECT_EQ(host.sounds, 1) << "the first mask's only";
        engine->detachHost();
    }
}

TEST_F(MaskingEngineTest, TheCheckingMaskHoldsUntilTheSessionsFirstResultWhichRaisesOrRemovesIt) {
    masked();
    const auto seven = host.active;
    const auto eight = makeSession(8);
    // The clean round has to come first. A card found for session 8 stays recorded on it, and its
    // next time in front would show that mask at once instead of checking.
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found);
        host.active = eight;
        engine->sessionBroughtToFront(eight);
        // This holds in the second round too, although session 8 had a result in the first: a
        // clean result stops counting once the session is left.
        ASSERT_TRUE(engine->isCheckingFrontSession());
        host.calls.clear();
        host.events.clear();
        // Ticks, and the results of the session left, change nothing.
        engine->piiDetectionStatus(status(7, false));
        tick();
        tick();
        EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(u", ").toStdString();
        EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);

        engine->piiDetectionStatus(status(8, found));
        queue->runUntilIdle();
        EXPECT_FALSE(engine->isCheckingFrontSession());
        if (found) {
            // In place: taken down and raised in one step, with the raise's events.
            EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("present 0 top left")}));
            EXPECT_EQ(host.eventIds(), (QList<qint64>{6000, 6001}));
            EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
        } else {
            EXPECT_EQ(host.calls, QStringList{QStringLiteral("dismiss and restore")});
            // The checking mask was presented without a 6001, so its removal sends no 6002 either.
            EXPECT_TRUE(host.events.empty()) << "no automatic mask came down";
            EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);
        }
        host.active = seven;
        // Session 7 still has its card recorded, so it is masked again without a check, ready for
        // the next round to leave it.
        engine->sessionBroughtToFront(seven);
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
    }
}

// Two sessions showing a card, twenty switches between them: the mask never
// comes down and nothing counts towards switching masking off; each
// session's own flickering still counts, for it alone.
TEST_F(MaskingEngineTest, TabSwitchesAreNoFlickerAndEachSessionCountsItsOwn) {
    started();
    detect(true);
    const auto seven = host.active;
    const auto eight = makeSession(8);
    for (int switched = 1; switched <= 20; ++switched) {
        SCOPED_TRACE(switched);
        const auto front = switched % 2 ? eight : seven;
        host.active = front;
        engine->sessionBroughtToFront(front);
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
        // The number has to be the front session's, or the result would be dropped and session 8
        // would stay in its check.
        engine->piiDetectionStatus(status(switched % 2 ? 8 : 7, true));
        queue->runUntilIdle();
        tick();
        ASSERT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
        EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence() + engine->maskDurationbelowThresholdOccurrence(), 0);
    }
    EXPECT_FALSE(host.eventIds().contains(6011));
    // Session 7's raise came before the loop and session 8's with its first result. The later
    // switches show a recorded mask again, which sends nothing.
    EXPECT_EQ(host.eventIds().count(6001), 2) << "one raise for each session's card";

    // Session 7 (in front) flickers; session 8 has counted nothing.
    for (int cycle = 0; cycle < 2; ++cycle) {
        detect(false);
        tick();
        detect(true);
        tick();
    }
    // The loop ended on an even switch, so session 7 is in front. Of its two removals and two
    // raises here, one of each counts.
    EXPECT_EQ(engine->maskDurationbelowThresholdOccurrence(), 1);
    EXPECT_EQ(engine->consecutiveEventsBelowThresholdOccurrence(), 1);
    host.active = eight;
    engine->sessionBroughtToFront(eight);
    // The counts the engine reports are those of the session in front, so they change with the
    // tab.
    EXPECT_EQ(engine->maskDurationbelowThresholdOccurrence() + engine->consecutiveEventsBelowThresholdOccurrence(), 0);
}

TEST_F(MaskingEngineTest, ARaiseOrResetAskedForBeforeATabSwitchIsNotTheNewTabs) {
    started();
    const auto eight = makeSession(8);
    // An overridden session takes no automatic mask of its own, so a mask seen after the switch
    // could only be the one queued for session 7.
    eight->setIsMaskOverride(true);
    // The raise of session 7's card, queued; then 8, overridden, in front.
    engine->addOCROverlayMask(tessera::MaskTypeAutomatic, host.active);
    host.active = eight;
    engine->sessionBroughtToFront(eight);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeNone);

    // A reset of 8's queued; then 7, not checked since, in front: masked.
    engine->addOCROverlayMask(tessera::MaskTypeManual, eight);
    queue->runUntilIdle();
    engine->resetOCRMaskForSession(eight);
    // A new session object with no finding recorded, so bringing it to the front puts up the
    // checking mask. The reset queued for session 8 then runs and must leave that mask alone.
    host.active = makeSession(7);
    engine->sessionBroughtToFront(host.active);
    queue->runUntilIdle();
    EXPECT_EQ(engine->maskType(), tessera::MaskTypeAutomatic);
    EXPECT_TRUE(engine->isCheckingFrontSession());
}

TEST_F(MaskingEngineTest, AHandheldSessionIsMaskedAsSuchAndADetachedHostIsLeftAlone) {
    host.active = makeSession(7, true);
    started();
    detect(true);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("present 0 top left handheld")});

    // Queued and not yet run when the host is detached. The mask is up, so this reset would
    // otherwise add a dismiss; the single call left is the present from above.
    engine->resetOCRMaskForSession(host.active);
    engine->detachHost();
    queue->runUntilIdle();
    EXPECT_EQ(host.calls.size(), 1);
    // Detaching stops the timer as well, so no later tick reaches for a window that may be gone.
    EXPECT_FALSE(engine->isOverlayTimerRunning());
}

} // namespace
