// The join coordinator: its two lists and the join errors in the advisor's
// profile, the join request and the api 1001 request it builds, and joins of
// each session type over a fake web service and a scripted identity service.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/requestflow/ConsoleSAMLSignIn.h"
#include "app/requestflow/TSJoinScreenSharing.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/FakeIdentityMessaging.h"
#include "testing/FoundationComposition.h"
#include "testing/Waiting.h"

#include <thread>

namespace {

using namespace operations_testing;
using tessera::TSJoinScreenSharing;
using testing_support::waitUntil;

const QString Customer = QStringLiteral("jane@example.com");

QVariantMap entry(const QString& type, const QString& interaction, QVariantMap more = {}) {
    more.insert("SS_TYPE", type);
    more.insert("INTERACTION_ID", interaction);
    if (!more.contains("CUSTOMER_CORVANA_ID"))
        more.insert("CUSTOMER_CORVANA_ID", Customer);
    return more;
}

QVariant joinError(const char* profile) {
    return tessera::TSUserSession::currentSession()->info().value(profile).toMap().value("joinSessionErrorKey");
}

// A SAML sign-in that answers as scripted, and counts the launches.
class ScriptedSAMLSignIn : public tessera::ConsoleSAMLSignIn {
public:
    ScriptedSAMLSignIn(QString token, std::atomic<int>* launches) : token_(std::move(token)), launches_(launches) {}
    void authenticateAndLaunch(TokenHandler handler) override {
        platform::Queue::global()->async([handler, token = token_] {
            handler(token, token.isEmpty() ? platform::OptionalError(signInFailedError()) : std::nullopt);
        });
    }
    void launchWithToken(const QString&, std::function<void()> completion) override {
        ++*launches_;
        completion();
    }

private:
    QString token_;
    std::atomic<int>* launches_;
};

class JoinCoordinatorTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        // The foundation asks the coordinator's delegate and the advisor's
        // session, as main composes it.
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(),
                                           tessera::TSUserSession::currentSession());
        // The coordinator asks the test's coordinator how the application runs
        // and opens its windows among the fakes.
        join = std::make_shared<TSJoinScreenSharing>(tessera::TSMainViewController::sharedController(), windows);
        platform::IdentityMessaging::setShared(identity);
        LTAutoLoginController::resetSharedControllerForTesting();
        LTAutoLoginController::setCacheReloaderForTesting([] { return 0; });
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + Customer, {"mac-1", "mac-2"});
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}, {"advisorEmailId", "pat@corvana.example"}, {"advisorZuid", "Z-1"}, {"fromId", "desk"},
                {"advisorBusinessUnit", "KTRS"}});
    }
    void TearDown() override {
        tessera::ConsoleSAMLSignIn::setShared(nullptr);
        LTAutoLoginController::setCacheReloaderForTesting(nullptr);
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        OperationTest::TearDown();
    }
    static void setProfile(const char* profile, const QVariantMap& values) {
        tessera::TSUserSession::currentSession()->setInfoValue(profile, values);
    }
    bool waitForRequests(qint64 api, std::size_t count) const {
        return waitUntil([&] { return webService->requestsOf(api).size() >= count; });
    }
    bool waitForNewWindows(std::size_t count) const {
        return waitUntil([&] {
            std::lock_guard lock(windows->mutex);
            return windows->newWindows.size() >= count;
        });
    }
    // Runs what the main queue holds now.
    static void drainMainQueue() {
        bool drained = false;
        platform::Queue::main()->async([&drained] { drained = true; });
        ASSERT_TRUE(waitUntil([&] { return drained; }));
    }
    void useSAML(const QString& token) {
        setProfile("outpostProfile", {{"isSAMLEnabled", 1}});
        tessera::ConsoleSAMLSignIn::setShared(std::make_shared<ScriptedSAMLSignIn>(token, &launches));
    }

    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
    std::shared_ptr<TSJoinScreenSharing> join;
    std::atomic<int> launches{0};
};

