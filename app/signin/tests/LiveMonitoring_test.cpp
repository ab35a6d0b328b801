// Supervisor live monitoring against the stand-in web service, the scripted
// identity service, a scripted alert presenter and a fake session starter:
// the launch URL's token, the alerts of the road (codes, texts, buttons and
// which ones quit), the START request, the 30 s state poll and its stop, the
// end of monitoring, and the wait for sign-in and automatic registration.

#include "SignInTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/signin/TSLiveMonitoringAutoRegistrationWindowController.h"
#include "app/signin/TSLiveMonitoringOperationStarter.h"
#include "app/signin/TSLiveMonitoringSessionStarter.h"
#include "app/signin/TSURLSchemaHandler.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <latch>
#include <thread>

namespace tessera {
namespace {

using namespace signin_testing;
using namespace std::chrono_literals;
using platform::Error;

const QString Supervisor = QStringLiteral("supervisor@corvana.example");
const QString AdvisorAccount = QStringLiteral("advisor@corvana.example");

class FakeSession : public TSLiveMonitoringSession {
public:
    explicit FakeSession(QVariantMap info) : info_(std::move(info)) {}
    QVariantMap userInfo() const override { return info_; }
    void stopWithError(const Error& error) override {
        std::lock_guard lock(mutex_);
        stops_.push_back(error);
    }
    std::vector<Error> stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    QVariantMap info_;
    mutable std::mutex mutex_;
    std::vector<Error> stops_;
};

class FakeRequest : public TSLiveMonitoringRequest {
public:
    explicit FakeRequest(std::shared_ptr<FakeSession> session) : session_(std::move(session)) {}
    std::shared_ptr<TSLiveMonitoringSession> session() const override { return session_; }
    std::shared_ptr<FakeSession> session_;
};

// The start operation and the windows: records the START request, answers
// with the scripted reply (or holds it), and opens one advisor window per
// request.
class FakeStarter : public TSLiveMonitoringSessionStarter {
public:
    bool closeConflictingRequestWindows() override { return closes; }
    void startOperation(const QVariantMap& request, StartCompletion completion) override {
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            if (hold) {
                held = std::move(completion);
                return;
            }
        }
        completion(reply, error);
    }
    std::shared_ptr<TSLiveMonitoringRequest> openRequest(const QVariantMap& sessionInfo) override {
        auto request = std::make_shared<FakeRequest>(std::make_shared<FakeSession>(sessionInfo));
        opened.push_back(request);
        window = std::make_shared<TSBaseAdvisorWindowController>();
        TSMainViewController::sharedController()->addAdvisorWindowController(window);
        return request;
    }

    std::vector<QVariantMap> started() {
        std::lock_guard lock(mutex);
        return requests;
    }

