// The shared-settings session engine with a fake session view and progress
// screen: the connection it makes, the environment code arriving late or
// missing, a customer's settings end to end (start completion, device update,
// host message, event), a decline, the automated retry, a connection
// failure, the invitation timeout in virtual time, the pushed event of the
// device found, the stop's terminate decision, and the host's close requests.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/sharedsettings/data/SSTLintelChannel.h"
#include "app/sharedsettings/data/TSProgressBaseViewModel.h"
#include "app/sharedsettings/engine/SharedSettingsProgressViewController.h"
#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/views/DeviceInviteSummary.h"
#include "platform/NotificationCenter.h"

#include <type_traits>

namespace {

using namespace shareflow_testing;
using namespace std::chrono_literals;
using tessera::SharedSettingsProgressViewModel;

class FakeSessionView : public tessera::SharedSettingsSessionView {
public:
    struct Connection {
        QString account;
        platform::screensharing::ScreenSharingConnectionOptions options;
    };
    void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> value) override { delegate = value; }
    void connectToURL(const QString& account, const platform::screensharing::ScreenSharingConnectionOptions& options) override {
        connections.push_back({account, options});
    }
    void closeSession() override { ++closes; }
    void setViewerApp(int app) override { viewerApp = app; }
    void setFillsWindow(bool fills) override { fillsWindow = fills; }
    void setHidden(bool value) override { hidden = value; }
    std::optional<QRect> windowFrame() const override { return frame; }

    std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate;
    std::vector<Connection> connections;
    int closes = 0;
    int viewerApp = 0;
    bool fillsWindow = false;
    bool hidden = false;
    std::optional<QRect> frame = QRect(100, 200, 800, 600);
};

class FakeProgressScreen : public tessera::SharedSettingsProgressController {
public:
    std::shared_ptr<tessera::SharedSettingsSessionView> sessionView() override { return view; }
    void updateDeviceCountUI() override { ++countRedraws; }
    void showSessionError(const platform::Error& error) override { errors.push_back(error); }
    void setScreensharingResponseReceived(bool received) override { responseReceived = received; }
    void sessionInit() override { ++sessionInits; }
    void customerDeviceInfo(const QVariantMap& info) override { deviceInfos.push_back(info); }

    std::shared_ptr<FakeSessionView> view = std::make_shared<FakeSessionView>();
    int countRedraws = 0;
    std::vector<platform::Error> errors;
    bool responseReceived = false;
    int sessionInits = 0;
    std::vector<QVariantMap> deviceInfos;
};

class EngineTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        // After the fixture's fresh notification centre: the engine listens there.
        engine = SharedSettingsProgressViewModel::create(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(1, host);
        tessera::TSMainViewController::sharedController()->setIsStandalone(false);
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(true);
        session()->setInfo({{"tesseraId", "4242"}, {"advisorZuid", "Z-1"}, {"fromId", "pat@corvana.example"},
                            {"advisorBusinessUnit", "KTRS"}});
        writeTable("Info", QVariantMap{{"ApiVersion", "3.1"}});
        customer = prepareRequest({{"CUSTOMER_CORVANA_ID", "kim@example.com"}, {"iOSSession", "YES"}, {"INTERACTION_ID", "I-9"},
                                   {"SS_ORIGIN", "QUILLET"}, {"CASEID", "C-9"}, {"lsid", "L-9"}});
        setAdvisorFields([](tessera::AdvisorInfoFields& fields) { fields.sstID = QStringLiteral("S-1"); });
        tessera::SessionInfo info;
        info.sessionDetails = tessera::SessionDetails{QStringLiteral("S-1"), QStringLiteral("tok-1"), QStringLiteral("SS-1"),
                                                      QStringLiteral("SST"), QStringLiteral("L-9")};
        customer->setSessionInitiationDetails(info);
        engine->setSessionRequest(request);
    }
    void TearDown() override {
        engine.reset();
        tessera::TSConfigurationManager::resetForTesting();
        ShareFlowTest::TearDown();
    }
    void configure(QVariantMap values = {}) {
        const QVariantMap defaults{{"TS_ENVIRONMENT_CODE", "1"}, {"SS_SESSION_TIMEOUT", "600"}};
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        QVariantList entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.value().isValid())
                entries.append(QVariantMap{{"name", it.key()}, {"value", it.value()}});
        tessera::TSConfigurationManager::validateConfiguration();
        webService->replyTo(1052, QVariantMap{{"responseCode", platform::number(qint64(0))}, {"returnParams", QVariantMap{{"clientConfigs", entries}}}});
        mainQueue->runUntilIdle();
    }
    void startEngine() {
        engine->createSession(screen);
        mainQueue->runUntilIdle();
    }
    void message(const QVariantMap& body, const QString& sender = QStringLiteral("token:DEV-1/abc")) {
        engine->ixsServiceMessageReceived(body, {sender});
        mainQueue->runUntilIdle();
    }
    std::vector<QVariantMap> hostMessages() const {
        std::vector<QVariantMap> messages;
        for (const QVariant& sent : host->sent())
            messages.push_back(sent.toMap());
        return messages;
    }
    std::vector<QVariantMap> updates() const {
        std::vector<QVariantMap> inputs;
        for (const QVariantMap& request : webService->requestsOf(5011))
            inputs.push_back(request.value("inputParams").toMap());
        return inputs;
    }

    std::shared_ptr<channels_testing::RecordingChannel> host = std::make_shared<channels_testing::RecordingChannel>();
    std::shared_ptr<FakeProgressScreen> screen = std::make_shared<FakeProgressScreen>();
    std::shared_ptr<SharedSettingsProgressViewModel> engine;
    std::shared_ptr<tessera::TSBaseShareSessionModel> customer;
};

