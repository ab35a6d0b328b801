// The screen-sharing request and its sessions, the recovery of a failed
// session, and the inbound operation manager's start of the agent link with
// its one reload of the agent.
#include "OperationTestSupport.h"

#include "app/channels/TSDistributedServerChannel.h"
#include "app/channels/operations/TSInterfaceImp.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/TSValidation.h"
#include "app/foundation/LocalizedText.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/session/UserAgentLoader.h"
#include "testing/QtMessages.h"

#include <QFile>

#include <cerrno>
#include <thread>

namespace operations_testing {
namespace {

using tessera::ScreenSharingSession;
using tessera::TSScreenSharingRequest;

// A session that records how it was started and stopped; its stop answers
// the handler with the error the test sets.
class RecordingSession : public ScreenSharingSession {
public:
    using ScreenSharingSession::ScreenSharingSession;
    void startWithOptions(const QVariantMap& options, Handler) override { starts.push_back(options); }
    void stopWithError(const platform::OptionalError&, Handler handler) override {
        ++stops;
        if (handler)
            handler(QVariant(), stopError);
    }
    std::vector<QVariantMap> starts;
    int stops = 0;
    platform::OptionalError stopError;
};

class RequestModelTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        previousFactory = ScreenSharingSession::setFactory(
            [](const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& info) {
                return std::make_shared<RecordingSession>(ScreenSharingSession::Kind::ScreenSharing, request, info);
            });
    }
    void TearDown() override {
        ScreenSharingSession::setFactory(previousFactory);
        OperationTest::TearDown();
    }
    static RecordingSession& recording(const std::shared_ptr<ScreenSharingSession>& session) {
        return static_cast<RecordingSession&>(*session);
    }
    ScreenSharingSession::Factory previousFactory;
};

TEST_F(RequestModelTest, ARequestTakesItsFieldsFromTheInfoAndMakesUpACaseOnlyForKTRS) {
    const auto request = TSScreenSharingRequest::requestWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                                                 {QStringLiteral("origin"), QStringLiteral("QUILLET")},
                                                                 {QStringLiteral("customerCorvanaId"), QStringLiteral("c@example.com")},
                                                                 {QStringLiteral("customerName"), QStringLiteral("Ada")},
                                                                 {QStringLiteral("caseId"), QStringLiteral("9")}});
    EXPECT_EQ(request->LSID(), QStringLiteral("LS-1"));
    EXPECT_EQ(request->origin(), QStringLiteral("QUILLET"));
    EXPECT_EQ(request->primaryCustomerCorvanaID(), QStringLiteral("c@example.com"));
    EXPECT_EQ(request->customerName(), QStringLiteral("Ada"));
    EXPECT_EQ(request->caseID(), QStringLiteral("9"));
    EXPECT_TRUE(request->interactionID().isNull());
    EXPECT_FALSE(request->sessions());

    const auto bare = TSScreenSharingRequest::requestWithInfo({});
    EXPECT_TRUE(bare->LSID().isNull());
    EXPECT_TRUE(bare->caseID().isNull());

    for (const QVariant& caseId : {QVariant(), QVariant(QString(""))}) {
        QVariantMap info{{QStringLiteral("businessUnit"), QStringLiteral("KTRS")}};
        if (caseId.isValid())
            info.insert(QStringLiteral("caseId"), caseId);
        bool numeric = false;
        const qint64 madeUp = TSScreenSharingRequest::requestWithInfo(info)->caseID().toLongLong(&numeric);
        EXPECT_TRUE(numeric);
        EXPECT_GE(madeUp, 0);
        EXPECT_LT(madeUp, TSScreenSharingRequest::RandomCaseIdBound);
        EXPECT_FALSE(TSScreenSharingRequest::requestWithInfo(info)->userInfo().contains(QStringLiteral("caseId")) && !caseId.isValid());
    }
    EXPECT_EQ(TSScreenSharingRequest::requestWithInfo({{QStringLiteral("businessUnit"), QStringLiteral("KTRS")},
                                                       {QStringLiteral("caseId"), QStringLiteral("77")}})->caseID(),
              QStringLiteral("77"));
}