    bool closes = true;
    bool hold = false;
    QVariant reply;
    platform::OptionalError error;
    std::mutex mutex;
    std::vector<QVariantMap> requests;
    StartCompletion held;
    std::vector<std::shared_ptr<FakeRequest>> opened;
    std::shared_ptr<TSBaseAdvisorWindowController> window;
};

class RecordingProgressWindow : public TSLiveMonitoringAutoRegistrationWindowController {
public:
    using TSLiveMonitoringAutoRegistrationWindowController::TSLiveMonitoringAutoRegistrationWindowController;
    void showWindow() override { shown = true; }
    void close() override { closed = true; }
    std::atomic<bool> shown{false};
    std::atomic<bool> closed{false};
};

class LiveMonitoringTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        TSLiveMonitoringHandler::setSessionStarter(starter);
        TSLiveMonitoringAutoRegistrationWindowController::setFactory([this](const QString& nib) {
            progressWindow = std::make_shared<RecordingProgressWindow>(nib);
            return progressWindow;
        });
        setLocalizedTextLookupForTesting([](const QString& key) {
            const QStringList formats{"LOC_LMTillerManagerErrorMessage", "LOC_LMAuxStateErrorMessage",
                                      "LOC_LMTesseraAdvisorProvisioningErrorMessage"};
            return formats.contains(key) ? key + QStringLiteral(" %@") : key;
        });
        setAccounts({Supervisor});
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + AdvisorAccount,
                             {"mac-1", "mac-2"});
        signInSupervisor();
    }
    void TearDown() override {
        setLocalizedTextLookupForTesting(nullptr);
        TSLiveMonitoringAutoRegistrationWindowController::setFactory(nullptr);
        SignInTest::TearDown();
    }

    // A signed-in supervisor with the live-monitoring privilege; the identity
    // is not valid, so that quitting does not sign out first.
    void signInSupervisor(const QVariantMap& profile = {}) {
        QVariantMap stored{{"tesseraAccess", "YES"}, {"liveMonitoringAccess", number(1)}, {"autoLogin", number(0)},
                           {"NimbraIds", QVariantList{Supervisor}}};
        for (auto it = profile.cbegin(); it != profile.cend(); ++it)
            stored.insert(it.key(), it.value());
        session()->setInfo({{"tesseraId", number(4242)}, {"tesseraProfile", stored}});
        session()->setIsSessionValid(true);
    }
    static QVariantMap advisorReply(const QVariant& account = AdvisorAccount, const QVariantMap& tiller = {{"advisor_name", "Bo"}, {"advisor_zuid", "Z-9"}}) {
        return {{"responseCode", number(0)},
                {"returnParams", platform::DictionaryBuilder().set("customerCorvanaId", account).set("tillerProfile", tiller).map()}};
    }
    static QVariantMap startReply() {
        return {{"responseCode", number(0)}, {"mergeParams", QVariantMap{{"lsid", "LS-1"}, {"LMAdvisorZUID", "Z-9"}}}};
    }
    static std::shared_ptr<TSLiveMonitoringHandler> handler() { return TSLiveMonitoringHandler::getInstance(); }
    void launch(const QString& url = QStringLiteral("tessera://T-1")) { TSURLSchemaHandler::getInstance()->handleCorvanaEvent(url); }
    // Waits for the next alert; none when it does not come.
    std::optional<platform::Alert> nextAlert() {
        const std::size_t seen = alertsSeen;
        if (!waitUntil([&] { return alerts->shown().size() > seen; }))
            return std::nullopt;
        alertsSeen = seen + 1;
        return alerts->shown().at(seen).alert;
    }
    // Launches and waits until a session is monitored.
    std::shared_ptr<FakeSession> startMonitoring() {
        answerApi(QStringLiteral("1020"), advisorReply());
        starter->reply = startReply();
        launch();
        if (!waitUntil([&] { return !starter->opened.empty(); }))
            return nullptr;
        return starter->opened.back()->session_;
    }
    QStringList telemetry(const QString& id) const { return reporter->events().filter(id + "|TSLiveMonitoringHandler|"); }

    std::shared_ptr<FakeStarter> starter = std::make_shared<FakeStarter>();
    std::shared_ptr<RecordingProgressWindow> progressWindow;
    std::size_t alertsSeen = 0;
};

