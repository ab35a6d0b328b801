// A whole shared-settings session over the real screen-sharing view and the
// local identity messaging, against the simulated customer device: the
// shared-settings invitation, the device's states and settings from a
// "token:" sender, the device update and the host's status; and a decline.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/TSConfigurationManager.h"
#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "app/logging/Loggable.h"
#include "testing/RecordingLogger.h"
#include "testing/device/DeviceProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using namespace shareflow_testing;
using testing_support::waitUntil;

constexpr auto Long = std::chrono::seconds(30);

// The progress screen as the engine sees it, around a real session view.
class RealViewScreen : public tessera::SharedSettingsProgressController {
public:
    std::shared_ptr<tessera::SharedSettingsSessionView> sessionView() override { return adapter; }
    void updateDeviceCountUI() override {}
    void showSessionError(const platform::Error& error) override { errors.push_back(error); }
    void setScreensharingResponseReceived(bool received) override { responseReceived = received; }
    void sessionInit() override {}
    void customerDeviceInfo(const QVariantMap& info) override { deviceInfos.push_back(info); }

    platform::screensharing::ScreenSharingView view;
    std::shared_ptr<tessera::ScreenSharingSessionView> adapter = std::make_shared<tessera::ScreenSharingSessionView>(view);
    std::vector<platform::Error> errors;
    bool responseReceived = false;
    std::vector<QVariantMap> deviceInfos;
};

class EngineEndToEndTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        // The local identity messaging: invitations go to the device's socket.
        platform::IdentityMessaging::setShared(nullptr);
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(1, host);
        tessera::TSMainViewController::sharedController()->setIsStandalone(false);
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(true);
        session()->setInfo({{"tesseraId", "4242"}, {"advisorZuid", "Z-1"}, {"fromId", "pat@corvana.example"}, {"advisorBusinessUnit", "PW"}});
        customer = prepareRequest({{"CUSTOMER_CORVANA_ID", account()}, {"iOSSession", "NO"}, {"INTERACTION_ID", "I-1"}, {"SS_ORIGIN", "QUILLET"}});
        setAdvisorFields([](tessera::AdvisorInfoFields& fields) { fields.sstID = QStringLiteral("S-1"); });
        tessera::SessionInfo info;
        info.sessionDetails = tessera::SessionDetails{QStringLiteral("S-1"), QStringLiteral("tok-1"), QStringLiteral("SS-1"),
                                                      QStringLiteral("SST"), QStringLiteral("L-1")};
        customer->setSessionInitiationDetails(info);
        engine = tessera::SharedSettingsProgressViewModel::create(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
        engine->setSessionRequest(request);
        tessera::TSConfigurationManager::validateConfiguration();
        webService->replyTo(1052, QVariantMap{{"responseCode", platform::number(qint64(0))},
                                              {"returnParams", QVariantMap{{"clientConfigs", QVariantList{QVariantMap{{"name", "TS_ENVIRONMENT_CODE"}, {"value", "1"}}}}}}});
        ASSERT_TRUE(device.start({QStringLiteral("--account"), account()}));
        ASSERT_TRUE(device.set(QStringLiteral("invite"), QStringLiteral("ignore")));
        ASSERT_TRUE(device.set(QStringLiteral("token"), QStringLiteral("tok-1")));
    }
    void TearDown() override {
        engine.reset();
        tessera::TSConfigurationManager::resetForTesting();
        ShareFlowTest::TearDown();
    }
    static QString account() {
        return QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(ENGINE_FIXTURES)) + QLatin1Char('/') + QLatin1String(name);
    }
    // Runs the main queues until the condition holds.
    bool until(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                mainQueue->runUntilIdle();
                return condition();
            },
            Long);
    }
    std::vector<QVariantMap> updates() const {
        std::vector<QVariantMap> inputs;
        for (const QVariantMap& request : webService->requestsOf(5011))
            inputs.push_back(request.value("inputParams").toMap());
        return inputs;
    }

    std::shared_ptr<channels_testing::RecordingChannel> host = std::make_shared<channels_testing::RecordingChannel>();
    std::shared_ptr<RealViewScreen> screen = std::make_shared<RealViewScreen>();
    std::shared_ptr<tessera::SharedSettingsProgressViewModel> engine;
    std::shared_ptr<tessera::TSBaseShareSessionModel> customer;
    testing_support::DeviceProcess device;
};

