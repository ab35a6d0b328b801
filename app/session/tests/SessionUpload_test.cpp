// The application's side of the upload service, against the real service
// process and the stand-in storage service: its configuration, the upload
// token from the web service, the events, and the pending uploads reported
// on the server's command.

#include "SessionTestSupport.h"

#include "app/foundation/TSUtility.h"
#include "app/session/TSSOstromHelper.h"
#include "frameworks/networking/LTOstromHelper.h"
#include "frameworks/networking/LTOstromUploaderProcessor.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceRegistry.h"
#include "testing/BuildPaths.h"
#include "testing/Waiting.h"
#include "testing/storage/OstromStandIn.h"

#include <QDir>
#include <QFile>

#include <csignal>

using namespace session_testing;
using operations_testing::number;
using platform::ipc::ServiceRegistry;
using tessera::TSSOstromHelper;
using testing_support::waitUntil;

namespace {

constexpr auto Long = std::chrono::seconds(60);

class UploadHelperTest : public SessionTest {
public:
    void SetUp() override {
        SessionTest::SetUp();
        helper = std::make_shared<TSSOstromHelper>(appDelegate, tessera::TSUserSession::currentSession());
        ServiceRegistry::shared().reset();
        ASSERT_TRUE(standIn.listen());
        ServiceRegistry::shared().registerService(
            LTOstromUploader::ServiceName, testing_support::besideProgram(QStringLiteral(UPLOADER_EXECUTABLE)),
            {QStringLiteral("-OstromFSTrafficServerEndpoint"), standIn.endpoint(),
             QStringLiteral("-LTOstromUploaderScanInterval"), QStringLiteral("0.05")});
    }
    void TearDown() override {
        if (const auto client = helper->pOstromUploaderHelper())
            if (const auto connection = client->uploaderService())
                if (connection->processIdentifier() > 0)
                    ::kill(pid_t(connection->processIdentifier()), SIGKILL);
        helper.reset();
        ServiceRegistry::shared().reset();
        SessionTest::TearDown();
    }
    // The requests of the api so far, once `count` have come.
    std::vector<QVariantMap> waitForRequests(qint64 api, std::size_t count) {
        EXPECT_TRUE(waitUntil([&] { return webService->requestsOf(api).size() >= count; }, Long)) << api;
        return webService->requestsOf(api);
    }