TEST_F(LiveMonitoringTest, TheLaunchURLsToken) {
    struct Case {
        const char* url;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"tessera://abc", QStringLiteral("abc")},
        {"tessera://a/b?c=d", QStringLiteral("a/b?c=d")},
        {"x://y://z", QStringLiteral("y://z")},
        {"tessera://%41%20b", QStringLiteral("%41%20b")},
        {"tessera://", std::nullopt},
        {"tessera:abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSURLSchemaHandler::tokenFromURL(QString::fromLatin1(c.url)), c.token) << c.url;

    session()->setIsSessionValid(false);  // the token waits for sign-in
    launch(QStringLiteral("tessera:abc"));
    EXPECT_FALSE(handler()->isLiveMonitoringInProgress());
    launch(QStringLiteral("tessera://abc"));
    EXPECT_TRUE(handler()->isLiveMonitoringInProgress());
    EXPECT_EQ(handler()->lmToken(), "abc");
    const QStringList events = reporter->events().filter("|TSURLSchemaHandler|");
    EXPECT_EQ(events, (QStringList{"URL_Launch|TSURLSchemaHandler|Number of URL Launch",
                                   "URL_Launch_Error|TSURLSchemaHandler|Number of URL Launch Error",
                                   "URL_Launch|TSURLSchemaHandler|Number of URL Launch",
                                   "URL_Launch_Success|TSURLSchemaHandler|Number of URL Launch Success"}));
    EXPECT_TRUE(loggedMessages().filter("abc").isEmpty()) << "the token is never logged";
}

TEST_F(LiveMonitoringTest, AlertsOfTheStart) {
    struct Case {
        const char* name;
        QVariantMap profile;     // over the signed-in one
        QVariant nimbraReply;    // invalid: no request expected
        qint64 code;
        QString message;
        QString title;
        QStringList buttons;
        bool quits;
    };
    const QString lmTitle = "LOC_LiveMonitoringFailedTitle";
    const QString closeTitle = "LOC_CloseScreenSharingSessionsTitle";
    const auto refused = [](qint64 profileCode) {
        return QVariantMap{{"tesseraAccess", "NO"}, {"profileErrorKey", QVariant::fromValue(Error("serverResponseErrorDomain", profileCode, "x"))}};
    };
    const auto nimbra = [](qint64 code, bool named) {
        QVariantMap reply{{"responseCode", number(code)}};
        if (named)
            reply.insert("returnParams", QVariantMap{{"tillerProfile", QVariantMap{{"advisor_name", "Bo"}}}});
        return reply;
    };
    const Case cases[] = {
        {"no privilege", {{"liveMonitoringAccess", number(0)}}, QVariant(), 1094, "LOC_LMMonitoringPriviledgeErrorMessage", closeTitle, {"LOC_TSSQuitAppTitle"}, true},
        {"not logged in", refused(1015), QVariant(), 1108, "LOC_TSNimbraNotLoggedInMessage1", lmTitle, {"LOC_TSSQuitAppTitle"}, true},
        {"not mapped", refused(1077), QVariant(), 1109, "LOC_NimbraNotMappedMessage", lmTitle, {"LOC_TSSQuitAppTitle"}, true},
        {"no permission", refused(1008), QVariant(), 1110, "LOC_TSStandaloneModeTesseraPermissionMessage", lmTitle, {"LOC_TSSQuitAppTitle"}, true},
        {"other refusal", refused(5), QVariant(), 1107, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSQuitAppTitle"}, false},
        {"refusal without reason", {{"tesseraAccess", "NO"}}, QVariant(), 1107, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSQuitAppTitle"}, false},
        {"1094", {}, nimbra(1094, true), 1094, "LOC_LMMonitoringPriviledgeErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, true},
        {"1095 named", {}, nimbra(1095, true), 1095, "LOC_LMTillerManagerErrorMessage Bo", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"1095 unnamed", {}, nimbra(1095, false), 1095, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"1096 named", {}, nimbra(1096, true), 1096, "LOC_LMAuxStateErrorMessage Bo", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"1096 unnamed", {}, nimbra(1096, false), 1096, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"1097", {}, nimbra(1097, true), 1097, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"1106", {}, nimbra(1106, true), 1106, "LOC_LMSessionExpiredErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"another code", {}, nimbra(77, true), 77, "LOC_LMGenericErrorMessage", lmTitle, {"LOC_TSSOKTitle"}, false},
        {"no advisor account, unnamed", {}, advisorReply("", {}), 1107, "LOC_LMTesseraAdvisorNoNameProvisioningErrorMessage", closeTitle, {"LOC_TSSOKTitle"}, false},
        {"no advisor account, named", {}, advisorReply(QVariant(), {{"advisor_name", "Bo"}}), 1107, "LOC_LMTesseraAdvisorProvisioningErrorMessage Bo", closeTitle, {"LOC_TSSOKTitle"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSLiveMonitoringHandler::resetForTesting();
        startTheApplicationAgain();
        terminations = 0;
        signInSupervisor(c.profile);
        const std::size_t asked = requestsFor(QStringLiteral("1020")).size();
        const QStringList failuresBefore = telemetry("SupervisorLiveMonitoring_Error");
        if (c.nimbraReply.isValid())
            answerApi(QStringLiteral("1020"), c.nimbraReply.toMap());
        launch();
        const auto alert = nextAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->informativeText, c.message);
        EXPECT_EQ(alert->messageText, c.title);
        EXPECT_EQ(alert->buttonTitles, c.buttons);
        EXPECT_EQ(alert->alertStyle, platform::AlertStyle::Critical);
        EXPECT_EQ(requestsFor(QStringLiteral("1020")).size(), asked + (c.nimbraReply.isValid() ? 1 : 0));
        if (c.quits) {
            EXPECT_TRUE(quitsAfterThePause()) << "the first button was pressed";
        } else {
            EXPECT_EQ(terminations, 0);
        }
        EXPECT_FALSE(handler()->isLiveMonitoringInProgress()) << "a new launch is accepted";
        EXPECT_EQ(telemetry("SupervisorLiveMonitoring_Error").size(), failuresBefore.size() + 1);
        ASSERT_TRUE(waitUntil([&] { return userEvents(3108).contains(c.message); }));
    }
    const auto request = requestsFor(QStringLiteral("1020")).front().body;
    EXPECT_EQ(request, (QVariantMap{{"api", number(1020)}, {"inputParams", QVariantMap{{"tesseraId", number(4242)}, {"lmToken", "T-1"}}}}));
    EXPECT_TRUE(loggedMessages().filter("T-1").isEmpty());
}

TEST_F(LiveMonitoringTest, ALaunchWhileMonitoringIsRefused) {
    starter->hold = true;
    answerApi(QStringLiteral("1020"), advisorReply());
    launch(QStringLiteral("tessera://FIRST"));
    ASSERT_TRUE(waitUntil([&] { return starter->started().size() == 1; }));
    launch(QStringLiteral("tessera://SECOND"));
    const auto alert = nextAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText, "LOC_CloseScreenSharingSessionMessage");
    EXPECT_EQ(alert->messageText, "LOC_CloseScreenSharingSessionsTitle");
    EXPECT_EQ(alert->buttonTitles, QStringList{"LOC_TSSOKTitle"});
    EXPECT_EQ(handler()->lmToken(), "FIRST");
    EXPECT_TRUE(handler()->isLiveMonitoringInProgress());
    EXPECT_EQ(telemetry("SupervisorLiveMonitoring_Error").size(), 2);
    EXPECT_EQ(telemetry("SupervisorLiveMonitoring_Total").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return userEvents(3108).size() == 2; }));
    QStringList events = userEvents(3108);
    events.sort();  // two requests: their order on the wire is open
    EXPECT_EQ(events, (QStringList{"LM session in progress", "LOC_CloseScreenSharingSessionMessage"}));
    EXPECT_EQ(terminations, 0);
}

TEST_F(LiveMonitoringTest, TheStartRequestAndTheMonitoredSession) {
    answerApi(QStringLiteral("1020"), advisorReply(QStringLiteral(" Advisor@Corvana.EXAMPLE\n")));
    starter->reply = startReply();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !starter->opened.empty(); }));
    ASSERT_EQ(starter->started().size(), 1u);
    EXPECT_EQ(starter->started().front(), (QVariantMap{{"type", "EMAIL"},
                                                       {"CUSTOMER_CORVANA_ID", AdvisorAccount},
                                                       {"LMAdvisorName", "Bo"},
                                                       {"LMAdvisorZUID", "Z-9"},
                                                       {"CASEID", "1111"},
                                                       {"SWITCH_MODE", "NORMAL"},
                                                       {"INTERACTION_ID", "DEAD"},
                                                       {"PLACE_STATION_ID", "NA"},
                                                       {"COMMUNICATION_TYPE", "VOICE"},
                                                       {"primarySession", "YES"},
                                                       {"SS_ORIGIN", "STANDALONE"},
                                                       {"sessionType", "LM"},
                                                       {"iOSSession", "NO"},
                                                       {"lmToken", "T-1"},
                                                       {"deviceCount", "2"}}));
    EXPECT_EQ(starter->opened.front()->session_->userInfo(), (QVariantMap{{"lsid", "LS-1"},
                                                                          {"LMAdvisorZUID", "Z-9"},
                                                                          {"LMAdvisorName", "Bo"},
                                                                          {"iOSSession", "NO"},
                                                                          {"LiveMonitoringSession", true}}));
    EXPECT_EQ(handler()->session(), starter->opened.front()->session_);
    EXPECT_TRUE(handler()->isAuxStatePollRunning());
    EXPECT_TRUE(handler()->isLiveMonitoringInProgress());
    EXPECT_EQ(telemetry("SupervisorLiveMonitoring_Success").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return userEvents(3107) == QStringList{"Success Session"}; }));
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_TRUE(loggedMessages().filter("T-1").isEmpty());
}