TEST(SessionInfo, IsOneDictionaryObservedKeyByKey) {
    const auto session = std::make_shared<ScreenSharingSession>(ScreenSharingSession::Kind::ScreenSharing, nullptr,
                                                                QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("S-1")}});
    QStringList told;
    const auto token = session->info().addObserver(
        QStringLiteral("EntireScreen"), [&](const QString& key, const QVariant& oldValue, const QVariant& newValue) {
            told << QStringLiteral("%1 %2>%3").arg(key, oldValue.toString(), newValue.toString());
        });
    session->setUserInfoValue(QStringLiteral("EntireScreen"), true);
    session->setUserInfoValue(QStringLiteral("sessionPaused"), true);  // another key: not told
    EXPECT_EQ(session->userInfo().value(QStringLiteral("sessionId")), QStringLiteral("S-1"));
    EXPECT_TRUE(session->info().value(QStringLiteral("sessionPaused")).toBool());
    // A new dictionary in its place tells the observers of every key it changes.
    session->setPrivateUserInfo({{QStringLiteral("sessionId"), QStringLiteral("S-2")}});
    session->removeUserInfoValue(QStringLiteral("sessionId"));
    EXPECT_EQ(told, (QStringList{QStringLiteral("EntireScreen >true"), QStringLiteral("EntireScreen true>")}));
    EXPECT_TRUE(session->userInfo().isEmpty());
    session->info().removeObserver(token);
}

TEST_F(RequestModelTest, SessionsAreAddedUpToTheLimitAndRemovedOrFinishedByTheirRequest) {
    const auto request = TSScreenSharingRequest::requestWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}});
    for (int index = 0; index < MaxSessions; ++index)
        EXPECT_TRUE(request->addSessionWithInfo({{QStringLiteral("sessionId"), number(index)}}));
    EXPECT_FALSE(request->canAddSessions());
    EXPECT_FALSE(request->addSessionWithInfo({}));
    auto sessions = *request->sessions();
    ASSERT_EQ(sessions.size(), static_cast<std::size_t>(MaxSessions));
    EXPECT_EQ(sessions[0]->parentRequest(), request);

    // A session of another request is ignored, its handler not called.
    const auto other = TSScreenSharingRequest::requestWithInfo({});
    const auto stranger = other->addSessionWithInfo({});
    int handlerCalls = 0;
    request->removeSession(stranger, [&](const QVariant&, const platform::OptionalError&) { ++handlerCalls; });
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(recording(stranger).stops, 0);

    request->removeSession(sessions[1], [&](const QVariant&, const platform::OptionalError&) { ++handlerCalls; });
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(recording(sessions[1]).stops, 1);
    EXPECT_EQ(request->sessions()->size(), 2u);
    EXPECT_TRUE(request->canAddSessions());

    request->finishWithHandler([&](const QVariant&, const platform::OptionalError&) { ++handlerCalls; });
    EXPECT_EQ(handlerCalls, 1) << "finishing calls no handler";
    EXPECT_EQ(recording(sessions[0]).stops, 1);
    EXPECT_EQ(recording(sessions[2]).stops, 1);
    EXPECT_TRUE(request->sessions()->empty());
    EXPECT_TRUE(request->addSessionWithInfo({})) << "an emptied request takes sessions again";
}

