#include "app/NativeBridge/http/NetworkManager.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "platform/Json.h"
#include "platform/ManualQueue.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <gtest/gtest.h>

using namespace tessera;
using platform::FakePasswellFramework;
using tessera::test_support::LogCapture;
using testing_support::HttpServer;
using testing_support::Slot;
using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;
using ConfigResult = NetworkManager::Response<NBConfigResponse>;

const QByteArray ConfigReply = R"({"responseCode":0,"responseMessage":"ok","data":{"diagnosticsConfigurations":{
    "supportedTestSuiteIds":["12","13"],"supportedCommunicationTypes":["CHAT"],"supportedOSTypes":["iOS"],
    "sessionStatusTimeout":60,"maxSessionCount":2,"articleLink":"bastion://a","maxRetryCountPerSession":3}}})";

class NetworkManagerTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;
    LogCapture log;
    HttpServer server;
    std::shared_ptr<platform::ManualQueue> pauses = platform::ManualQueue::create(QStringLiteral("pauses"));
    std::shared_ptr<platform::SerialQueue> networkQueue = platform::SerialQueue::create(QStringLiteral("network"));
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center = std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<FakePasswellFramework> framework = std::make_shared<FakePasswellFramework>(nullptr, center);
    platform::NotificationCenter notifications;
    std::shared_ptr<NativeBridgeData> data = std::make_shared<NativeBridgeData>();
    const platform::ScopedOverride<NativeBridgeData> sharedData{&NativeBridgeData::setShared, data};
    const platform::ScopedOverride<BaseViewModel> sharedTexts{&BaseViewModel::setShared, std::make_shared<BaseViewModel>()};
    std::shared_ptr<NetworkManager> manager;

    void SetUp() override {
        ASSERT_TRUE(server.listen());
        platform::UserDefaults::resetStandardUserDefaults();
        platform::UserDefaults::standardUserDefaults()->setObject(QVariantList{QStringLiteral("en-GB")},
                                                                  NativeBridgeConstants::preferredLanguagesKey);
        framework->setDefaultAuthentication(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T")));
        NetworkManager::Configuration configuration;
        configuration.facadeBaseURL = server.url(QStringLiteral("/facade"));
        configuration.webServiceBaseURL = server.url(QStringLiteral("/ws"));
        configuration.signOn.framework = framework;
        configuration.signOn.distributedCenter = center;
        configuration.notificationCenter = &notifications;
        configuration.pauseQueue = pauses;
        configuration.networkQueue = networkQueue;
        manager = NetworkManager::create(configuration);
    }

    // The manager's blocks may hold it a little longer: they end before the
    // services the fixture lent it go away. The defaults are written while the
    // home is still there, not at the end of the process.
    void TearDown() override {
        manager.reset();
        networkQueue->sync([] {});
        platform::UserDefaults::resetStandardUserDefaults();
    }

    ConfigResult fetch(const QString& id = QStringLiteral("12345")) {
        Slot<ConfigResult> result;
        manager->fetchConfig(id, [&result](ConfigResult value) { result.put(std::move(value)); });
        const auto value = result.wait();
        return value ? *value : ConfigResult::Error(QStringLiteral("no answer"), 99);
    }
};

} // namespace

TEST_F(NetworkManagerTest, AFetchRenewsTheTokenFirstThenSendsTheIdWithTheNewClient) {
    server.route("POST", "/facade/api/v1/nativebridge/config", HttpServer::Reply::text(200, ConfigReply));
    const ConfigResult result = fetch();
    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(result.success->responseMessage, QStringLiteral("ok"));
    EXPECT_EQ(framework->authentications().size(), 1);

    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests().at(0);
    EXPECT_EQ(platform::parseJson(request.body).value(), QVariant(QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("12345")}}));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Corvana-ZU-Username"), QByteArray("advisor"));
    EXPECT_EQ(request.header("X-Corvana-Client-Type"), QByteArray("MACOS"));
    // The strategy's token, then the one the manager stored: no sign-in request first.
    EXPECT_EQ(request.header("X-Corvana-PWM-Token"), QByteArray("T,T"));

    ASSERT_TRUE(data->nativeBridgeConfigurations());
    EXPECT_EQ(data->nativeBridgeConfigurations()->maxSessionCount, 2);
    EXPECT_EQ(data->tesseraId(), QStringLiteral("12345"));
    ASSERT_TRUE(manager->nativeClientForLongPolling());
    EXPECT_EQ(manager->nativeClientForLongPolling()->baseURL(), server.url(QStringLiteral("/ws")));
    EXPECT_EQ(manager->nativeClient()->transport(), manager->nativeClientForLongPolling()->transport());
    EXPECT_TRUE(log.contains(QStringLiteral("PW token is generated for user - advisor")));
    EXPECT_FALSE(log.contains(QStringLiteral("- T\n"))) << "the token itself is never logged";
}