TEST_F(LiveMonitoringTest, FailuresOfTheSessionCreation) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        QStringList buttons;
        QString title = QStringLiteral("LOC_CloseScreenSharingSessionsTitle");
    };
    const QStringList retryQuit{"LOC_TSSRetryAppTitle", "LOC_TSSQuitAppTitle"};
    const Case cases[] = {
        {"accounts not in the profile", [this] { setAccounts({QStringLiteral("other@corvana.example")}); }, "LOC_LMGenericErrorMessage", retryQuit},
        {"no account signed in", [this] { setAccounts({}); }, "LOC_NimbraNotLoggedAlertMessage", {"LOC_TSSOKTitle"}},
        {"advisor account of blanks", [this] { answerApi(QStringLiteral("1020"), advisorReply(" \t\n")); }, "LOC_LMGenericErrorMessage", retryQuit},
        {"advisor account of the wrong form", [this] { answerApi(QStringLiteral("1020"), advisorReply("not-an-address")); },
         "LOC_LMGenericErrorMessage", retryQuit},
        {"identity: invalid", [this] {
             identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                                      {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
         }, "LOC_LMGenericErrorMessage", {"LOC_TSSQuitAppTitle"}},
        {"identity: unknown", [this] {
             identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                                      {platform::IdentityIDStatusUnknown, platform::IdentityIDStatusUnknown});
         }, "LOC_LMGenericErrorMessage", retryQuit},
        {"the start operation fails", [this] { starter->error = Error("TWSResponse", 5, "Empty Data"); }, "LOC_LMGenericErrorMessage", retryQuit},
        {"the web service refuses the start", [this] { starter->reply = QVariantMap{{"responseCode", number(9)}, {"responseMessage", "Busy"}}; },
         "Busy", {"LOC_TSSOKTitle"}, "LOC_LiveMonitoringFailedTitle"},
        {"conflicting windows", [this] { starter->closes = false; }, "LOC_CloseExistingCustomerScreenSharingSessionMessage", {"LOC_TSSOKTitle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSLiveMonitoringHandler::resetForTesting();
        setAccounts({Supervisor});
        identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName, {});
        answerApi(QStringLiteral("1020"), advisorReply());
        starter->reply = startReply();
        starter->error.reset();
        starter->closes = true;
        starter->opened.clear();
        c.arrange();
        launch();
        const auto alert = nextAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->informativeText, c.message);
        EXPECT_EQ(alert->messageText, c.title);
        EXPECT_EQ(alert->buttonTitles, c.buttons);
        EXPECT_TRUE(starter->opened.empty());
        EXPECT_FALSE(handler()->isLiveMonitoringInProgress());
        EXPECT_EQ(terminations, 0) << "none of these buttons quits";
    }
}