TEST_F(RequestModelTest, WithoutTheSessionLimitNoSessionCanBeAddedAndConcurrentAddsStayWithinIt) {
    QFile::remove(platform::Bundle::main().resourcePath() + QStringLiteral("/SystemSetting.plist"));
    EXPECT_FALSE(TSScreenSharingRequest::requestWithInfo({})->addSessionWithInfo({}));

    writeBundle({{QStringLiteral("TSSMaxSessionCount"), number(MaxSessions)}});
    const auto request = TSScreenSharingRequest::requestWithInfo({});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([request] {
            for (int i = 0; i < 5; ++i)
                request->addSessionWithInfo({});
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(request->sessions()->size(), static_cast<std::size_t>(MaxSessions));
}

TEST_F(RequestModelTest, TheTerminateAllRequestGoesToTheWebServiceAsItIs) {
    signIn({{QStringLiteral("tesseraId"), number(4242)}});
    const auto request = TSScreenSharingRequest::requestWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}});
    const QVariantMap expected{{QStringLiteral("api"), number(1111)},
                               {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                                                           {QStringLiteral("reasonCode"), number(0)},
                                                                           {QStringLiteral("reason"), QString("")},
                                                                           {QStringLiteral("tesseraId"), QStringLiteral("4242")}}}};
    EXPECT_EQ(request->jSONForTerminateAllSessionForTWS(), expected);
    std::vector<std::pair<QVariant, platform::OptionalError>> answers;
    request->updateTWSWithTerminateAllSession([&](const QVariant& reply, const platform::OptionalError& error) {
        answers.emplace_back(reply, error);
    });
    EXPECT_EQ(webService->requestsOf(1111), std::vector{expected});
    webService->fail(platform::Error(QStringLiteral("NSURLErrorDomain"), 750));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second->code(), 750);
}

TEST_F(RequestModelTest, TheRecoveryOptionsRestartOrRemoveTheSession) {
    const auto request = TSScreenSharingRequest::requestWithInfo({});
    auto session = request->addSessionWithInfo({});
    tessera::TSSessionRecoveryAttempter attempter(session);
    const platform::Error failure(QStringLiteral("ScreenSharing"), 3);
    EXPECT_EQ(tessera::TSSessionRecoveryAttempter::recoveryOptions().size(), 3);

    EXPECT_FALSE(attempter.attemptRecoveryFromError(failure, 2));
    EXPECT_TRUE(recording(session).starts.empty());
    EXPECT_TRUE(attempter.attemptRecoveryFromError(failure, 0));
    const QVariantMap restart{{QStringLiteral("TSSessionRestart"), true}};
    EXPECT_EQ(recording(session).starts, std::vector<QVariantMap>{restart});

    // The sheet form reports what the stop said.
    std::vector<std::pair<bool, QVariant>> reports;
    const auto report = [&](bool recovered, const QVariant& context) { reports.emplace_back(recovered, context); };
    recording(session).stopError = platform::Error(QStringLiteral("ScreenSharing"), 9);
    attempter.attemptRecoveryFromError(failure, 1, report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
    EXPECT_EQ(reports[0].second.value<platform::Error>().code(), 9);
    EXPECT_TRUE(request->sessions()->empty());

    const auto second = request->addSessionWithInfo({});
    attempter.setSession(second);
    attempter.attemptRecoveryFromError(failure, 1, report);
    attempter.attemptRecoveryFromError(failure, 2, report);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[1].first);
    EXPECT_FALSE(reports[2].first);

    // A session that has gone away: requests go nowhere, options still count.
    session.reset();
    tessera::TSSessionRecoveryAttempter orphan(std::make_shared<RecordingSession>(ScreenSharingSession::Kind::Other, nullptr, QVariantMap()));
    EXPECT_TRUE(orphan.attemptRecoveryFromError(failure, 0));
    EXPECT_TRUE(orphan.attemptRecoveryFromError(failure, 1));
}

// --- the inbound operation manager ---------------------------------------------------------

// The user's service manager as the loader of the agent: it writes down each
// agent it is asked for and answers as scripted.
class RecordingAgentLoader : public platform::UserAgentLoader {
public:
    platform::Expected<platform::UserAgentRoute> load(const platform::UserAgent& agent) override {
        loads.push_back(agent);
        return answer;
    }
    std::vector<platform::UserAgent> loads;
    platform::Expected<platform::UserAgentRoute> answer = platform::UserAgentRoute::ServiceManager;
};

class InboundManagerTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        TSCommunicationChannel::setChannelForTesting(3, diagnostics);
        platform::UserAgentLoader::setShared(loader);
    }
    void TearDown() override {
        platform::UserAgentLoader::setShared(nullptr);
        tessera::TSDistributedServerChannel::setDefaultInterfaceImp(nullptr);
        OperationTest::TearDown();
    }
    static platform::Error agentMissing() {
        return platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 500, QStringLiteral("LaunchAgent connection is nil"));
    }

    std::shared_ptr<CountingChannel> diagnostics = std::make_shared<CountingChannel>();
    std::shared_ptr<RecordingAgentLoader> loader = std::make_shared<RecordingAgentLoader>();
};

TEST_F(InboundManagerTest, TheFirstUseOpensTheLinksAndAStartErrorOtherThan500OnlyLogs) {
    agent->scriptStarts({platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 501)});
    const auto manager = tessera::TSInboundOperationManager::defaultManager();
    EXPECT_EQ(tessera::TSInboundOperationManager::defaultManager(), manager);
    EXPECT_EQ(agent->startCount(), 1);
    EXPECT_EQ(diagnostics->starts.load(), 1);
    const auto vended = tessera::TSDistributedServerChannel::setDefaultInterfaceImp(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<tessera::TSInterfaceImp>(vended)) << "the link vends the application's object";
    backgroundQueue->advance(std::chrono::seconds(10));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(loader->loads.empty());
    EXPECT_EQ(agent->startCount(), 1);
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(InboundManagerTest, TheStartOfTheAgentLinkWritesItsErrorAndNothingWithoutOne) {
    testing_support::QtMessageRecorder systemLog;
    struct Case {
        platform::OptionalError start;
        QStringList lines;
    };
    const std::vector<Case> cases{
        {std::nullopt, {}},
        {platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 501, QStringLiteral("No such port")),
         {QStringLiteral("error: ")
          + platform::description(platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 501,
                                                  QStringLiteral("No such port")))}},
    };
    for (const Case& c : cases) {
        tessera::TSInboundOperationManager::resetForTesting();
        agent->scriptStarts({c.start});
        systemLog.taken();
        tessera::TSInboundOperationManager::defaultManager();
        EXPECT_EQ(systemLog.taken().filter(QStringLiteral("error: ")), c.lines);
    }
}

// The agent that is loaded is the installed one, whose version the
// application checks; the load waits for no main-thread work.
TEST_F(InboundManagerTest, AMissingAgentIsReloadedAndRetriedOnce) {
    const QString installed = tessera::TSValidation::agentBundlePath();
    ASSERT_TRUE(QDir().mkpath(installed + QStringLiteral("/Contents/MacOS")));
    ASSERT_TRUE(platform::writePropertyListFile(installed + QStringLiteral("/Contents/Info.plist"),
                                                QVariantMap{{QStringLiteral("CFBundleExecutable"), QStringLiteral("TesseraAgent")}},
                                                platform::PlistFormat::Xml));
    agent->scriptStarts({agentMissing(), std::nullopt});
    tessera::TSInboundOperationManager::defaultManager();
    EXPECT_TRUE(loader->loads.empty()) << "the load is not the main thread's";
    backgroundQueue->advance(std::chrono::milliseconds(0));
    ASSERT_EQ(loader->loads.size(), 1u);
    EXPECT_EQ(loader->loads[0].unitName, QStringLiteral("com.corvana.Tessera.app.TesseraAgent.service"));
    EXPECT_EQ(loader->loads[0].executablePath, installed + QStringLiteral("/Contents/MacOS/TesseraAgent"));
    backgroundQueue->advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(agent->startCount(), 1);
    backgroundQueue->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(agent->startCount(), 2);
    mainQueue->runUntilIdle();
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_TRUE(windows->quits.empty());
}