TEST_F(JoinCoordinatorTest, EntriesOfOneTypeReplaceEachOtherAndTakeTheirJoinErrorAlong) {
    setProfile("tesseraProfile", {{"joinSessionErrorKey", QVariant::fromValue(platform::Error("serverResponseErrorDomain", 701))}});
    join->initiateJoinScreenSharingWithInfo(entry("TS", "I-1", {{"lsid", "L-1"}}));
    join->initiateJoinScreenSharingWithInfo(entry("TSIOS", "I-2"));
    EXPECT_TRUE(joinError("tesseraProfile").isValid()) << "storing the first entry of a type clears nothing";
    join->initiateJoinScreenSharingWithInfo(entry("TS", "I-3"));
    EXPECT_FALSE(joinError("tesseraProfile").isValid());
    ASSERT_EQ(join->joinInfoEntries().size(), 2);
    EXPECT_EQ(join->joinInfoEntries()[0].value("INTERACTION_ID"), "I-2");
    EXPECT_EQ(join->joinInfoEntries()[1].value("INTERACTION_ID"), "I-3");

    // The product's join item asks for "TS": a "TSIOS" entry alone does not enable it.
    join->removeJoinScreenSharingWithInteractionId("I-3");
    EXPECT_FALSE(join->isJoinScreenSharingAvailableForSSType("TS"));
    EXPECT_TRUE(join->isJoinScreenSharingAvailableForSSType("TSIOS"));
    EXPECT_FALSE(join->isJoinScreenSharingAvailableForSSType(QString()));
    EXPECT_TRUE(join->isJoinScreenSharingAvailableForInteractionId("I-2"));
    EXPECT_FALSE(join->isJoinScreenSharingAvailableForInteractionId(""));

    // Only the lower-case "lsid" is compared.
    join->initiateJoinScreenSharingWithInfo(entry("RA", "I-4", {{"LSID", "L-4"}}));
    join->initiateJoinScreenSharingWithInfo(entry("SST", "I-5", {{"lsid", "L-5"}}));
    EXPECT_FALSE(join->isLsIdPresentInJoinInfoDictionary("L-4"));
    EXPECT_TRUE(join->isLsIdPresentInJoinInfoDictionary("L-5"));
    EXPECT_FALSE(join->isLsIdPresentInJoinInfoDictionary(""));

    // The identifier update keeps the entry's place.
    join->updateCorvanaIdForInteractionId("new@example.com", "I-4");
    EXPECT_EQ(join->joinInfoEntries()[1].value("CUSTOMER_CORVANA_ID"), "new@example.com");
    join->updateCorvanaIdForInteractionId("x@example.com", "nobody");

    // Several entries of one interaction go together, each with its join error.
    setProfile("outpostProfile", {{"joinSessionErrorKey", QVariant::fromValue(platform::Error("serverResponseErrorDomain", 801))},
                                  {"outpostAccess", "YES"}});
    join->initiateJoinScreenSharingWithInfo(entry("X", "I-4"));
    join->removeJoinScreenSharingWithInteractionId("I-4");
    EXPECT_FALSE(joinError("outpostProfile").isValid());
    EXPECT_EQ(tessera::TSUserSession::currentSession()->info().value("outpostProfile").toMap().value("outpostAccess"), "YES");
    ASSERT_EQ(join->joinInfoEntries().size(), 2);

    // Pending host requests: duplicates allowed, all of an interaction removed.
    join->updatePendingInteractionIdDictForPushNotificationFlow({});
    join->updatePendingInteractionIdDictForPushNotificationFlow({{"INTERACTION_ID", "P-1"}, {"SELFSURE_TOKEN", "secret"}});
    join->updatePendingInteractionIdDictForPushNotificationFlow({{"INTERACTION_ID", "P-1"}});
    EXPECT_EQ(join->pendingPushRequests().size(), 2);
    EXPECT_TRUE(join->isPendingScreenSharingAvailableForInteractionId("P-1"));
    EXPECT_FALSE(join->isPendingScreenSharingAvailableForInteractionId(""));
    join->removePendingScreenSharingDictWithInteractionId("P-1");
    EXPECT_FALSE(join->isPendingScreenSharingAvailableForInteractionId("P-1"));
    EXPECT_FALSE(loggedMessages().join('\n').contains("secret")) << "a host request's token reaches no log line";
}