// The engine is a progress view model, which is a share-flow view model
// with nothing of its own.
static_assert(std::is_base_of_v<tessera::TSProgressBaseViewModel, SharedSettingsProgressViewModel>);
static_assert(std::is_base_of_v<tessera::TSBaseViewModel, tessera::TSProgressBaseViewModel>);
static_assert(sizeof(tessera::TSProgressBaseViewModel) == sizeof(tessera::TSBaseViewModel));

TEST_F(EngineTest, TheConnectionItMakes) {
    EXPECT_TRUE(engine->ignoreRetryIXS());
    EXPECT_EQ(engine->terminationStatusCodeForTWS(), -1);
    configure({{"IXS_CACHE_LOAD_INTERVAL", "10"}});
    startEngine();
    ASSERT_EQ(screen->view->connections.size(), 1);
    const auto& connection = screen->view->connections.front();
    EXPECT_EQ(connection.account, "kim@example.com");
    EXPECT_EQ(connection.options.corvanaIDInviteMethod(), 2);
    EXPECT_TRUE(connection.options.connectingToIOSdevice());
    const QVariantMap hints = connection.options.hints().value("com.corvana.private.helmsway").toMap();
    EXPECT_EQ(hints, (QVariantMap{{"sessionToken", "tok-1"}, {"isprod", "1"}, {"resourcepath", "/ValidateSSToken"},
                                  {"timeout", platform::number(qint64(60))}, {"isQSM", false}, {"shareType", "SST"}, {"corvanaName", "RQ"}}));
    EXPECT_EQ(screen->view->viewerApp, 5);
    EXPECT_TRUE(screen->view->hidden);
    EXPECT_TRUE(screen->view->fillsWindow);
    EXPECT_FALSE(screen->view->delegate.expired());
    const QVariantMap info = engine->privateUserInfo();
    EXPECT_EQ(info.value("defaultScreenSize"), "{{100, 200}, {1020, 615}}");
    EXPECT_EQ(info.value("CustomerDeviceModel"), "greyiPhonesIcon");
    EXPECT_EQ(info.value("TSShouldScaleSCreen"), true);
    EXPECT_TRUE(engine->hasSessionRequestTimer());
    EXPECT_TRUE(engine->hasReconnectTimer());
    EXPECT_EQ(screen->countRedraws, 1);
}

TEST_F(EngineTest, TheEnvironmentCodeArrivingLateWaitsForTheConfiguration) {
    startEngine();
    EXPECT_TRUE(screen->view->connections.empty());
    configure({{"IXS_CACHE_LOAD_INTERVAL", QVariant()}});
    EXPECT_EQ(screen->view->connections.size(), 1);
    EXPECT_FALSE(engine->hasReconnectTimer());  // no interval, no timer
}

TEST_F(EngineTest, AConfigurationWithoutTheEnvironmentCodeConnectsNothing) {
    configure({{"TS_ENVIRONMENT_CODE", QVariant()}});
    startEngine();
    EXPECT_TRUE(screen->view->connections.empty());
}

