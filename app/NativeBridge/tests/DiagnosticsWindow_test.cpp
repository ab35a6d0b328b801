/*
 * Checks what a diagnostics window shows for each state reported to it, and what its resend and
 * show-results buttons do. Most tests open a controller directly, report states to it as a manager
 * would, drain the main queue and read the widgets back through View. The managers have no clients
 * and run on the test clock, so nothing is sent. The last test goes through a real NativeBridge,
 * to follow the result reply out to the trigger delegate.
 */
#include "app/NativeBridge/NativeBridge.h"
#include "app/NativeBridge/manager/NativeBridgeManager.h"
#include "app/NativeBridge/NativeBridgeStoryboard.h"
#include "app/NativeBridge/NativeBridgeViewController.h"
#include "app/NativeBridge/tests/BridgeTestSupport.h"

#include "platform/Format.h"
#include "testing/TestClock.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace tessera;
using namespace tessera::bridge_test;

namespace {

using S = NativeBridgeState;

// What the window shows, read from its views.
struct View {
    bool strip = false;
    QStringList looks;        // the four indicators
    int current = -1;         // the label shown as current, -1 none
    QString status;
    bool progress = false;
    QString progressText;
    bool info = false;
    QString infoText;
    QStringList buttons;      // the visible ones
    bool resendEnabled = true;

    // Finds the widgets by object name, so a name changed in the window has to be changed here as
    // well. A name that is not found gives a null pointer, which is used at once.
    static View of(DiagnosticsViewController& window) {
        View view;
        // Asks isHidden and not isVisible, because isVisible is also false while a parent has not
        // been shown, and open only loads the view without showing a window.
        view.strip = !window.findChild<QWidget*>(QStringLiteral("pergolaView"))->isHidden();
        const char* indicators[] = {"notificationSentButton", "invitationAcceptedButton", "diagnosticsStartedButton",
                                    "diagnosticsCompletedButton"};
        const char* labels[] = {"notificationSentLabel", "invitationAcceptedLabel", "diagnosticsStartedLabel", "diagnosticsCompletedLabel"};
        // The two name lists run in step: index i is the indicator and the label of the same
        // stage. That index is also the value stored in current.
        for (int i = 0; i < 4; ++i) {
            view.looks.append(window.findChild<QToolButton*>(QLatin1String(indicators[i]))->property("look").toString());
            if (window.findChild<QLabel*>(QLatin1String(labels[i]))->property("current").toBool())
                view.current = i;
        }
        view.status = window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
        view.progress = !window.findChild<QWidget*>(QStringLiteral("progressView"))->isHidden();
        view.progressText = window.findChild<QLabel*>(QStringLiteral("progressLabel"))->text();
        view.info = !window.findChild<QFrame*>(QStringLiteral("diagnosticsInfoView"))->isHidden();
        view.infoText = window.findChild<QLabel*>(QStringLiteral("diagnosticsInfoLabel"))->text();
        // The names are gone through in this fixed order, so an expected list has to follow it:
        // close, then resend, then show results.
        for (const char* name : {"closeWindowButton", "resendNotificationButton", "showDiagnosticsButton"}) {
            const auto* button = window.findChild<QPushButton*>(QLatin1String(name));
            if (!button->isHidden())
                view.buttons.append(QLatin1String(name));
        }
        // Read even when the button is hidden, so a test that cares about it should check buttons
        // as well.
        view.resendEnabled = window.findChild<QPushButton*>(QStringLiteral("resendNotificationButton"))->isEnabled();
        return view;
    }
};

class DiagnosticsWindowTest : public ::testing::Test {
protected:
    // The factory has to be set before a window is opened, since the window gets its manager from
    // it. The lambda holds the fixture, which is why TearDown must clear it.
    void SetUp() override {
        environment.data->setNativeBridgeConfigurations(configuration());
        DiagnosticsViewController::setManagerFactory([this](std::weak_ptr<NativeBridgeDelegate> delegate) {
            // A manager without clients: its calls send nothing.
            auto manager = NativeBridgeManager::create(std::move(delegate), nullptr, nullptr, clock.queue());
            managers.push_back(manager);
            return manager;
        });
    }
    // Windows go first, while their managers, the clock and the environment still exist. Both
    // queues are then emptied, main queue before clock, so that no task left over runs after the
    // fixture is gone.
    void TearDown() override {
        windows.clear();
        DiagnosticsViewController::setManagerFactory(nullptr);
        testing_support::drainMainQueue();
        clock.runUntilIdle();
    }