TEST_F(NetworkManagerTest, TheUserDefaultsNameADeploymentsServicesWhenTheyAreWebAddresses) {
    server.route("POST", "/deployed/api/v1/nativebridge/config", HttpServer::Reply::text(200, ConfigReply));
    // A manager with no addresses of its own: the deployment's settings decide.
    const auto withoutAddresses = [&] {
        NetworkManager::Configuration configuration;
        configuration.signOn.framework = framework;
        configuration.signOn.distributedCenter = center;
        configuration.notificationCenter = &notifications;
        configuration.pauseQueue = pauses;
        configuration.networkQueue = networkQueue;
        return NetworkManager::create(configuration);
    };
    const struct {
        QVariant facade;
        QString expected;
    } cases[] = {
        {QStringLiteral("ftp://files.example"), NativeBridgeConstants::ServiceConstants::facadeBaseURL},
        {QStringLiteral("not an address"), NativeBridgeConstants::ServiceConstants::facadeBaseURL},
        {42, NativeBridgeConstants::ServiceConstants::facadeBaseURL},
        {server.url(QStringLiteral("/deployed")), server.url(QStringLiteral("/deployed"))},
    };
    platform::UserDefaults::standardUserDefaults()->setObject(server.url(QStringLiteral("/polls")), NetworkManager::WebServiceBaseURLKey);
    for (const auto& c : cases) {
        platform::UserDefaults::standardUserDefaults()->setObject(c.facade, NetworkManager::FacadeBaseURLKey);
        manager = withoutAddresses();
        manager->createSession();
        networkQueue->sync([] {});
        ASSERT_TRUE(manager->nativeClient()) << c.facade.toString().toStdString();
        EXPECT_EQ(manager->nativeClient()->baseURL(), c.expected) << c.facade.toString().toStdString();
        EXPECT_EQ(manager->nativeClientForLongPolling()->baseURL(), server.url(QStringLiteral("/polls")));
    }
    const ConfigResult result = fetch();
    EXPECT_TRUE(result.success) << "the deployment's facade answers: " << result.message.toStdString();
}

TEST_F(NetworkManagerTest, WithoutATokenTheFetchIsAnsweredAtOnceWithoutAClient) {
    framework->setDefaultAuthentication(FakePasswellFramework::failure(platform::Error(platform::PasswellErrorDomain, -1, QStringLiteral("signed out"))));
    const ConfigResult result = fetch();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("nativeClient is nil"));
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("Error while fetching PW token - signed out")));
}

TEST_F(NetworkManagerTest, RepliesSetOrKeepTheSharedConfiguration) {
    struct Case {
        const char* name;
        QByteArray body;
        bool success;
        bool configured;  // afterwards
    };
    const Case cases[] = {
        {"configured", ConfigReply, true, true},
        {"not JSON", "<html>", false, true},
        {"a count as text", QByteArray(ConfigReply).replace("\"maxSessionCount\":2", "\"maxSessionCount\":\"2\""), false, true},
        {"without data", R"({"responseCode":0,"responseMessage":"none"})", true, false},
        {"data null", R"({"responseCode":0,"responseMessage":"none","data":null})", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/facade/api/v1/nativebridge/config", HttpServer::Reply::text(200, c.body));
        const ConfigResult result = fetch();
        EXPECT_EQ(result.success.has_value(), c.success);
        if (!c.success) {
            EXPECT_EQ(result.code, 0);
            EXPECT_TRUE(log.contains(QStringLiteral("Exception encountered for Config, Error=")));
        }
        EXPECT_EQ(data->nativeBridgeConfigurations().has_value(), c.configured);
    }
}

TEST_F(NetworkManagerTest, A503ForeverEndsInAnErrorAfterTheLastRetry) {
    server.route("POST", "/facade/api/v1/nativebridge/config", HttpServer::Reply::text(503, "busy"));
    Slot<ConfigResult> result;
    manager->fetchConfig(QStringLiteral("12345"), [&result](ConfigResult value) { result.put(std::move(value)); });
    for (std::size_t sent = 1; sent <= 3; ++sent) {
        ASSERT_TRUE(server.waitForRequests(sent));
        ASSERT_TRUE(waitUntil([&] { return pauses->pendingCount() == 1; }));
        EXPECT_EQ(server.requestCount(), sent);
        pauses->advance(2s);
    }
    const auto value = result.wait();
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->success);
    EXPECT_EQ(value->code, 0);
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(pauses->pendingCount(), 0u);
}