TEST_F(LiveMonitoringTest, ThePollStopsTheSessionOnceWhenTheAdvisorLeavesWork) {
    const auto monitored = startMonitoring();
    ASSERT_TRUE(monitored);
    const auto state = [](const QVariant& stateType) {
        QVariantMap first;
        if (stateType.isValid())
            first.insert("stateType", stateType);
        return QVariantMap{{"responseCode", number(0)},
                           {"returnParams", QVariantMap{{"QuilletAuxState", QVariantMap{{"responseBody", QVariantMap{{"advisorStates", QVariantList{first}}}}}}}}};
    };
    const auto tick = [&](const QVariantMap& reply) {
        answerApi(QStringLiteral("1023"), reply);
        const std::size_t polls = requestsFor(QStringLiteral("1023")).size();
        mainQueue->advance(29s);
        EXPECT_EQ(requestsFor(QStringLiteral("1023")).size(), polls);
        mainQueue->advance(1s);
        return waitUntil([&] { return requestsFor(QStringLiteral("1023")).size() == polls + 1; });
    };
    const QVariantMap ignored[] = {
        state("work"),
        {{"responseCode", number(1)}},
        {{"responseCode", number(0)}, {"returnParams", QVariantMap()}},
        {{"responseCode", number(0)}, {"returnParams", QVariantMap{{"QuilletAuxState", QVariantMap{{"responseBody", QVariantMap{{"advisorStates", QVariantList()}}}}}}}},
    };
    for (const QVariantMap& reply : ignored) {
        ASSERT_TRUE(tick(reply));
        ASSERT_TRUE(waitUntil([&] { return loggedMessages().filter("validateAuxState response=").size() == 1; }));
        EXPECT_TRUE(monitored->stops().empty());
    }
    EXPECT_EQ(requestsFor(QStringLiteral("1023")).front().body,
              (QVariantMap{{"api", number(1023)}, {"inputParams", QVariantMap{{"zuids", QVariantList{"Z-9"}}}}}));

    ASSERT_TRUE(tick(state(QVariant())));  // no state type counts as not at work
    ASSERT_TRUE(waitUntil([&] { return monitored->stops().size() == 1; }));
    const Error stop = monitored->stops().front();
    EXPECT_EQ(stop.domain(), "com.corvana.Tessera.app");
    EXPECT_EQ(stop.code(), 1096);
    EXPECT_EQ(stop.userInfo().value("Message"), "LOC_LMProductiveAuxStateErrorMessage");
    EXPECT_EQ(stop.userInfo().value("Title"), "LOC_LiveMonitoringFailedTitle");
    EXPECT_EQ(stop.userInfo().value("Button"), QVariantList{"LOC_TSSOKTitle"});
    EXPECT_EQ(stop.userInfo().value("AlertType"), number(2));
    EXPECT_FALSE(handler()->isAuxStatePollRunning());
    EXPECT_TRUE(alerts->shown().empty()) << "the session's view shows it";

    // The server's event after the poll's finding stops nothing more.
    handler()->stopSession();
    mainQueue->advance(60s);
    auto flushed = std::make_shared<testing_support::Event>();
    platform::Queue::main()->async([flushed] { flushed->set(); });
    ASSERT_TRUE(waitUntil([&] { return flushed->isSet(); }));
    EXPECT_EQ(monitored->stops().size(), 1u);
    EXPECT_EQ(requestsFor(QStringLiteral("1023")).size(), 5u);
}