TEST_F(EngineTest, ACustomersSettingsEndToEnd) {
    configure();
    startEngine();
    message({{"status", "InviteDisplayed"}});
    message({{"status", "InviteAccepted"}});
    message({{"status", "Settings"}, {"Wifi", true}, {"ShortUserName", "kim"}, {"ComputerName", "Kim's Mac"}, {"SerialNumber", "SN1"},
             {"ComputerModel", "Mac14,2"}, {"OSVersion", "14.1"}});
    EXPECT_TRUE(screen->responseReceived);
    EXPECT_TRUE(screen->errors.empty());
    const auto progress = customer->progressViewDetailsModel();
    EXPECT_EQ(progress->customerSessionStatus(), "Settings");
    EXPECT_EQ(progress->userSettings().value("Wifi"), true);
    EXPECT_EQ(progress->sessionUserInfo().value("deviceState").toMap(),
              (QVariantMap{{"InviteDisplayed", platform::number(qint64(1))}, {"InviteAccepted", platform::number(qint64(1))}}));
    EXPECT_EQ(customer->customerSessionInfo().value("IsResultReceived"), true);
    EXPECT_FALSE(engine->hasSessionRequestTimer());
    EXPECT_FALSE(engine->hasReconnectTimer());

    ASSERT_EQ(updates().size(), 1);
    const QVariantMap update = updates().front();
    EXPECT_EQ(update.value("sessionStatus"), "5");
    EXPECT_EQ(update.value("source"), "Bastion");
    EXPECT_EQ(update.value("sstSessionId"), "SS-1");
    EXPECT_EQ(update.value("deviceInfo").toMap(), (QVariantMap{{"userName", "kim"}, {"machineName", "Kim's Mac"}, {"serialNumber", "SN1"},
                                                               {"machineModelId", "Mac14,2"}, {"osVersion", "14.1"}}));
    webService->replyTo(5011, QVariantMap{{"responseCode", platform::number(qint64(0))},
                                          {"returnParams", QVariantMap{{"productMarketName", "MacBook Air"}}}});
    ASSERT_EQ(screen->deviceInfos.size(), 1);
    EXPECT_EQ(screen->deviceInfos.front().value("ProductName"), "MacBook Air");

    // The host hears once; the event is recorded.
    message({{"status", "Settings"}, {"Wifi", false}});
    int statuses = 0;
    for (const QVariantMap& sent : hostMessages())
        statuses += sent.value("EVENT_TYPE") == "SESSION_STATUS";
    EXPECT_EQ(statuses, 1);
    EXPECT_EQ(hostMessages().front().value("EVENT_PARAM").toMap().value("SESSION_KEY"), "S-1");
    bool recorded = false;
    for (const QVariantMap& event : webService->requestsOf(5006))
        recorded = recorded || event.value("inputParams").toMap().value("eventId").toLongLong() == 7033;
    EXPECT_TRUE(recorded);
}

TEST_F(EngineTest, ADeclineSendsOneUpdateAndReachesTheScreen) {
    configure();
    startEngine();
    message({{"status", "UserDeclined"}});
    ASSERT_EQ(updates().size(), 1);
    EXPECT_EQ(updates().front().value("sessionStatus"), "4");
    EXPECT_EQ(updates().front().value("statusReason"), "IXSCode=2, IXSReason=RemoteDeclined");
    mainQueue->runUntilIdle();
    ASSERT_EQ(screen->errors.size(), 1);
    EXPECT_EQ(screen->errors.front().domain(), "UserDeclined");
    EXPECT_TRUE(screen->view->hidden);
    EXPECT_EQ(engine->privateUserInfo().value("SessionInviteDeclineCount").toLongLong(), 1);
    EXPECT_FALSE(engine->hasStartupBlock());
    // Later ends report nothing more.
    engine->ixsSessionDidEnd({{"REASON", "RemoteEnded"}});
    mainQueue->runUntilIdle();
    EXPECT_EQ(screen->errors.size(), 1);
}