    // The request is set before the view is loaded, because what the view shows at first depends
    // on it. The drain then brings the window to its starting state: sending, or no session at all
    // for an unsupported suite.
    DiagnosticsViewController& open(NBRequestPtr request) {
        // The windows are held by pointer, so the reference returned stays valid when later calls
        // make the vector grow.
        windows.push_back(std::make_unique<DiagnosticsViewController>());
        DiagnosticsViewController& window = *windows.back();
        window.setRequest(std::move(request));
        window.loadView();
        show();
        return window;
    }
    // Hands the window a state as a manager's update would. The default text is unlike any label
    // text, so it can be told apart when it turns up in the log.
    void report(DiagnosticsViewController& window, S state, const QString& text = QStringLiteral("from the back end")) {
        window.didReceivedUpdate(state, text);
        show();
    }
    // The fatal assertion sits in a void function because ASSERT_TRUE returns without a value;
    // open returns a reference and could not use it directly.
    void show() { ASSERT_TRUE(testing_support::drainMainQueue()); }

    // The order matters on destruction: windows go before managers, managers before the clock
    // whose queue they were given, and the environment last.
    BridgeEnvironment environment;
    testing_support::TestClock clock;
    std::vector<std::shared_ptr<NativeBridgeManager>> managers;
    std::vector<std::unique_ptr<DiagnosticsViewController>> windows;
};

} // namespace