TEST_F(EngineEndToEndTest, TheCustomersSettingsArriveFromTheDevice) {
    engine->createSession(screen);
    ASSERT_TRUE(device.waitFor(QStringLiteral("invited shared-settings")));
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        device.command(QStringLiteral("message ") + QLatin1String(state));
    ASSERT_TRUE(until([&] {
        return customer->progressViewDetailsModel()->sessionUserInfo().value("deviceState").toMap().contains("TCAccepted");
    }));
    device.command(QStringLiteral("settings ") + fixture("settings-macos.json"));
    ASSERT_TRUE(device.waitFor(QStringLiteral("settings-sent")));
    ASSERT_TRUE(until([&] { return screen->responseReceived; }));
    EXPECT_TRUE(screen->errors.empty());
    const auto progress = customer->progressViewDetailsModel();
    EXPECT_EQ(progress->customerSessionStatus(), "Settings");
    EXPECT_EQ(progress->userSettings().value("SerialNumber"), "C02SIM0001");
    EXPECT_EQ(progress->sessionUserInfo().value("deviceState").toMap(),
              (QVariantMap{{"InviteDisplayed", platform::number(qint64(1))}, {"InviteAccepted", platform::number(qint64(1))},
                           {"TCAccepted", platform::number(qint64(1))}}));
    ASSERT_EQ(updates().size(), 1);
    EXPECT_EQ(updates().front().value("sessionStatus"), "5");
    EXPECT_EQ(updates().front().value("deviceInfo").toMap().value("machineName"), "Kim's MacBook");
    int statuses = 0;
    for (const QVariant& sent : host->sent())
        statuses += sent.toMap().value("EVENT_TYPE") == "SESSION_STATUS";
    EXPECT_EQ(statuses, 1);
    bool recorded = false;
    for (const QVariantMap& event : webService->requestsOf(5006))
        recorded = recorded || event.value("inputParams").toMap().value("eventId").toLongLong() == 7033;
    EXPECT_TRUE(recorded);
}

TEST_F(EngineEndToEndTest, ADeclineEndsTheInvitationWithOneUpdate) {
    engine->createSession(screen);
    ASSERT_TRUE(device.waitFor(QStringLiteral("invited shared-settings")));
    device.command(QStringLiteral("message UserDeclined"));
    ASSERT_TRUE(until([&] { return !screen->errors.empty(); }));
    EXPECT_EQ(screen->errors.front().domain(), "UserDeclined");
    ASSERT_EQ(updates().size(), 1);
    EXPECT_EQ(updates().front().value("sessionStatus"), "4");
    EXPECT_EQ(updates().front().value("statusReason"), "IXSCode=2, IXSReason=RemoteDeclined");
    // The device is not known at the end: five empty texts.
    EXPECT_EQ(updates().front().value("deviceInfo").toMap(),
              (QVariantMap{{"userName", ""}, {"machineName", ""}, {"serialNumber", ""}, {"machineModelId", ""}, {"osVersion", ""}}));

    // The customer declines again: the session ended already, and its end is reported once.
    device.command(QStringLiteral("message UserDeclined"));
    device.command(QStringLiteral("message InviteDisplayed"));
    ASSERT_TRUE(until([&] {
        return customer->progressViewDetailsModel()->sessionUserInfo().value("deviceState").toMap().contains("InviteDisplayed");
    }));
    EXPECT_EQ(updates().size(), 1u);
    EXPECT_EQ(screen->errors.size(), 1u);
}

TEST_F(EngineEndToEndTest, AnInvitationDeclinedNamesTheCustomerMaskedOnTheScreenAndNotInTheLog) {
    const auto log = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(log);
    tessera::CorvanaIDDetail typed;
    typed.customerCorvanaId = account();
    customer->setCorvanaIDDetail(typed);
    ASSERT_TRUE(device.set(QStringLiteral("invite"), QStringLiteral("decline")));
    engine->createSession(screen);
    ASSERT_TRUE(device.waitFor(QStringLiteral("declined")));
    ASSERT_TRUE(until([&] { return !screen->errors.empty(); }));
    EXPECT_EQ(screen->errors.front().domain(), "UserDeclined");
    const QString said = screen->errors.front().localizedDescription();
    EXPECT_TRUE(said.contains(tessera::customerIdentifierMaskedForDisplay(account()))) << said.toStdString();
    EXPECT_FALSE(said.contains(account())) << "the customer's identifier in clear: " << said.toStdString();
    for (const QString& line : log->takeTexts())
        EXPECT_FALSE(line.contains(account(), Qt::CaseInsensitive)) << line.toStdString();
}

TEST_F(EngineEndToEndTest, SettingsTooLongForAMessageAreNotReportedAsSent) {
    engine->createSession(screen);
    ASSERT_TRUE(device.waitFor(QStringLiteral("invited shared-settings")));
    QTemporaryDir folder;
    QFile large(folder.filePath(QStringLiteral("large.json")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QJsonDocument(QJsonObject{{"SerialNumber", "C02SIM0001"}, {"Notes", QString(1100 * 1024, u'x')}}).toJson());
    large.close();
    device.command(QStringLiteral("settings ") + large.fileName());
    ASSERT_TRUE(device.waitFor(QStringLiteral("error settings not sent"))) << "the device said it sent what could not go";
    EXPECT_FALSE(device.lines().contains(QStringLiteral("settings-sent")));
}

} // namespace
