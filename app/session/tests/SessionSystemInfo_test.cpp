// The customer's system information: the details of every connection, the
// profile report and the defaults read with their time-outs.

#include "SessionTestSupport.h"

#include "app/foundation/QuarkUtil.h"
#include "platform/PropertyList.h"
#include "platform/UniformTypes.h"
#include "platform/screensharing/ScreenSharingExtension.h"

#include <QFile>
#include <QFileInfo>

using namespace session_testing;
using operations_testing::number;
using tessera::SessionInfoKey;
using namespace std::chrono_literals;
namespace extension = platform::screensharing;

namespace {

class SessionSystemInfoTest : public SessionTest {
public:
    using ScreenSharingSessionHandler = tessera::ScreenSharingSession::Handler;
    void TearDown() override {
        platform::UniformTypes::resetForTesting();
        for (const QString& path : reports)
            QFile::remove(path);
        SessionTest::TearDown();
    }
    std::shared_ptr<TSScreenSharingSession> connectedSession(QVariantMap info = {}, QVariantMap configuration = standardConfiguration()) {
        info.insert(SessionInfoKey::iOSSession, info.value(SessionInfoKey::iOSSession, QStringLiteral("NO")));
        auto session = makeSession(info);
        session->startWithOptions({}, nullptr);
        loadConfiguration(configuration);
        view->connected = true;
        return session;
    }
    ScreenSharingSessionHandler collect() {
        return [this](const QVariant& result, const platform::OptionalError& error) { answers.emplace_back(result, error); };
    }
    static QVariantMap answer(int token, const QVariant& results, bool declined = false) {
        QVariantMap answer{{QStringLiteral("SenderToken"), number(token)}, {QStringLiteral("UserDeclinedFlag"), number(declined ? 1 : 0)}};
        if (results.isValid())
            answer.insert(QStringLiteral("Results"), results);
        return answer;
    }
    std::vector<std::pair<QVariant, platform::OptionalError>> answers;
    QStringList reports;
};

TEST_F(SessionSystemInfoTest, AProfileReportIsSavedForTheAdvisorAloneAndAnnounced) {
    signIn();
    auto session = connectedSession({{SessionInfoKey::computerName, QStringLiteral("Pat's/Mac")}});
    // An afternoon: the name's hour is the 24-hour clock's.
    mainQueue->manualClock().setNow(QDateTime(QDate(2026, 12, 29), QTime(13, 54, 7)));
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}, {QStringLiteral("value"), QStringLiteral("-detailLevel mini")}},
                                         collect());
    EXPECT_TRUE(view->calls.contains(QStringLiteral("requestSystemInfo:1:-detailLevel mini:1")));
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2018), QStringLiteral("System info requested")));
    session->systemInfoRequestCompleted(answer(1, QVariantMap{{QStringLiteral("SPHardwareDataType"), QStringLiteral("x")}}));

    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].second);
    const QVariantMap result = answers[0].first.toMap();
    const QString name = result.value(QStringLiteral("fileNameString")).toString();
    EXPECT_EQ(name.toStdString(), "System Report —  Pat's-Mac  — cxxxxxxx@example.com (12-29-2026 13:54:07)")
        << "the customer's identifier masked, the time unambiguous";
    const QString path = result.value(QStringLiteral("filePath")).toString() + name + QStringLiteral(".spx");
    reports.append(path);
    const auto permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther))
        << "the report is the advisor's alone";
    EXPECT_EQ(platform::readPropertyListFile(path).value(),
              QVariant(QVariantMap{{QStringLiteral("SPHardwareDataType"), QStringLiteral("x")}}));
    EXPECT_FALSE(session->isSystemReportNotOpen());
    EXPECT_EQ(session->userInfo().value(QStringLiteral("fileNameString")), QVariant(name));
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2020), QStringLiteral("System Info obtained")));
    mainQueue->runUntilIdle();
    const auto posted = notifications->addedRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].identifier, QStringLiteral("openRequestIdentifierNotification"));
    EXPECT_EQ(posted[0].content.categoryIdentifier, QStringLiteral("openCategoryNotification"));
    EXPECT_EQ(posted[0].content.body, QStringLiteral("cxxxxxxx@example.com\nPat's/Mac"));

    // The next request removes the earlier report and its notification.
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}}, collect());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(session->isSystemReportNotOpen());
}

TEST_F(SessionSystemInfoTest, AProfileReportTimesOutAfterTheDefaultAndALateAnswerIsDropped) {
    signIn();
    auto session = connectedSession();
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}}, collect());
    mainQueue->advance(59s);
    EXPECT_TRUE(answers.empty());
    mainQueue->advance(1s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second->domain(), QStringLiteral("com.corvana.Halyard"));
    EXPECT_EQ(answers[0].second->code(), 42);
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2019), QStringLiteral("System Info failed: timed out")));
    session->systemInfoRequestCompleted(answer(1, QVariantMap{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(answers.size(), 1u);

    // A second request replaces the first one's handler and timer.
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}}, collect());
    mainQueue->advance(30s);
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}}, collect());
    mainQueue->advance(30s);
    EXPECT_EQ(answers.size(), 1u);
    mainQueue->advance(30s);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(SessionSystemInfoTest, ADeclinedProfileReportKeepsItsHandlerUntilTheNextRequest) {
    signIn();
    auto session = connectedSession();
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}}, collect());
    session->systemInfoRequestCompleted(answer(1, QVariant(), true));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second->code(), 45);
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2019), QStringLiteral("System Info failed: issue in response")));
    EXPECT_FALSE(session->isSystemInfoRequestPending());
}