TEST_F(InboundManagerTest, AnAgentStillMissingOrAReloadThatCannotRunEndsTheApplicationAfterTheAlert) {
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    agent->scriptStarts({agentMissing(), agentMissing()});
    tessera::TSInboundOperationManager::defaultManager();
    backgroundQueue->advance(std::chrono::seconds(5));
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    const platform::Alert alert = alerts->shown()[0].alert;
    EXPECT_EQ(alert.buttonTitles, (QStringList{tessera::localizedText(QStringLiteral("LOC_TSClose")),
                                               tessera::localizedText(QStringLiteral("LOC_TSDownload"))}));
    EXPECT_EQ(alert.alertStyle, platform::AlertStyle::Critical);
    EXPECT_EQ(application->downloadPagesOpened, 1);
    EXPECT_EQ(windows->quits, std::vector<bool>{false});

    // In the second production environment, with an agent that cannot start.
    tessera::TSInboundOperationManager::resetForTesting();
    loader->answer = platform::Error(QStringLiteral("NSPOSIXErrorDomain"), ENOENT);
    tessera::TSMainViewController::sharedController()->appDelegate()->setEnableBrisaneEnv(true);
    alerts->clear();
    agent->scriptStarts({agentMissing()});
    tessera::TSInboundOperationManager::defaultManager();
    backgroundQueue->advance(std::chrono::seconds(10));
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].alert.buttonTitles, QStringList{tessera::localizedText(QStringLiteral("LOC_TSClose"))});
    EXPECT_EQ(alerts->shown()[0].alert.informativeText, tessera::localizedText(QStringLiteral("LOC_ContactAdministratorMessage")));
    EXPECT_EQ(agent->startCount(), 3) << "no retry after a reload that could not run";
    EXPECT_EQ(loggedMessages().filter(QStringLiteral("TaskLaunchError=")).size(), 1);
}

TEST_F(InboundManagerTest, ALostWebServiceSessionQuitsUnlessAVoiceCustomerIsStillConnected) {
    const platform::Error lost(QStringLiteral("NSURLErrorDomain"), 500);
    tessera::TSInboundOperationManager::handleLostSession(platform::Error(QStringLiteral("NSURLErrorDomain"), 499));
    EXPECT_TRUE(windows->quits.empty());
    tessera::TSInboundOperationManager::handleLostSession(lost);
    EXPECT_EQ(windows->quits, std::vector<bool>{false}) << "no advisor window: quit at once";

    const auto chat = TSScreenSharingRequest::requestWithInfo({{QStringLiteral("communicationMode"), QStringLiteral("CHAT")}});
    openWindow(chat);
    tessera::TSInboundOperationManager::handleLostSession(lost);
    mainQueue->runUntilIdle();
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_EQ(windows->quits.size(), 1u);

    openWindow(TSScreenSharingRequest::requestWithInfo({{QStringLiteral("communicationMode"), QStringLiteral("VOICE")}}));
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    tessera::TSInboundOperationManager::handleLostSession(lost);
    tessera::TSInboundOperationManager::handleLostSession(lost);
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(alerts->shown()[0].alert.alertStyle, platform::AlertStyle::Informational);
    EXPECT_EQ(windows->quits.size(), 2u) << "the advisor kept the voice session once, and quit the second time";
}

TEST_F(InboundManagerTest, RepliesToTheHostMustBeDictionaries) {
    std::vector<platform::OptionalError> answers;
    const auto handler = [&](const platform::OptionalError& error) { answers.push_back(error); };
    tessera::TSInboundOperationManager::sendDataToQuillet(QVariantList{1}, handler);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->domain(), QStringLiteral("com.corvana.Tessera"));
    EXPECT_EQ(answers[0]->code(), 10000);
    EXPECT_EQ(answers[0]->userInfo().value(QStringLiteral("message")), QStringLiteral("Input Data Format mistmatch, should be NSDictionary"));
    EXPECT_TRUE(agent->sent().empty());

    tessera::TSInboundOperationManager::sendDataToQuillet(QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1)}}, handler);
    EXPECT_EQ(agent->sent().size(), 1u);
    EXPECT_EQ(answers.size(), 1u) << "the link reports nothing for host messages";
}

} // namespace
} // namespace operations_testing