TEST_F(EngineTest, TheAutomatedRetryChecksTheTokenFirst) {
    configure({{"IXS_AUTOMATED_RETRY", "YES"}});
    startEngine();
    engine->setIgnoreRetryIXS(false);
    engine->ixsSessionDidEnd({{"REASON", "RemoteEnded"}, {"sessionEndedReason", 7}});
    ASSERT_EQ(webService->requestsOf(1055).size(), 1);
    EXPECT_EQ(webService->requestsOf(1055).front().value("inputParams").toMap().value("ssToken"), "tok-1");
    EXPECT_TRUE(engine->retryIXS());
    webService->replyTo(1055, QVariantMap{{"responseCode", platform::number(qint64(0))}, {"returnParams", QVariantMap{{"isSSTokenValidated", true}}}});
    mainQueue->runUntilIdle();
    ASSERT_EQ(screen->errors.size(), 1);
    EXPECT_EQ(screen->errors.front().domain(), "IXSSessionEndedReasonNoReason");  // "RemoteEnded" names no close reason
    // A second end in the same session goes to the end handling at once.
    engine->ixsSessionDidEnd({{"REASON", "RemoteEnded"}});
    EXPECT_EQ(webService->requestsOf(1055).size(), 1);
}

TEST_F(EngineTest, AConnectionFailureReportsOnceAndTheTimeoutEndsTheInvitation) {
    configure();
    startEngine();
    engine->connectDidFail(8);
    ASSERT_EQ(screen->errors.size(), 1);
    EXPECT_EQ(screen->errors.front().domain(), "SSConnectFailure");
    EXPECT_EQ(screen->errors.front().code(), 1);
    EXPECT_EQ(screen->errors.front().userInfo().value(platform::Error::LocalizedDescriptionKey),
              "This session has ended due to SSH connection failed error.");
    EXPECT_EQ(screen->view->closes, 1);
    engine->authenticationDidFail(3);
    EXPECT_EQ(screen->errors.size(), 1);
    EXPECT_EQ(engine->terminationStatusCodeForTWS(), 2);

    // A restart: the invitation times out after the configured 600 s.
    engine->start({}, [this](const platform::OptionalError& error) {
        if (error)
            screen->errors.push_back(*error);
    });
    mainQueue->runUntilIdle();
    mainQueue->advance(599s);
    EXPECT_TRUE(engine->hasSessionRequestTimer());
    mainQueue->advance(1s);
    EXPECT_FALSE(engine->hasSessionRequestTimer());
    ASSERT_FALSE(updates().empty());
    EXPECT_EQ(updates().back().value("statusReason"), "IXSCode=0, IXSReason=SessionTimeout");
    EXPECT_EQ(updates().back().value("sessionStatus"), "2");
}

TEST_F(EngineTest, TheInvitationTimeoutFollowsTheConfiguration) {
    struct Case {
        const char* name;
        QVariant value;  // invalid: the loaded configuration holds no value
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"configured", "600", 600},
        {"signed", "+30", 30},
        {"not a number", "soon", 900},
        {"not in the loaded configuration", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->errors.clear();
        tessera::TSConfigurationManager::resetForTesting();
        configure({{"SS_SESSION_TIMEOUT", c.value}});
        startEngine();
        if (!c.seconds) {
            EXPECT_FALSE(engine->hasSessionRequestTimer()) << "no time-out is armed";
            mainQueue->advance(3600s);
            EXPECT_TRUE(screen->errors.empty());
            continue;
        }
        ASSERT_TRUE(engine->hasSessionRequestTimer());
        mainQueue->advance(std::chrono::seconds(*c.seconds - 1));
        EXPECT_TRUE(engine->hasSessionRequestTimer());
        mainQueue->advance(1s);
        EXPECT_FALSE(engine->hasSessionRequestTimer());
    }
}

TEST_F(EngineTest, ThePushedEventOfTheDeviceFound) {
    configure();
    startEngine();
    customer->progressViewDetailsModel()->setValidatedDeviceCount("3");
    const auto push = [](QVariantMap event) {
        platform::NotificationCenter::defaultCenter().post(tessera::SSTLintelChannel::sharedSettingsNotificationFromTWS, nullptr, event);
    };
    push({{"ssType", "sst"}, {"eventId", 2000}, {"sessionId", "SS-2"}, {"count", 9}});
    push({{"ssType", "SST"}, {"eventId", "2000"}, {"sessionId", "SS-1"}, {"count", 9}});
    mainQueue->runUntilIdle();
    EXPECT_NE(customer->progressViewDetailsModel()->deviceFoundFlag(), "YES");
    push({{"ssType", "sst"}, {"eventId", 2000}, {"sessionId", "SS-1"}, {"deviceCount", 4}, {"count", 2}});
    EXPECT_EQ(customer->progressViewDetailsModel()->deviceFoundFlag(), "YES");  // at once, before the counts
    mainQueue->runUntilIdle();
    EXPECT_EQ(customer->progressViewDetailsModel()->deviceCount(), "4");
    EXPECT_EQ(customer->progressViewDetailsModel()->validatedDeviceCount(), "3");  // never lowered
}