TEST_F(SessionSystemInfoTest, DefaultsReadOutcomes) {
    signIn();
    auto session = connectedSession();
    const struct {
        QVariant results;
        bool declined;
        qint64 code;  // 0: results handed over
        QString event;
    } rows[] = {
        {QVariantMap{{QStringLiteral("PreferredLocale"), QStringLiteral("en_US")}}, false, 0, QStringLiteral("Default preference obtained")},
        {QVariantMap{{QStringLiteral("PreferredLocale"), QStringLiteral("en_US")}}, true, 45,
         QStringLiteral("The Customer has declined sharing information.")},
        {QVariantMap{}, false, 42, QStringLiteral("Customer does not have the information.")},
        {QVariant(), false, 42, QStringLiteral("Customer does not have the information.")},
    };
    for (const auto& row : rows) {
        answers.clear();
        session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(2)}}, collect());
        session->systemInfoRequestCompleted(answer(2, row.results, row.declined));
        ASSERT_EQ(answers.size(), 1u);
        if (row.code == 0) {
            EXPECT_EQ(answers[0].first, row.results);
            EXPECT_FALSE(answers[0].second);
        } else {
            EXPECT_EQ(answers[0].second->code(), row.code);
        }
        EXPECT_EQ(auditEvents().back().second, row.event);
        EXPECT_FALSE(session->isSystemDefaultRequestPending());
    }
    // Not connected: a waiting defaults read hears it, and so does the new
    // request, once, with error 42.
    answers.clear();
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(2)}}, collect());
    view->connected = false;
    std::vector<platform::OptionalError> refused;
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(1)}},
                                         [&refused](const QVariant&, const platform::OptionalError& error) { refused.push_back(error); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second->localizedDescription(), QStringLiteral("Session Disconnect"));
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_TRUE(refused[0]);
    EXPECT_EQ(refused[0]->code(), 42);
    EXPECT_EQ(refused[0]->localizedDescription(), QStringLiteral("Session Disconnect"));
    EXPECT_FALSE(session->isSystemInfoRequestPending());
}

TEST_F(SessionSystemInfoTest, TheDevicesDetailsAreStoredReportedAndKeptOutOfTheLog) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    tessera::TSMainViewController::sharedController()->setIsStandalone(true);
    platform::UniformTypes::declareType(QStringLiteral("com.corvana.mac-studio"), platform::UniformTypes::DeviceModelCodeTagClass,
                                        {QStringLiteral("Mac14,13")});
    auto session = connectedSession();
    session->sessionDidFinishConnecting();
    session->systemInfoRequestCompleted(answer(3, QVariantMap{{extension::SystemInfoUserNameKey, QStringLiteral("secretuser")},
                                                              {extension::SystemInfoOSVersionKey, QStringLiteral("macOS 14.2 (23C64)")},
                                                              {extension::SystemInfoSerialNumberKey, QStringLiteral("SECRETSERIAL")},
                                                              {QStringLiteral("ComputerName"), QStringLiteral("Studio")},
                                                              {QStringLiteral("ComputerModel"), QStringLiteral("Mac14,13")}}));
    const QVariantMap info = session->userInfo();
    EXPECT_EQ(info.value(SessionInfoKey::systemInfoUsername), QVariant(QStringLiteral("secretuser")));
    EXPECT_EQ(info.value(SessionInfoKey::systemInfoSerialNumber), QVariant(QStringLiteral("SECRETSERIAL")));
    EXPECT_EQ(info.value(SessionInfoKey::productName), QVariant(QStringLiteral("Unavailable")));
    EXPECT_EQ(info.value(QStringLiteral("CustomerDeviceModel")), QVariant(QStringLiteral("com.corvana.mac-studio")));
    EXPECT_EQ(info.value(QStringLiteral("iosDevice")), QVariant(false));
    EXPECT_EQ(webService->requestsOf(1002).size(), 1u);
    EXPECT_EQ(application->osNotifications.size(), 1u);
    EXPECT_TRUE(session->isCustomerOSInKestrelOxbowOrLater());
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("secretuser")) || line.contains(QStringLiteral("SECRETSERIAL"))) << line.toStdString();
    mainQueue->advance(120s);
    EXPECT_EQ(webService->requestsOf(1002).size(), 1u) << "the answer ended the details' time-out";
}

