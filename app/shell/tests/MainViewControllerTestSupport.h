/*
 * Lets a test drive the main view controller against windows that only write down what they are
 * told to do. The fixture gives the shared controller a maker for each window kind, so a window
 * that the controller opens by itself lands in the fixture's list, while a window opened by the
 * test goes straight into the controller's own list. A fake answers questions from its public
 * fields and appends a word to its log when told to act, and tests compare that log, order
 * included. The base set-up has to run before the makers are given, and the application is
 * composed again after them.
 */
#pragma once

// The main view controller's tests: fake windows of each kind (classic
// advisor, request and console windows) that record what the controller asks
// of them, over real sessions with a recording session view.

#include "app/session/tests/SessionTestSupport.h"
#include "app/shell/TSMainViewController.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/AlertPresenter.h"

#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace shell_testing {

using namespace session_testing;
using tessera::AdvisorWindowKind;
using tessera::TSMainViewController;

// The request session is the base class's own, set through setRequestSession, and no override here
// touches it. The log's words don't name the window, so a test reads each window's log separately
// and can't tell the order of calls between two windows.
class FakeWindow : public tessera::TSBaseAdvisorWindowController {
public:
    explicit FakeWindow(AdvisorWindowKind kind) : kind_(kind) {}
    AdvisorWindowKind windowKind() const override { return kind_; }
    bool isExactlyOfKind() const override { return exact; }
    tessera::WindowMenuFacts menuFacts() const override { return facts; }
    void pauseResumeAction() override { calls.append(QStringLiteral("pauseResume")); }
    void captureScreenShot() override { calls.append(QStringLiteral("screenshot")); }
    void closeCustomerSession() override { calls.append(QStringLiteral("endCustomerSession")); }
    void performClose() override { calls.append(QStringLiteral("performClose")); }
    bool validateDevicesMenuItem(QAction*) override {
        calls.append(QStringLiteral("validateDevices"));
        return devicesItemEnabled;
    }
    // Compares the pointers, so another session object with the same id doesn't count as shown.
    bool showsSession(const std::shared_ptr<tessera::ScreenSharingSession>& session) const override {
        return std::find(shown.begin(), shown.end(), session) != shown.end();
    }
    QVariantMap quilletSessionInfo() const override { return hostSession; }
    QWidget* windowWidget() const override { return window.get(); }
    std::shared_ptr<tessera::ScreenSharingSession> getActiveSession() const override { return activeSession; }
    // Derived from shown, like tabSessions and showsSession, so the three can't disagree: pushing
    // one session turns the fake into a window with sessions.
    bool hasSessions() const override { return !shown.empty(); }
    std::vector<std::shared_ptr<tessera::ScreenSharingSession>> tabSessions() const override { return shown; }
    // Logs which session was meant, for example device:7001. The session must not be null, as its
    // id is read here.
    void updateDeviceReceivedInvitationUI(const std::shared_ptr<tessera::ScreenSharingSession>& session) override {
        calls.append(QStringLiteral("device:") + session->userInfo().value(QStringLiteral("sessionId")).toString());
    }
    bool isTrainingSessionInitiated() const override { return trainingInitiated; }
    void showWindow() override { calls.append(QStringLiteral("show")); }
    void makeKeyAndOrderFront() override { calls.append(QStringLiteral("front")); }
    void orderBack() override { calls.append(QStringLiteral("back")); }
    void close() override { calls.append(QStringLiteral("close")); }
    void startTimerToBringWindowFront() override { calls.append(QStringLiteral("timer")); }
    // Logs the request's lsid, as in create:LS-2, so a test sees which request reached the window.
    // The request must not be null.
    void createSessionForCustomerFromQuillet(const std::shared_ptr<tessera::TSScreenSharingRequest>& request) override {
        calls.append(QStringLiteral("create:") + request->userInfo().value(QStringLiteral("lsid")).toString());
    }
    void createSessionForCustomerFromQuilletWithInfo(const QVariantMap&) override { calls.append(QStringLiteral("createWithInfo")); }
    bool isScreenSharingSessionConnected() const override { return connected; }
    bool isSessionCreatedFromQuillet() const override { return fromHost; }
    void orderOut() override { calls.append(QStringLiteral("out")); }
    // Keeps the completion instead of running it, so the close stays pending until the test calls
    // closeCompletion with an outcome. A second close request replaces the completion of the
    // first.
    void handleCloseRequestFromQuillet(CloseCompletion completion) override {
        calls.append(QStringLiteral("hostClose"));
        closeCompletion = std::move(completion);
    }
    void closeAllTheSessionsBeforeQuittingTheApp() override { calls.append(QStringLiteral("closeSessions")); }
    // A call without parameters and one whose parameters lack sessionType both log "sheet:" with
    // nothing after it.
    void validateCorvanaCustomer(const std::optional<QVariantMap>& parameters) override {
        calls.append(QStringLiteral("sheet:") + (parameters ? parameters->value(QStringLiteral("sessionType")).toString() : QString()));
    }
    QStringList calls;
    bool exact = true;
    tessera::WindowMenuFacts facts;
    bool devicesItemEnabled = true;
    bool trainingInitiated = false;
    bool connected = false;
    bool fromHost = false;
    CloseCompletion closeCompletion;
    std::optional<QString> getMaskCorvanaID() const override { return maskedCustomer; }