TEST_F(DiagnosticsWindowTest, EachStateShowsWhatTheStatesTableSays) {
    const auto& t = *environment.texts;
    // The shipped text is a pattern with two places, filled with the device model and the masked
    // value from the request.
    const QString received = platform::format(t.notificationReceived().toUtf8().constData(), QStringLiteral("iPad Pro"),
                                              QStringLiteral("********HG7F"));
    const QString p = QStringLiteral("pending"), s = QStringLiteral("succeeded"), f = QStringLiteral("failed");
    const QString close = QStringLiteral("closeWindowButton"), resend = QStringLiteral("resendNotificationButton"),
                  showResults = QStringLiteral("showDiagnosticsButton");
    struct Case {
        S state;
        View expected;
    };
    // Each state is reported after the window's own state 1 (sending).
    const View sending{true, {p, p, p, p}, -1, QString(), true, t.progress_sendingNotification(), false, QString(), {}, true};
    // Each row gives the full view, hidden parts included. Where progress is false, the label
    // still holds the sending text, or nothing for the two diagnostics end states. A declined and
    // a timed-out invitation look the same and are the failures that offer resend. The status
    // texts come from the language data, not from the text reported with the state.
    const Case cases[] = {
        {S::sendingNotification, sending},
        {S::notificationSuccess, {true, {s, p, p, p}, 0, received, true, t.progress_waitingForAcceptance(), false, QString(), {}, true}},
        {S::notificationFailed,
         {true, {f, p, p, p}, 0, t.notificationFailed(), false, t.progress_sendingNotification(), true,
          t.diagnosticsSession_info_notificationFailed(), {close}, true}},
        {S::inviteAccepted, {true, {p, s, p, p}, 1, t.inviteAccepted(), true, t.progress_waitingForAcceptance(), false, QString(), {}, true}},
        {S::inviteDeclined,
         {true, {p, f, p, p}, 1, t.inviteDeclined(), false, t.progress_sendingNotification(), true,
          t.diagnosticsSession_info_invitationDeclined(), {close, resend}, true}},
        {S::inviteTimedOut,
         {true, {p, f, p, p}, 1, t.inviteDeclined(), false, t.progress_sendingNotification(), true,
          t.diagnosticsSession_info_invitationDeclined(), {close, resend}, true}},
        {S::diagnosticsStarted,
         {true, {p, s, s, p}, 2, t.termsAndConditionAccepted(), true, t.progress_diagnosticsInProgress(), false, QString(), {}, true}},
        {S::termsTimedOut,
         {true, {p, p, f, p}, 2, t.termsAndConditionDeclined(), false, t.progress_sendingNotification(), true,
          t.diagnosticsSession_info_diagnosticsFailed(), {close}, true}},
        {S::diagnosticsCompleted, {true, {p, s, s, s}, 3, t.diagnosticsCompleted(), false, QString(), false, QString(), {showResults}, true}},
        {S::diagnosticsFailed, {true, {p, p, p, f}, 3, t.diagnosticsFailed(), false, QString(), true, QString(), {close}, true}},
        {S::badRequest, sending},
        {S::notFound, sending},
        {S::internalServerError, sending},
        {S::serviceUnavailable, sending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // A new window for each row, so marks from one state do not carry into the next. That is
        // why diagnosticsStarted expects the first indicator pending: notificationSuccess was
        // never reported here. It does mark the invitation as succeeded along with its own stage.
        DiagnosticsViewController& window = open(request(QStringLiteral("1"), QStringLiteral("12")));
        report(window, c.state);
        const View view = View::of(window);
        // Compared field by field, so that a failure names the part of the window that differs.
        EXPECT_EQ(view.strip, c.expected.strip);
        EXPECT_EQ(view.looks, c.expected.looks);
        EXPECT_EQ(view.current, c.expected.current);
        EXPECT_EQ(view.status, c.expected.status);
        EXPECT_EQ(view.progress, c.expected.progress);
        EXPECT_EQ(view.progressText, c.expected.progressText);
        EXPECT_EQ(view.info, c.expected.info);
        EXPECT_EQ(view.infoText, c.expected.infoText);
        EXPECT_EQ(view.buttons, c.expected.buttons);
    }
    EXPECT_TRUE(environment.log.contains(QStringLiteral("Status: process completed after delay")));
    // The reported text reaches the log, while the status label shows the translated text.
    EXPECT_TRUE(environment.log.contains(QStringLiteral("Status: Invite Failed - from the back end")));

    // State 0: an unconfigured suite (by letter case too) starts no session.
    for (const auto& [suite, model, name, duration] :
         {std::tuple{QStringLiteral("a12"), QStringLiteral("iPad Air"), t.testSuite_iOS_sysdiagnose(), t.fiveMinuteOrLess()},
          std::tuple{QStringLiteral("99"), QStringLiteral("MacBook Pro"), t.testSuite_macResourceInspector(), t.sevenMinuteOrLess()}}) {
        // Both requests carry the default duration of 5, yet the second shows seven minutes, so in
        // this state the text does not simply follow the request's duration.
        DiagnosticsViewController& window = open(request(QStringLiteral("2"), suite, QStringLiteral("CHAT"), model));
        const View view = View::of(window);
        EXPECT_FALSE(view.strip);
        // The strip gives up its height as well as being hidden, so no gap is left above the
        // information text.
        EXPECT_EQ(window.pergolaViewHeight(), 0);
        EXPECT_FALSE(view.progress);
        EXPECT_TRUE(view.info);
        EXPECT_EQ(view.buttons, QStringList{close});
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("testSuiteNameLabel"))->text(), name);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("testSuiteStatusLabel"))->text(), duration);
        EXPECT_EQ(window.testSuiteStatusHeight(), 40);
    }
}