TEST_F(NetworkManagerTest, TranslationsAreAskedForOnceAndASuccessReachesTheTextsAndTheCache) {
    server.route("POST", "/facade/api/v1/nativebridge/config", HttpServer::Reply::text(200, ConfigReply));
    ASSERT_TRUE(fetch().success);
    const QByteArray reply = R"({"translationMap":{"commom":{"common.status":"Statut"}},
        "responseStatus":{"code":0,"message":"ok","errorCode":0},"locale":"en_US"})";

    server.route("POST", "/facade/api/v1/windlass/getTranslations", HttpServer::Reply::text(503, "busy"));
    Slot<NBResponse<AppTranslatorResponse>> failed;
    manager->fetchLanguageData([&failed](NBResponse<AppTranslatorResponse> value) { failed.put(std::move(value)); });
    const auto failure = failed.wait();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isSuccess());
    EXPECT_EQ(failure->code, 503);
    EXPECT_EQ(server.requestCount(), 2u) << "no re-send";
    EXPECT_EQ(pauses->pendingCount(), 0u);
    EXPECT_EQ(platform::parseJson(server.requests().at(1).body).value(), QVariant(QVariantMap{{QStringLiteral("locale"), QStringLiteral("en_US")}}));

    server.route("POST", "/facade/api/v1/windlass/getTranslations", HttpServer::Reply::text(200, reply));
    Slot<NBResponse<AppTranslatorResponse>> succeeded;
    manager->fetchLanguageData([&succeeded](NBResponse<AppTranslatorResponse> value) { succeeded.put(std::move(value)); });
    const auto success = succeeded.wait();
    ASSERT_TRUE(success && success->isSuccess());
    EXPECT_EQ(BaseViewModel::shared()->status(), QStringLiteral("Statut"));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("en_US")).toByteArray(), reply);

    server.route("POST", "/facade/api/v1/windlass/getTranslations",
                 HttpServer::Reply::text(200, R"({"translationMap":{},"responseStatus":{"code":0,"message":"ok","errorCode":null},"locale":"x"})"));
    Slot<NBResponse<AppTranslatorResponse>> missing;
    manager->fetchLanguageData([&missing](NBResponse<AppTranslatorResponse> value) { missing.put(std::move(value)); });
    ASSERT_TRUE(missing.wait());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Actual Translator Exception encountered for Application configuration JSONDecoding error=Value not found at path: responseStatus -> errorCode")));
}

TEST_F(NetworkManagerTest, SignOnNotificationsRenewClearOrOnlyLog) {
    server.route("POST", "/facade/api/v1/nativebridge/config", HttpServer::Reply::text(200, ConfigReply));
    ASSERT_TRUE(fetch().success);
    ASSERT_EQ(framework->authentications().size(), 1);

    // Renewed: new clients once the sign-on has answered (not only been asked).
    const auto first = manager->nativeClient();
    notifications.post(PasswellNotification::userDidSignOut, nullptr, {{QStringLiteral("isUserLogout"), false}});
    ASSERT_TRUE(waitUntil([&] { return framework->authentications().size() == 2 && manager->nativeClient() != first; }));

    notifications.post(PasswellNotification::userDidSignOut, nullptr, {{QStringLiteral("isUserLogout"), QStringLiteral("1")}});
    EXPECT_TRUE(log.contains(QStringLiteral("[handleUserSignout(_:)] CorvanaNetworkUnavailable\n")));
    EXPECT_TRUE(manager->nativeClient());

    ASSERT_TRUE(waitUntil([&] { return manager->nativeClient() != nullptr; }));
    notifications.post(PasswellNotification::userDidSignOut, nullptr, {{QStringLiteral("isUserLogout"), true}});
    EXPECT_FALSE(manager->nativeClient());
    EXPECT_TRUE(manager->nativeClientForLongPolling());
    EXPECT_TRUE(log.contains(QStringLiteral("CorvanaNetworkUnavailable: UserLogout")));

    EXPECT_FALSE(manager->userIsConnectedToCorvanaNetwork());
    notifications.post(PasswellNotification::userDidConnectedToCorvanaNetwork);
    EXPECT_TRUE(manager->userIsConnectedToCorvanaNetwork());
    notifications.post(PasswellNotification::didConnectingToCorvanaNetwork);
    EXPECT_FALSE(manager->userIsConnectedToCorvanaNetwork());
    notifications.post(PasswellNotification::userDidConnectedToCorvanaNetwork);
    notifications.post(PasswellNotification::userNotConnectedToCorvanaNetwork);
    EXPECT_FALSE(manager->userIsConnectedToCorvanaNetwork());
    EXPECT_TRUE(log.contains(QStringLiteral("NetworkState: NoNetworkConnectionState")));

    // A sign-in renews the session.
    notifications.post(PasswellNotification::userDidSignIn);
    ASSERT_TRUE(waitUntil([&] { return framework->authentications().size() == 3; }));
}