TEST_F(SessionSystemInfoTest, ModelCodesNameTheKindOfDeviceAndItsImage) {
    signIn({{QStringLiteral("visionOSRecordingEnabled"), false}});
    const struct {
        const char* model;
        const char* iOSSession;
        bool handheld;
        bool headset;
        const char* image;
    } rows[] = {
        {"iPhone15,2", "YES", true, false, "iPhoneIcon"},
        {"iPad13,4", "YES", true, false, "iPhoneIcon"},
        {"RealityDevice14,1", "YES", true, true, "visionProIcon"},
        {"Mac15,3", "NO", false, false, "iMacIcon"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        view = std::make_shared<RecordingSessionView>();
        auto session = connectedSession({{SessionInfoKey::iOSSession, QLatin1String(row.iOSSession)}});
        session->handleSystemInfoHelmsway(answer(3, QVariantMap{{QStringLiteral("ComputerModel"), QLatin1String(row.model)}}));
        const QVariantMap info = session->userInfo();
        EXPECT_EQ(info.value(QStringLiteral("iosDevice")), QVariant(row.handheld));
        EXPECT_EQ(info.value(SessionInfoKey::visionOSDevice), QVariant(row.headset));
        EXPECT_EQ(info.value(QStringLiteral("disableVisionOSScreenshots")), QVariant(row.headset));
        EXPECT_EQ(info.value(QStringLiteral("CustomerDeviceModelSidePanel")), QVariant(QLatin1String(row.image)));
    }
    // Without a model the default image stays.
    view = std::make_shared<RecordingSessionView>();
    auto session = connectedSession();
    session->handleSystemInfoHelmsway(answer(3, QVariantMap{}));
    EXPECT_EQ(session->userInfo().value(QStringLiteral("CustomerDeviceModel")), QVariant(QStringLiteral("greyiMacIcon")));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::computerModel), QVariant(QStringLiteral("Unavailable")));
}

// A device that never answers the request for its details (a plain RFB
// server) leaves them unknown after the time-out, and the session goes on.
TEST_F(SessionSystemInfoTest, ADeviceThatNeverAnswersLeavesItsDetailsUnavailable) {
    signIn();
    QVariantMap configuration = standardConfiguration();
    configuration.insert(QStringLiteral("SYSTEM_INFO_REQUEST_TIMEOUT"), QStringLiteral("15"));
    auto session = connectedSession({}, configuration);
    session->sessionDidFinishConnecting();
    mainQueue->advance(14s);
    EXPECT_TRUE(webService->requestsOf(1002).empty());
    mainQueue->advance(1s);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::computerName), QVariant(QStringLiteral("Unavailable")));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::systemInfoSerialNumber), QVariant(QStringLiteral("Unavailable")));
    EXPECT_EQ(webService->requestsOf(1002).size(), 1u);
    EXPECT_TRUE(session->userInfo().value(SessionInfoKey::messageSupport).isValid());
}

TEST_F(SessionSystemInfoTest, TheVersionTestAndTheSessionName) {
    signIn();
    auto session = connectedSession();
    const struct {
        const char* version;
        const char* iOS;
        bool later;
    } rows[] = {{"macOS 10.12.4 (x)", "NO", true}, {"macOS 10.13", "NO", true}, {"macOS 10.12", "NO", false},
                {"Unavailable", "NO", false},      {"iOS 10.3", "YES", true},   {"iOS 9.3.5", "YES", false}};
    for (const auto& row : rows) {
        session->setUserInfoValue(SessionInfoKey::systemInfoOSVersion, QLatin1String(row.version));
        session->setUserInfoValue(SessionInfoKey::iOSSession, QLatin1String(row.iOS));
        EXPECT_EQ(session->isCustomerOSInKestrelOxbowOrLater(), row.later) << row.version;
    }
    EXPECT_EQ(session->humanReadableComputerName(), QStringLiteral("Customer window"));
    training->trainingSession = true;
    EXPECT_EQ(session->humanReadableComputerName(), QStringLiteral("customer@example.com"));
    session->setUserInfoValue(SessionInfoKey::computerName, QStringLiteral("Studio"));
    EXPECT_EQ(session->humanReadableComputerName(), QStringLiteral("Studio - customer@example.com"));
}

} // namespace

namespace {

TEST(AccountIdentifierMask, MasksAddressesAndNumbersByUserPerceivedCharacters) {
    const struct {
        QString identifier;
        QString masked;
    } rows[] = {
        {QString(), QString()},
        {QStringLiteral("a@b.com"), QStringLiteral("a@b.com")},
        {QStringLiteral("ab@b.com"), QStringLiteral("ax@b.com")},
        {QStringLiteral("customer@example.com"), QStringLiteral("cxxxxxxx@example.com")},
        {QStringLiteral("12"), QStringLiteral("12")},
        {QStringLiteral("+15551234"), QStringLiteral("xxxxxxx34")},
        {QStringLiteral("e\u0301le\u0300ve@x.org"), QStringLiteral("e\u0301xxxx@x.org")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(row.identifier), row.masked)
            << row.identifier.toStdString();
}

} // namespace