// Reports the whole path to one window, so the marks add up to four succeeded indicators, unlike
// the table above with its fresh windows.
TEST_F(DiagnosticsWindowTest, TheBubblesRecordThePathAndTheStageTimerRestartsAtEachStage) {
    DiagnosticsViewController& window = open(request(QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("CHAT"),
                                                     QStringLiteral("iPad Pro"), /*maxTestDuration=*/6));
    const auto& manager = window.nativeBridgeManager();
    ASSERT_TRUE(manager);
    const QString s = QStringLiteral("succeeded");
    for (S state : {S::notificationSuccess, S::inviteAccepted, S::diagnosticsStarted, S::diagnosticsCompleted}) {
        // Zero serves as a marker: a value above 0 after the report shows that this state set the
        // time anew. Without the reset, the time from the stage before would pass the check.
        manager->setCurrentBubbleStateStartTime(0);
        report(window, state);
        EXPECT_GT(manager->currentBubbleStateStartTime(), 0) << static_cast<int>(state);
        if (state == S::diagnosticsStarted) {
            // With a duration of 6 the label has to read six minutes once the diagnostics have
            // started. It is checked at that stage, before completion is reported.
            EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("testSuiteStatusLabel"))->text(), environment.texts->sixMinuteOrLess());
        }
    }
    EXPECT_EQ(View::of(window).looks, (QStringList{s, s, s, s}));
    for (S state : {S::notificationFailed, S::inviteDeclined, S::termsTimedOut, S::diagnosticsFailed}) {
        // The same marker the other way round: a failure starts no new stage, so the 0 has to
        // stay.
        manager->setCurrentBubbleStateStartTime(0);
        report(window, state);
        EXPECT_EQ(manager->currentBubbleStateStartTime(), 0) << static_cast<int>(state);
    }

    // Durations outside 2 to 7 read "one minute or less".
    for (qint64 minutes : {0, 1, 8}) {
        // 0 and 1 lie below the range and 8 is the first value above it, so a duration that is too
        // long also falls back to the shortest text.
        DiagnosticsViewController& other = open(request(QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("CHAT"),
                                                        QStringLiteral("iPad Pro"), minutes));
        report(other, S::diagnosticsStarted);
        EXPECT_EQ(other.findChild<QLabel*>(QStringLiteral("testSuiteStatusLabel"))->text(), environment.texts->oneMinuteOrLess());
    }
}