    std::vector<std::shared_ptr<tessera::ScreenSharingSession>> shown;
    QVariantMap hostSession;
    // A real widget, because the controller is told of windows by their QWidget pointer. The show,
    // front and close overrides only log, so they don't change its visibility.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::shared_ptr<tessera::ScreenSharingSession> activeSession;
    std::optional<QString> maskedCustomer;

private:
    AdvisorWindowKind kind_;
};

class MainViewControllerTest : public SessionTest {
protected:
    // May run a second time within one test, after the controller was reset, to give the new
    // controller its makers; made, sharedSettings and alerts then keep what they had gathered.
    void SetUp() override {
        SessionTest::SetUp();
        platform::AlertPresenter::setShared(alerts);
        // Each maker captures its kind by value and the fixture by pointer, so a window opened by
        // the controller is both returned to it and kept in made for the test to look at.
        for (const auto kind : {AdvisorWindowKind::Classic, AdvisorWindowKind::Request, AdvisorWindowKind::Console})
            main()->setWindowMaker(kind, [this, kind] {
                auto window = std::make_shared<FakeWindow>(kind);
                made.push_back(window);
                return window;
            });
        // Opens nothing: the arguments are noted, and of the request only whether there was one.
        main()->setSharedSettingsOpener([this](const std::optional<QVariantMap>& request, bool standalone, bool closeFirst) {
            sharedSettings.push_back({request.has_value(), standalone, closeFirst});
        });
        // Again, as the set-up above gave the coordinator the test's delegate:
        // the coordinator keeps the operations' fakes of the join and training
        // coordinators and the shared-settings windows, as it keeps main's.
        composeApplication();
    }
    // Undoes the set-up in reverse order: the recording presenter is withdrawn before the base
    // tears down.
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        SessionTest::TearDown();
    }
    struct SharedSettingsOpening {
        bool withRequest;
        bool standalone;
        bool closeFirst;
    };
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    // Windows that the controller asked the makers for, oldest first. Those from open() are not
    // among them, so an empty list means that no maker was used. A fresh coordinator doesn't clear
    // it.
    std::vector<std::shared_ptr<FakeWindow>> made;
    std::vector<SharedSettingsOpening> sharedSettings;

    // Lists a window directly, past the makers and past the rules by which the controller decides
    // whether to open one. With empty info the window keeps the request session that it was
    // constructed with.
    std::shared_ptr<FakeWindow> open(AdvisorWindowKind kind, const QVariantMap& requestInfo = {}) {
        auto window = std::make_shared<FakeWindow>(kind);
        if (!requestInfo.isEmpty())
            window->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo(requestInfo));
        main()->addAdvisorWindowController(window);
        return window;
    }
    // Asks for the shared controller on each use, so that calls after a reset reach the new one; a
    // pointer kept from before would still be the old one.
    static std::shared_ptr<TSMainViewController> main() { return TSMainViewController::sharedController(); }
    // A fresh coordinator, without the test's windows and delegate, with the
    // libraries composed over it.
    void startAFreshCoordinator() const {
        // The makers were given to the controller dropped here, so a test that needs them
        // afterwards runs SetUp again.
        TSMainViewController::resetSharedControllerForTesting();
        composeApplication();
    }
};

} // namespace shell_testing