TEST_F(JoinCoordinatorTest, TheJoinRequestOfEachKindOfEntry) {
    struct Case {
        const char* what;
        QVariantMap entry;
        QVariantMap expected;  // the keys that matter; absent-checked with an invalid value
    };
    const QVariant absent;
    const std::vector<Case> cases{
        {"an iPhone's product session",
         entry("TSIOS", "I-1", {{"lsid", "L-1"}, {"Transfer_sessionId", "T-1"}, {"sstSessionId", "S-1"}}),
         {{"SS_TYPE", "TS"}, {"iOSSession", "YES"}, {"LSID", "L-1"}, {"primarySession", "NO"}, {"Transfer_sessionId", "T-1"},
          {"sstSessionId", absent}, {"JOIN_SS_FLAG", "YES"}, {"SS_ORIGIN", "QUILLET"}, {"CASEID", ""}}},
        {"a shared-settings session of an iPad", entry("SSTIOS", "I-2", {{"sstSessionId", "S-2"}, {"Transfer_sessionId", "T-2"}}),
         {{"SS_TYPE", "SST"}, {"iOSSession", "YES"}, {"sstSessionId", "S-2"}, {"Transfer_sessionId", absent}}},
        {"the upper-case session key, and a primary interaction",
         entry("RA", "I-3", {{"LSID", "L-3"}, {"primaryInteractionId", "P-3"}, {"CASEID", "77"}}),
         {{"LSID", "L-3"}, {"QUILLETInteractionId", "I-3"}, {"INTERACTION_ID", "I-3"}, {"CASEID", "77"}, {"iOSSession", absent}}},
        {"no session identifier at all", entry("TS", "I-4"), {{"LSID", ""}, {"primarySession", "YES"}, {"QUILLETInteractionId", absent}}},
        {"no type", QVariantMap{{"INTERACTION_ID", "I-5"}}, {{"SS_TYPE", ""}, {"CUSTOMER_CORVANA_ID", ""}, {"SWITCH_MODE", ""}}},
    };
    for (const Case& c : cases) {
        const QVariantMap request = TSJoinScreenSharing::joinRequestForEntry(c.entry);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(request.value(it.key()), it.value()) << c.what << ": " << it.key().toStdString();
    }
}

TEST_F(JoinCoordinatorTest, TheSessionInitiationRequest) {
    QVariantMap request = TSJoinScreenSharing::joinRequestForEntry(
        entry("TSIOS", "I-1", {{"CUSTOMER_CORVANA_ID", "  Jane@Example.COM\n"}, {"CASEID", "77"}, {"SWITCH_MODE", "TRANSFER"},
                               {"COMMUNICATION_TYPE", "VOICE"}, {"PLACE_STATION_ID", "PS"}, {"primaryInteractionId", "P"}}));
    request.insert("iOSDeviceCount", "2");
    request.insert("macOSDeviceCount", "0");
    request.insert("CUSTOMER_NAME", "");
    const QVariantMap input = TSJoinScreenSharing::TWSSessionInitializationWithPayload(request).value("inputParams").toMap();
    const QVariantMap expected{{"interactionId", "I-1"},     {"communicationMode", "VOICE"}, {"placeStationId", "PS"},
                               {"origin", "QUILLET"},         {"caseId", "77"},               {"type", "EMAIL"},
                               {"lsid", ""},                  {"customerCorvanaId", Customer}, {"advisorCorvanaId", "pat@corvana.example"},
                               {"advisorZuid", "Z-1"},        {"osType", "iOS"},               {"deviceCount", "2"},
                               {"tesseraId", "4242"},         {"mode", "TRANSFER"},            {"fromId", "desk"},
                               {"QUILLETInteractionId", "I-1"}, {"businessUnit", "KTRS"}};
    EXPECT_EQ(input, expected);

    // An automatic sign-in sends the profile's address; a missing advisor
    // address reads "not available".
    signIn({{"tesseraProfile", QVariantMap{{"autoLogin", 1}, {"tesseraEmailId", "auto@corvana.example"}}}});
    const QVariantMap second = TSJoinScreenSharing::TWSSessionInitializationWithPayload(request).value("inputParams").toMap();
    EXPECT_EQ(second.value("fromId"), "auto@corvana.example");
    EXPECT_EQ(second.value("advisorCorvanaId"), tessera::localizedText("LOC_TSSNotAvailableTitle"));
    EXPECT_FALSE(second.contains("businessUnit"));
}