// Counts resends against the configured maximum. With limit 1, the first decline leaves the button
// enabled, one click brings the count to 1, and the next failure shows the button disabled. With
// limit 0 the loop is skipped and the button is disabled at the first failure.
TEST_F(DiagnosticsWindowTest, ResendStopsAtTheConfiguredLimit) {
    struct Case {
        const char* name;
        std::optional<qint64> limit;  // none: no configuration once the window is open
        int resendsAllowed;
    };
    const Case cases[] = {{"limit 0", 0, 0}, {"limit 1", 1, 1}, {"no configuration: 3", std::nullopt, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is opened with a configuration in every case, as suite 12 has to be supported
        // for a session to start. For the last case it is taken away afterwards, which leaves the
        // limit of 3.
        environment.data->setNativeBridgeConfigurations(configuration(2, c.limit.value_or(3)));
        DiagnosticsViewController& window = open(request(QStringLiteral("1"), QStringLiteral("12")));
        if (!c.limit)
            environment.data->setNativeBridgeConfigurations(std::nullopt);
        for (int resend = 0; resend < c.resendsAllowed; ++resend) {
            report(window, S::inviteDeclined);
            // Checked first because click() does nothing on a disabled button, and the failure
            // would then show up further down as a wrong count.
            ASSERT_TRUE(View::of(window).resendEnabled);
            window.findChild<QPushButton*>(QStringLiteral("resendNotificationButton"))->click();
            show();
            // Resend starts over: bubbles pending, no buttons.
            const View view = View::of(window);
            EXPECT_EQ(view.looks, QStringList(4, QStringLiteral("pending")));
            EXPECT_TRUE(view.buttons.isEmpty());
        }
        // Ends with a timeout where the loop used a decline, so both ways to reach the resend
        // button are covered.
        report(window, S::inviteTimedOut);
        const View view = View::of(window);
        EXPECT_FALSE(view.resendEnabled);
        // At the limit the button stays in place and is just disabled.
        EXPECT_TRUE(view.buttons.contains(QStringLiteral("resendNotificationButton")));
        EXPECT_EQ(window.resendNotificationCount(), c.resendsAllowed);
        environment.data->setNativeBridgeConfigurations(configuration());
    }
    EXPECT_TRUE(environment.log.contains(QStringLiteral("!!! Reached Maximum Resend !!")));
}

TEST_F(DiagnosticsWindowTest, WithoutAProductIdTheWindowShowsTheFailureNotAnEndlessSpinner) {
    // Has to come before open, because the window starts sending as it opens.
    environment.data->setTesseraId(std::nullopt);
    DiagnosticsViewController& window = open(request(QStringLiteral("1"), QStringLiteral("12")));
    // No state is reported in this test: the window reaches the failure by itself. The second
    // drain runs work that the one in open may have queued.
    show();
    const View view = View::of(window);
    EXPECT_EQ(view.status, environment.texts->notificationFailed());
    EXPECT_FALSE(view.progress);
    EXPECT_EQ(view.buttons, QStringList{QStringLiteral("closeWindowButton")});
}

TEST_F(DiagnosticsWindowTest, AClosedWindowShowsNoFurtherState) {
    DiagnosticsViewController& window = open(request(QStringLiteral("1"), QStringLiteral("12")));
    report(window, S::notificationSuccess);
    // Called directly, so the controller stays in windows and its widgets can still be read after
    // the close.
    window.windowWillClose();
    report(window, S::inviteAccepted);
    // Index 1 is the invitation's indicator, which would read succeeded if the late update had
    // been taken in.
    EXPECT_EQ(View::of(window).looks.at(1), QStringLiteral("pending"));
}

// Follows the show-results button through the bridge: the click has to produce one reply with the
// values of the request, and then the bridge has to forget the window.
TEST_F(DiagnosticsWindowTest, ShowDiagnosticsSendsTheResultReplyAndClosesTheWindow) {
    class Trigger : public NativeBridgeTriggerDelegate {
    public:
        void didReceivedResponseWithDictionary(const QVariantMap& reply) override { replies.append(reply); }
        QList<QVariantMap> replies;
    };
    NativeBridge::Dependencies dependencies;
    // Reports success at once, so after the first drain the bridge is ready and the request below
    // opens its window and does not wait in the queue.
    dependencies.fetchConfig = [](const QString&, std::function<void(bool)> completion) { completion(true); };
    const auto bridge = NativeBridge::create(std::move(dependencies));
    const auto trigger = std::make_shared<Trigger>();
    bridge->setTriggerDelegate(trigger);
    bridge->fetchConfig(QStringLiteral("12345"));
    show();
    bridge->launchDiagnosticsUI(request(QStringLiteral("7"), QStringLiteral("12")));
    show();
    // The second drain is needed because work run by the first may queue more, such as the checks
    // of a request just released.
    show();
    DiagnosticsViewController* window = bridge->diagnosticsViewController(QStringLiteral("7"), QStringLiteral("12"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWindow()->size(), QSize(1000, 600));
    // This window belongs to the bridge and is not in windows, so the pointer must not be used
    // after the click has closed it.
    report(*window, S::diagnosticsCompleted);
    window->findChild<QPushButton*>(QStringLiteral("showDiagnosticsButton"))->click();
    show();
    ASSERT_EQ(trigger->replies.size(), 1);
    const QVariantMap reply = trigger->replies.front();
    EXPECT_EQ(reply.size(), 9);
    // The type is checked on its own because toLongLong would also convert an int or a text of
    // digits.
    EXPECT_EQ(reply.value(QStringLiteral("MESSAGE_ID")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reply.value(QStringLiteral("MESSAGE_ID")).toLongLong(), 4004);
    EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")).toLongLong(), 0);
    EXPECT_EQ(reply.value(QStringLiteral("TAB_ID")), QVariant(QStringLiteral("7")));
    EXPECT_EQ(reply.value(QStringLiteral("SUITE_ID")), QVariant(QStringLiteral("12")));
    // Q-77 is the value that request() puts into each request, so the reply carries it through
    // from the launch.
    EXPECT_EQ(reply.value(QStringLiteral("DIAGNOSTICS_SESSION_ID")), QVariant(QStringLiteral("Q-77")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
}