TEST_F(EngineTest, AStopTerminatesUnlessReconnecting) {
    configure();
    startEngine();
    customer->progressViewDetailsModel()->setSessionUserInfoValue("reconnectScenario", "YES");
    engine->stopWithError(std::nullopt, nullptr);
    EXPECT_TRUE(webService->requestsOf(5010).empty());
    EXPECT_EQ(customer->progressViewDetailsModel()->sessionUserInfo().value("reconnectScenario"), "NO");
    EXPECT_EQ(screen->view->closes, 1);

    engine->stopWithError(std::nullopt, nullptr);
    ASSERT_EQ(webService->requestsOf(5010).size(), 1);
    const QVariantMap terminate = webService->requestsOf(5010).front().value("inputParams").toMap();
    EXPECT_EQ(engine->terminationStatusMessageForTWS(), "Normal Termination");
    EXPECT_FALSE(terminate.isEmpty());
}

TEST_F(EngineTest, TheHostsCloseRequestsAreEachAnsweredAndTheEndIsSentOnce) {
    configure();
    startEngine();
    message({{"status", "Settings"}});
    customer->setCustomerSessionInfoValue("TSRequestSessionMoment",
                                          QDateTime::currentDateTime().addSecs(-150).toString("yyyy-MM-dd HH:mm:ss"));
    std::vector<QVariantMap> answers;
    for (int request = 0; request < 2; ++request)
        engine->handleCloseRequestFromQuillet([&answers](const std::optional<QVariantMap>& answer) { answers.push_back(answer.value_or(QVariantMap())); });
    ASSERT_EQ(answers.size(), 2);
    for (const QVariantMap& answer : answers)
        EXPECT_EQ(answer, (QVariantMap{{"responseCode", platform::number(qint64(0))}}));
    std::vector<QVariantMap> ended;
    for (const QVariantMap& sent : hostMessages())
        if (sent.value("EVENT_TYPE") == "SS_ENDED")
            ended.push_back(sent);
    ASSERT_EQ(ended.size(), 1);
    const double duration = ended.front().value("EVENT_PARAM").toList().value(0).toMap().value("SESSION_DURATION").toDouble();
    EXPECT_GE(duration, 150.0);
    EXPECT_LE(duration, 152.0);
    EXPECT_TRUE(engine->isCloseRequestCameFromQuillet());

    // An engine without a session has nothing to close: the host hears so at once.
    const auto bare = tessera::SharedSettingsProgressViewModel::create(
        tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
    answers.clear();
    bare->handleCloseRequestFromQuillet([&answers](const std::optional<QVariantMap>& answer) { answers.push_back(answer.value_or(QVariantMap())); });
    ASSERT_EQ(answers.size(), 1u) << "a close request without a session was never answered";
    EXPECT_EQ(answers.front(), (QVariantMap{{"responseCode", platform::number(qint64(0))}}));
}

TEST_F(EngineTest, BadMessagesAreDroppedAndTheSessionGoesOn) {
    configure();
    startEngine();
    message({{"status", "InviteDisplayed"}}, QStringLiteral("mailto:kim@example.com"));
    message({{"status", "InviteDisplayed"}}, QStringLiteral("token:/x"));
    message({{"status", 7}});
    const std::optional<QVariantList> events = engine->messageEvents();
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 1);  // only the message with a device
    message({{"status", "Settings"}});
    EXPECT_TRUE(screen->responseReceived);
    EXPECT_TRUE(screen->errors.empty());
}

// --- the progress screen ----------------------------------------------------------------