TEST_F(LiveMonitoringTest, MonitoringEndsTwoSecondsAfterTheLastWindowCloses) {
    const auto monitored = startMonitoring();
    ASSERT_TRUE(monitored);
    TSMainViewController::sharedController()->removeAdvisorWindowController(starter->window);
    EXPECT_FALSE(handler()->isAuxStatePollRunning());
    mainQueue->advance(1999ms);
    launch(QStringLiteral("tessera://EARLY"));
    const auto refused = nextAlert();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->informativeText, "LOC_CloseScreenSharingSessionMessage");
    mainQueue->advance(1ms);
    EXPECT_FALSE(handler()->isLiveMonitoringInProgress());
    launch(QStringLiteral("tessera://LATER"));
    EXPECT_EQ(handler()->lmToken(), "LATER");
    ASSERT_TRUE(waitUntil([&] { return starter->opened.size() == 2; }));
}

TEST_F(LiveMonitoringTest, TheStartWaitsForSignInAndAutomaticRegistration) {
    struct Case {
        const char* name;
        qint64 autoLogin;
        qint32 stateAtSignIn;
        std::optional<qint32> laterState;
        bool window;
        bool starts;
    };
    const Case cases[] = {
        {"without automatic login", 0, 0, std::nullopt, false, true},
        {"already registered", 1, 2, std::nullopt, false, true},
        {"registration running, then registered", 1, 1, 2, true, true},
        {"registration running, then failed", 1, 1, 3, true, false},
        {"registration failed", 1, 3, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSLiveMonitoringHandler::resetForTesting();
        TSUserSession::resetCurrentSessionForTesting();
        startTheApplicationAgain();
        progressWindow.reset();
        terminations = 0;
        starter->opened.clear();
        answerApi(QStringLiteral("1020"), advisorReply());
        starter->reply = startReply();
        launch();
        EXPECT_TRUE(handler()->isLiveMonitoringInProgress());
        session()->setAutoRegistrationState(c.stateAtSignIn);
        // With automatic login the Mac's login account is the profile's.
        signInSupervisor({{"autoLogin", number(c.autoLogin)}, {"tesseraEmailId", "login@corvana.example"}});
        if (c.window) {
            ASSERT_TRUE(waitUntil([&] { return progressWindow && progressWindow->shown; }));
            EXPECT_EQ(progressWindow->windowNibName(), "TSLiveMonitoringAutoRegistrationWindowController");
            session()->setAutoRegistrationState(*c.laterState);
            platform::NotificationCenter::defaultCenter().post(TSUserSession::AutoRegistrationStatusNotification);
            ASSERT_TRUE(waitUntil([&] { return progressWindow->closed.load(); }));
        }
        if (c.starts) {
            const bool started = waitUntil([&] { return starter->opened.size() == 1; });
            ASSERT_TRUE(started) << joined(loggedMessages());
            continue;
        }
        const auto alert = nextAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->informativeText, "LOC_AutoRegistrationFailureErrorMsg LOC_AutoRegistrationFailureErrorMsg1 LOC_AutoRegistrationFailureErrorMsg2");
        EXPECT_EQ(alert->buttonTitles, QStringList{"LOC_TSSQuitAppTitle"});
        EXPECT_TRUE(quitsAfterThePause()) << "its button quits";
        EXPECT_TRUE(starter->opened.empty());
    }
}