TEST_F(JoinCoordinatorTest, AProductJoinChecksTheAccountCountsTheDevicesAndOpensTheSession) {
    join->initiateJoinScreenSharingWithInfo(entry("TS", "I-1", {{"lsid", "L-1"}, {"CASEID", "77"}}));
    join->joinScreenSharingWithSSType("TS");
    ASSERT_TRUE(waitForRequests(1001, 1));
    const QVariantMap sent = webService->requestsOf(1001).front().value("inputParams").toMap();
    EXPECT_EQ(sent.value("deviceCount"), "2") << "the customer's two Macs";
    EXPECT_EQ(sent.value("osType"), "macOS");

    // Joining again asks again: the entry stays until the join succeeds.
    join->joinScreenSharingWithSSType("TS");
    ASSERT_TRUE(waitForRequests(1001, 2));
    webService->answerCode(0, {{"sessionId", "S-9"}, {"lsid", "L-1"}}, 1001);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(windows->mutex);
        return windows->shownRequests.size() == 1;
    }));
    const QVariantMap info = windows->shownRequests.front()->userInfo();
    EXPECT_EQ(info.value("QuilletSession"), "Y");
    EXPECT_EQ(info.value("sessionId"), "S-9");
    EXPECT_EQ(info.value("caseId"), "77");
    EXPECT_TRUE(join->joinInfoEntries().isEmpty());

    // The second reply fails: join error 701 and the request window.
    webService->answerCode(1500, {}, 1001);
    ASSERT_TRUE(waitForNewWindows(1));
    EXPECT_EQ(joinError("tesseraProfile").value<platform::Error>().code(), 701);
    EXPECT_EQ(windows->newWindows.front().value("JOIN_SS_FLAG"), "YES");
}