class FakeProgressView : public tessera::SharedSettingsProgressView {
public:
    std::shared_ptr<tessera::SharedSettingsSessionView> makeSessionView() override {
        views.push_back(std::make_shared<FakeSessionView>());
        return views.back();
    }
    void setStepState(int step, const QString& state) override { steps[step] = state; }
    QString stepState(int step) const override { return steps.value(step); }
    void setStepLabelDone(int step, bool done) override { labelsDone[step] = done; }
    void setText(const QString& element, const QString& text) override { texts[element] = text; }
    QString text(const QString& element) const override { return texts.value(element); }
    void setShown(const QString& element, bool shown) override { hidden[element] = !shown; }
    bool isShown(const QString& element) const override { return !hidden.value(element, false); }
    void setEnabled(const QString& element, bool enabled) override { disabled[element] = !enabled; }
    bool isEnabled(const QString& element) const override { return !disabled.value(element, false); }
    void setButton(const QString& element, const QString& title, int tag) override {
        texts[element] = title;
        tags[element] = tag;
    }
    int buttonTag(const QString& element) const override { return tags.value(element); }
    void setDefaultButton(const QString& element) override { defaultButton = element; }
    void setAnimating(bool value) override { animating = value; }
    void setAccessibilityLabel(const QString& element, const QString& label) override { accessibility[element] = label; }
    void announce(const QString& text) override { announcements.append(text); }
    bool hasWindow() const override { return true; }
    void setWindowSize(int width, int height) override { windowSize = QSize(width, height); }
    void closeWindow() override { ++closes; }

    std::vector<std::shared_ptr<FakeSessionView>> views;
    QMap<int, QString> steps;
    QMap<int, bool> labelsDone;
    QMap<QString, QString> texts;
    QMap<QString, bool> hidden;
    QMap<QString, bool> disabled;
    QMap<QString, int> tags;
    QMap<QString, QString> accessibility;
    QString defaultButton;
    bool animating = false;
    QStringList announcements;
    QSize windowSize;
    int closes = 0;
};

class FakeWindowDelegate : public tessera::SharedSettingsProgressDelegate {
public:
    void sessionStatusSucceed(const QVariantMap& settings) override { succeeded.push_back(settings); }
    void sessionInit() override { ++inits; }
    void customerDeviceInfo(const QVariantMap&) override {}
    std::vector<QVariantMap> succeeded;
    int inits = 0;
};

class ProgressScreenTest : public EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        auto owned = std::make_unique<FakeProgressView>();
        view = owned.get();
        screen = tessera::SharedSettingsProgressViewController::create(
            std::move(owned), tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController()));
        screen->sharedSettingsProgressViewModel()->setSessionRequest(request);
        screen->setDelegate(delegate);
        configure();
    }
    void TearDown() override {
        screen.reset();
        EngineTest::TearDown();
    }
    std::shared_ptr<tessera::ProgressViewModel> progress() const { return customer->progressViewDetailsModel(); }

    FakeProgressView* view = nullptr;
    std::shared_ptr<tessera::SharedSettingsProgressViewController> screen;
    std::shared_ptr<FakeWindowDelegate> delegate = std::make_shared<FakeWindowDelegate>();
};

TEST_F(ProgressScreenTest, TheStepsFollowTheSession) {
    screen->viewDidLoad();
    mainQueue->runUntilIdle();
    ASSERT_EQ(view->views.size(), 1);
    EXPECT_EQ(view->views.front()->connections.size(), 1);  // the engine took the view and connected
    EXPECT_EQ(view->stepState(1), "Success");
    EXPECT_EQ(view->stepState(2), "");
    EXPECT_FALSE(view->isShown("errorOptionsView"));

    // An empty count is no count for step 2.
    progress()->setDeviceCount("");
    screen->updateDeviceCountUI();
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->stepState(2), "");
    progress()->setDeviceCount("3");
    screen->updateDeviceCountUI();
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->stepState(2), "Success");
    EXPECT_TRUE(view->text("lblDeviceSessionInfoMessage").startsWith(tessera::deviceCountMessage(3, true)));

    progress()->setValidatedDeviceCount("2");
    progress()->setDeviceFoundFlag("YES");
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->stepState(3), "Success");
    progress()->setTcAccepted("YES");
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->stepState(4), "Success");

    // A status that is no success draws step 5 failed and hands nothing on.
    progress()->setUserSettings({{"Wifi", true}});
    progress()->setCustomerSessionStatus("Declined");
    mainQueue->runUntilIdle();
    mainQueue->advance(1s);
    EXPECT_EQ(view->stepState(5), "Failure");
    EXPECT_TRUE(delegate->succeeded.empty());
    progress()->setCustomerSessionStatus("Settings");
    mainQueue->runUntilIdle();
    EXPECT_TRUE(delegate->succeeded.empty());  // a second later
    mainQueue->advance(1s);
    ASSERT_EQ(delegate->succeeded.size(), 1);
    EXPECT_EQ(delegate->succeeded.front().value("Wifi"), true);
    EXPECT_EQ(view->stepState(5), "Success");
}