    testing_support::OstromStandIn standIn{home.filePath(QStringLiteral("service"))};
    std::shared_ptr<TSSOstromHelper> helper;
};

TEST_F(UploadHelperTest, TheConfigurationNeedsBothServerValuesAndNamesTheAdvisor) {
    signIn({{QStringLiteral("tesseraId"), number(1001)},
            {QStringLiteral("advisorZuid"), QStringLiteral("4711")},
            {QStringLiteral("user_id"), QStringLiteral("advisor")}});
    const QVariantMap configuration = helper->uploadConfiguration(QStringLiteral("tessera"), QStringLiteral("recordings"));
    EXPECT_EQ(configuration.value(QStringLiteral("TSID")), QVariant(QString())) << "a number is no text";
    EXPECT_EQ(configuration.value(QStringLiteral("UserZUID")), QVariant(QStringLiteral("4711")));
    EXPECT_EQ(configuration.value(QStringLiteral("ENV")), QVariant(QStringLiteral("ENV_UAT")));
    EXPECT_EQ(configuration.value(QStringLiteral("METADATA_FOLDER")), QVariant(tessera::TSUtility::getMetaDataFolder()));
    appDelegate->setAppEnvironment(tessera::TSSAppDelegate::PROD);
    EXPECT_EQ(helper->uploadConfiguration({}, {}).value(QStringLiteral("ENV")), QVariant(QStringLiteral("ENV_PROD")));
    appDelegate->setAppEnvironment(tessera::TSSAppDelegate::KLX);
    EXPECT_EQ(helper->uploadConfiguration({}, {}).value(QStringLiteral("ENV")), QVariant(QStringLiteral("ENV_UAT")));

    // Without the service's name the service is not started.
    helper->startTesseraUploaderService();
    loadConfiguration({{QStringLiteral("OSTROM_APPNAME"), QStringLiteral("tessera")}});
    ASSERT_TRUE(helper->pOstromUploaderHelper());
    EXPECT_FALSE(helper->pOstromUploaderHelper()->uploaderService());
}

TEST_F(UploadHelperTest, AScreenshotIsUploadedWithTheWebServicesTokenAndPendingUploadsAreReported) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1001")},
            {QStringLiteral("advisorZuid"), QStringLiteral("4711")},
            {QStringLiteral("user_id"), QStringLiteral("advisor")}});
    const QString screenshot = QStringLiteral("S_1001_42_20240101120005.png");
    QFile file(tessera::TSUtility::getMetaDataFolder() + QLatin1Char('/') + screenshot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * 1024, 's'));
    file.close();

    helper->startTesseraUploaderService();
    loadConfiguration({{QStringLiteral("OSTROM_APPNAME"), QStringLiteral("tessera")},
                       {QStringLiteral("OSTROM_HA_SERVICE"), QStringLiteral("recordings")}});
    const auto tokenRequests = waitForRequests(tessera::TSSOstromHelper::metaDataUploadTokenAPI, 1);
    const QVariantMap parameters = tokenRequests[0].value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(parameters.value(QStringLiteral("tesseraId")), QVariant(QStringLiteral("1001")));
    EXPECT_EQ(parameters.value(QStringLiteral("sessionId")), QVariant(QStringLiteral("42")));
    EXPECT_EQ(parameters.value(TSSOstromHelper::FileIdentifiersKey).toMap().value(QStringLiteral("sessionId")),
              QVariant(QStringLiteral("42")));
    webService->answerCode(0, {{QStringLiteral("metaDataToken"), QStringLiteral("token-from-service")}},
                           tessera::TSSOstromHelper::metaDataUploadTokenAPI);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file.fileName()); }, Long));
    const auto puts = standIn.requestsOf("PutFile");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts.front().header("TS-Metadata-Token"), "token-from-service");

    // The service's events reach the web service as the session's events.
    ASSERT_TRUE(waitUntil([&] {
        for (const QVariantMap& request : webService->requestsOf(1003))
            if (platform::integerValue(request.value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("sessionId"))) == 42)
                return true;
        return false;
    }, Long));

    // The server's command: the pending list goes to the web service.
    helper->getPendingUploadsAndUpdateServer(true, QStringLiteral("TXN-7"));
    const auto reports = waitForRequests(tessera::TSSOstromHelper::healthCheckResultAPI, 1);
    const QVariantMap report = reports[0].value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(report.value(QStringLiteral("txnId")), QVariant(QStringLiteral("TXN-7")));
    EXPECT_EQ(report.value(QStringLiteral("tesseraId")), QVariant(QStringLiteral("1001")));
    EXPECT_TRUE(platform::isArray(report.value(QStringLiteral("testResult"))));

    // Asked without the report flag, the service is asked and nothing is sent.
    helper->getPendingUploadsAndUpdateServer(false, QStringLiteral("TXN-8"));
    helper->getPendingUploadsAndUpdateServer(true, QStringLiteral("TXN-9"));
    const auto later = waitForRequests(tessera::TSSOstromHelper::healthCheckResultAPI, 2);
    EXPECT_EQ(later.back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("txnId")),
              QVariant(QStringLiteral("TXN-9")));
    EXPECT_EQ(later.size(), 2u);
}

TEST_F(UploadHelperTest, TokenRepliesAndEventsAreReadStrictly) {
    signIn();
    const struct {
        QVariant reply;
        platform::OptionalError error;
        QVariant token;
        bool errorPassed;
    } rows[] = {
        {QVariantMap{{QStringLiteral("responseCode"), number(0)},
                     {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("metaDataToken"), QStringLiteral("t")}}}},
         std::nullopt, QStringLiteral("t"), false},
        {QVariantMap{{QStringLiteral("responseCode"), number(0)}, {QStringLiteral("returnParams"), QVariantMap{}}}, std::nullopt,
         QVariant(), false},
        {QVariantMap{{QStringLiteral("responseCode"), QStringLiteral("0")},
                     {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("metaDataToken"), QStringLiteral("t")}}}},
         std::nullopt, QVariant(), false},
        {QVariant(), platform::Error(QStringLiteral("net"), 1, QStringLiteral("down")), QVariant(), true},
    };
    for (const auto& row : rows) {
        std::optional<std::pair<QVariant, platform::OptionalError>> heard;
        helper->uploadTokenRequested(QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("42")}},
                                     [&](const QVariant& token, const platform::OptionalError& error) { heard = {{token, error}}; });
        const QVariantMap identifiers = webService->requestsOf(1009).back().value(QStringLiteral("inputParams")).toMap()
                                            .value(TSSOstromHelper::FileIdentifiersKey).toMap();
        EXPECT_TRUE(platform::isNull(identifiers.value(QStringLiteral("tesseraId"))));
        webService->answer(row.reply, row.error, 1009);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->first, row.token);
        EXPECT_EQ(bool(heard->second), row.errorPassed);
    }
    helper->updateEvent(QVariantMap{{QStringLiteral("eventmessage"), QStringLiteral("odd")}}, std::nullopt);
    const QVariantMap event = webService->requestsOf(1003).back().value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(event.value(QStringLiteral("eventId")), number(-1));
    EXPECT_EQ(platform::integerValue(event.value(QStringLiteral("sessionId"))), 0);
}

} // namespace