// The wait for the sign-in ends once: a second "session valid" (a store on
// another thread, after the first took the observation) starts nothing more.
TEST_F(LiveMonitoringTest, ASecondSessionValidStoreStartsMonitoringOnce) {
    answerApi(QStringLiteral("1020"), advisorReply());
    starter->reply = startReply();
    launch();
    signInSupervisor({{"autoLogin", number(0)}});
    ASSERT_TRUE(waitUntil([&] { return starter->opened.size() == 1; }));
    ASSERT_TRUE(tav::TAVLogger::flush());
    (void)loggedMessages();
    // Two stores at once: each thread waits for the other before it stores.
    std::latch both(2);
    std::thread other([&] {
        both.arrive_and_wait();
        handler()->sessionValidityDidChange(true);
    });
    both.arrive_and_wait();
    handler()->sessionValidityDidChange(true);
    other.join();
    // A start logs its first line at once.
    ASSERT_TRUE(tav::TAVLogger::flush());
    EXPECT_FALSE(loggedMessages().contains(QStringLiteral("Start live monitoring session")));
    EXPECT_EQ(starter->opened.size(), 1u);
}

// The application's own starter: the start operation of the operation table
// asks the web service (api 1001) and the request model holds the session.
TEST_F(LiveMonitoringTest, TheApplicationsStarterRunsTheStartOperation) {
    copyApplicationTable(QStringLiteral("OperationMapping"));
    copyApplicationTable(QStringLiteral("SystemSetting"));  // the session limit
    TSLiveMonitoringHandler::setSessionStarter(std::make_shared<TSLiveMonitoringOperationStarter>());
    answerApi(QStringLiteral("1020"), advisorReply());
    answerApi(QStringLiteral("1001"), QVariantMap{{"responseCode", number(0)}, {"returnParams", QVariantMap{{"lsid", "LS-7"}}}});
    launch();
    ASSERT_TRUE(waitUntil([&] { return handler()->session() != nullptr; })) << joined(loggedMessages());
    const QVariantMap info = handler()->session()->userInfo();
    EXPECT_EQ(info.value("lsid"), "LS-7");
    EXPECT_EQ(info.value("LMAdvisorZUID"), "Z-9");
    EXPECT_EQ(info.value("LiveMonitoringSession"), true);
    const QVariantMap sent = requestsFor(QStringLiteral("1001")).front().body.value("inputParams").toMap();
    EXPECT_EQ(sent.value("lmToken"), "T-1");
    EXPECT_EQ(sent.value("sessionType"), "LM");
    EXPECT_EQ(sent.value("iOSSession"), "NO");
    EXPECT_EQ(sent.value("deviceCount"), "2");
    EXPECT_EQ(sent.value("customerCorvanaId"), AdvisorAccount);
    EXPECT_TRUE(handler()->isAuxStatePollRunning());
    EXPECT_TRUE(alerts->shown().empty());
}

} // namespace
} // namespace tessera