TEST_F(ProgressScreenTest, TheErrorAreaByError) {
    screen->viewDidLoad();
    mainQueue->runUntilIdle();
    screen->presentSessionError(platform::Error("UserDeclined", 1, QStringLiteral("The customer declined.")));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(view->isShown("errorOptionsView"));
    EXPECT_EQ(view->windowSize, QSize(1020, 615));
    EXPECT_EQ(view->stepState(4), "Failure");
    EXPECT_EQ(view->text("errorRetryButton"), tessera::localizedText("LOC_TSTryAgain"));
    EXPECT_EQ(view->buttonTag("errorEndSessionButton"), 1001);
    EXPECT_EQ(view->defaultButton, "errorRetryButton");

    // A remote disconnect recovers with Reconnect from the same place; the
    // spam block refuses recovery.
    screen->presentSessionError(platform::Error("RemoteUserDisconnected", 2, QStringLiteral("Gone.")));
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->text("errorRetryButton"), tessera::localizedText("LOC_TSReConnect"));
    EXPECT_EQ(view->buttonTag("errorRetryButton"), 0);
    EXPECT_EQ(view->text("errorEndSessionButton"), tessera::localizedText("LOC_EndSession"));
    EXPECT_EQ(view->buttonTag("errorEndSessionButton"), 1001);
    progress()->setSessionUserInfoValue("SessionSpamBlock", 1);
    progress()->setSessionUserInfoValue("sessionEndedReason", "42");
    screen->presentSessionError(platform::Error("RemoteUserDisconnected", 2, QStringLiteral("Gone.")));
    mainQueue->runUntilIdle();
    EXPECT_FALSE(view->isEnabled("errorRetryButton"));
    EXPECT_TRUE(view->isEnabled("errorEndSessionButton"));
    EXPECT_TRUE(view->text("errorMessageLabel").endsWith(" (Code 42)"));

    screen->handleRetryEndSession("errorEndSessionButton");
    mainQueue->runUntilIdle();
    EXPECT_EQ(view->closes, 1);
}

TEST_F(ProgressScreenTest, AReconnectWhoseAnswerCannotBeReadShowsTheErrorArea) {
    screen->viewDidLoad();
    mainQueue->runUntilIdle();
    screen->presentSessionError(platform::Error("UserDidNotAnswer", 1, QStringLiteral("No answer.")));
    mainQueue->runUntilIdle();
    screen->handleRetryEndSession("errorRetryButton");
    EXPECT_EQ(view->views.front()->closes, 1);
    EXPECT_EQ(progress()->sessionUserInfo().value("reconnectScenario"), "YES");
    ASSERT_EQ(webService->requestsOf(5004).size(), 1);
    webService->replyTo(5004, QVariant(QStringLiteral("not a reply")));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(view->isShown("errorOptionsView"));
    EXPECT_EQ(view->views.size(), 1);  // no new attempt
}

TEST(ProgressStepAccessibility, LabelsByStepAndState) {
    tessera::StepAccessibilityTexts texts;
    texts.deviceCount = 3;
    texts.validatedDeviceCount = 2;
    const auto labels = tessera::stepAccessibilityLabels(4, tessera::PergolaState::Failure, texts);
    ASSERT_EQ(labels.size(), 5);
    EXPECT_EQ(labels[0], tessera::localizedText("LOC_Step1Completed").replace("%d", "1"));
    EXPECT_NE(labels[2], labels[0]);
    const auto done = tessera::stepAccessibilityLabels(6, tessera::PergolaState::Successful, texts);
    for (const QString& label : done)
        EXPECT_FALSE(label.isEmpty());
    EXPECT_EQ(tessera::stepAccessibilityLabels(1, tessera::PergolaState::Inactive, texts)[0],
              tessera::localizedText("LOC_Step1Current").replace("%d", "1"));
}

} // namespace