TEST_F(JoinCoordinatorTest, AJoinThatCannotGoAheadOpensTheRequestWindow) {
    // Standalone: nothing at all.
    standalone();
    join->joinScreenSharingWithDictionary(entry("TS", "I-1"));
    drainMainQueue();
    EXPECT_TRUE(windows->newWindows.empty());
    hostOfNewerProtocol();

    // A malformed identifier, and an account the service does not know.
    join->joinScreenSharingWithDictionary(entry("TS", "I-1", {{"CUSTOMER_CORVANA_ID", "not an address"}}));
    ASSERT_TRUE(waitForNewWindows(1));
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                             {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    join->joinScreenSharingWithDictionary(entry("TS", "I-1"));
    ASSERT_TRUE(waitForNewWindows(2));

    // A profile error of the product.
    setProfile("tesseraProfile", {{"profileErrorKey", QVariant::fromValue(platform::Error("serverResponseErrorDomain", 601))}});
    join->joinScreenSharingWithDictionary(entry("TS", "I-1"));
    ASSERT_TRUE(waitForNewWindows(3));
    EXPECT_TRUE(webService->requestsOf(1001).empty());

    // The information-security refusal drops the entry and opens nothing.
    setProfile("tesseraProfile", {});
    join->initiateJoinScreenSharingWithInfo(entry("TS", "I-2"));
    join->joinScreenSharingWithSSType("TS");
    ASSERT_TRUE(waitForRequests(1001, 1));
    webService->fail(platform::Error("com.corvana.Tessera.app", 1106), 1001);
    ASSERT_TRUE(waitUntil([&] { return join->joinInfoEntries().isEmpty(); }));
    EXPECT_EQ(windows->newWindows.size(), 3u);
}

TEST_F(JoinCoordinatorTest, ASharedSettingsJoinHandsTheConsultToItsWindow) {
    join->initiateJoinScreenSharingWithInfo(entry("SSTIOS", "I-1", {{"sstSessionId", "S-1"}}));
    join->joinScreenSharingWithDictionary(join->joinInfoEntries().front());
    ASSERT_TRUE(waitForNewWindows(1));
    const QVariantMap request = windows->newWindows.front();
    EXPECT_EQ(request.value("SST_CONSULT_TRANSFER"), "YES");
    EXPECT_EQ(request.value("SS_TYPE"), "SST");
    EXPECT_TRUE(webService->requestsOf(1001).empty());
    EXPECT_EQ(join->joinInfoEntries().size(), 1);
}

TEST_F(JoinCoordinatorTest, AConsoleJoinSignsInThenTellsTheWebService) {
    auto registered = tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "L-1"}});
    windows->answerRequestWithID("L-1", registered);
    join->initiateJoinScreenSharingWithInfo(entry("RA", "I-1", {{"LSID", "L-1"}, {"CASEID", "77"}}));

    // A failed SAML sign-in: the request window, no 2002.
    useSAML(QString());
    join->joinScreenSharingWithSSType("RA");
    ASSERT_TRUE(waitForNewWindows(1));
    EXPECT_TRUE(webService->requestsOf(2002).empty());

    // With a token: the console starts and the web service hears the join.
    // 1086 counts as joined, and the entry stays.
    useSAML("token-1");
    join->joinScreenSharingWithSSType("RA");
    ASSERT_TRUE(waitForRequests(2002, 1));
    EXPECT_EQ(webService->requestsOf(2002).front().value("inputParams").toMap(),
              (QVariantMap{{"tesseraId", "4242"}, {"caseId", "77"}, {"lsid", "L-1"}}));
    webService->answerCode(1086, {}, 2002);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(windows->mutex);
        return windows->shownRequests.size() == 1;
    }));
    EXPECT_EQ(windows->shownRequests.front(), registered);
    EXPECT_EQ(registered->userInfo().value("isJoinOutpostSessionSuccesful"), true);
    EXPECT_EQ(join->joinInfoEntries().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return launches == 1; }));

    // Success removes the entry; a refusal stores join error 801.
    join->joinScreenSharingWithSSType("RA");
    ASSERT_TRUE(waitForRequests(2002, 2));
    webService->answerCode(0, {}, 2002);
    ASSERT_TRUE(waitUntil([&] { return join->joinInfoEntries().isEmpty(); }));
    join->joinScreenSharingWithDictionary(entry("RA", "I-1", {{"LSID", "L-1"}}));
    ASSERT_TRUE(waitForRequests(2002, 3));
    webService->answerCode(1500, {}, 2002);
    ASSERT_TRUE(waitForNewWindows(2));
    EXPECT_EQ(joinError("outpostProfile").value<platform::Error>().code(), 801);
}

// Without SAML the console is started directly; when it cannot start (none is
// configured here) the join ends in the request window.
TEST_F(JoinCoordinatorTest, AConsoleThatDoesNotStartEndsTheJoin) {
    tessera::TSConfigurationManager::resetForTesting();
    join->joinScreenSharingWithDictionary(entry("RA", "I-1", {{"LSID", "L-1"}}));
    ASSERT_TRUE(waitForRequests(1052, 1));
    webService->answerCode(0, {{"clientConfigs", QVariantList{}}}, 1052);
    ASSERT_TRUE(waitForNewWindows(1));
    EXPECT_TRUE(webService->requestsOf(2002).empty());
    const auto events = webService->requestsOf(1011);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const QVariantMap& event) {
        return event.value("inputParams").toMap().value("eventId").toLongLong() == 3085;
    }));
}

// Joins from two threads while the main thread keeps asking the lists.
TEST_F(JoinCoordinatorTest, TwoJoinsAtOnce) {
    join->initiateJoinScreenSharingWithInfo(entry("TS", "I-1"));
    join->initiateJoinScreenSharingWithInfo(entry("TSIOS", "I-2"));
    std::thread first([&] { join->joinScreenSharingWithSSType("TS"); });
    std::thread second([&] { join->joinScreenSharingWithSSType("TSIOS"); });
    EXPECT_TRUE(waitUntil([&] {
        join->isJoinScreenSharingAvailableForSSType("TS");
        return webService->requestsOf(1001).size() == 2;
    }));
    first.join();
    second.join();
    webService->answerCode(0, {{"sessionId", "S-1"}}, 1001);
    webService->answerCode(0, {{"sessionId", "S-2"}}, 1001);
    EXPECT_TRUE(waitUntil([&] { return join->joinInfoEntries().isEmpty(); }));
}

} // namespace
