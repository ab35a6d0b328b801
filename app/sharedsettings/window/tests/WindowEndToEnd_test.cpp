// A shared-settings window from a host's request to the customer's settings,
// over the real screen-sharing view and the local identity messaging, against
// the simulated customer device: the sign-in, the customer's identifier
// verified, the system chosen, the session connected and followed, the
// settings shown, and the close signing out.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/TSConfigurationManager.h"
#include "app/sharedsettings/window/SharedSettingsWindowController.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/PropertyList.h"
#include "testing/Screenshots.h"
#include "testing/device/DeviceProcess.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using namespace shareflow_testing;
using namespace std::chrono_literals;
using tessera::SharedSettingsMainViewController;
using tessera::SharedSettingsWindowController;
using testing_support::waitUntil;
using Screen = SharedSettingsWindowController::Screen;

const QString ProductService = QStringLiteral("com.corvana.private.alloy.tessera");

class WindowEndToEndTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        ASSERT_TRUE(store.isValid());
        // The advisor signed in to the cloud service; the customer known on both
        // services with one Mac.
        const QString destination = QStringLiteral("mailto:") + account();
        const QVariantMap known{{destination, QVariantMap{{"PushTokens", QVariantList{QByteArray("mac-token")}}}}};
        const QVariantMap identities{
            {"Accounts", QVariantMap{{platform::IdentityMessaging::ScreenSharingServiceName,
                                      QVariantList{QVariantMap{{"LoginID", "pat@corvana.example"}, {"AliasStrings", QVariantList{"pat@corvana.example"}}}}}}},
            {"Destinations", QVariantMap{{platform::IdentityMessaging::ScreenSharingServiceName, known}, {ProductService, known}}}};
        const QString path = store.filePath(QStringLiteral("identities.plist"));
        ASSERT_TRUE(platform::writePropertyListFile(path, identities, platform::PlistFormat::Xml));
        platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>(path));

        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(1, host);
        tessera::TSMainViewController::sharedController()->setIsStandalone(false);
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(true);
        session()->setInfo({{"tesseraId", "4242"}, {"advisorZuid", "Z-1"}, {"fromId", "pat@corvana.example"},
                            {"advisorBusinessUnit", "PW"}, {"advisorSiteName", "Cork"}});
        tessera::TSConfigurationManager::validateConfiguration();
        webService->replyTo(1052, QVariantMap{{"responseCode", number(0)},
                                              {"returnParams", QVariantMap{{"clientConfigs", QVariantList{QVariantMap{{"name", "TS_ENVIRONMENT_CODE"}, {"value", "1"}}}}}}});
        ASSERT_TRUE(device.start({QStringLiteral("--account"), account()}));
        ASSERT_TRUE(device.set(QStringLiteral("invite"), QStringLiteral("ignore")));
        ASSERT_TRUE(device.set(QStringLiteral("token"), QStringLiteral("tok-1")));
    }
    void TearDown() override {
        for (const auto& registered : SharedSettingsMainViewController::shared()->windowControllers())
            SharedSettingsMainViewController::shared()->removeSharedSharedSettingsWindowController(registered);
        controller.reset();
        mainQueue->runUntilIdle();
        tessera::TSConfigurationManager::resetForTesting();
        ShareFlowTest::TearDown();
    }
    static QString account() {
        return QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
    }
    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(ENGINE_FIXTURES)) + QLatin1Char('/') + QLatin1String(name);
    }
    // Runs the share flows' main queue, in virtual time too, until the condition holds.
    bool until(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                mainQueue->advance(100ms);
                return condition();
            },
            30s);
    }

    QTemporaryDir store;
    std::shared_ptr<channels_testing::RecordingChannel> host = std::make_shared<channels_testing::RecordingChannel>();
    std::shared_ptr<SharedSettingsWindowController> controller;
    testing_support::DeviceProcess device;
};

TEST_F(WindowEndToEndTest, AHostsRequestFromSignInToTheCustomersSettings) {
    controller = SharedSettingsWindowController::create(
        tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController()));
    controller->createSharedSettingsModel(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"CUSTOMER_CORVANA_ID", account()},
                                                      {"INTERACTION_ID", "I-1"}, {"lsid", "L-1"}});
    controller->showWindow();
    SharedSettingsMainViewController::shared()->addWindowController(controller);
    ASSERT_TRUE(until([&] { return !webService->requestsOf(5001).empty(); }));
    webService->replyTo(5001, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"sstId", "S-1"}, {"tesseraId", "4242"}, {"businessUnit", "PW"}}}});

    // The settings configuration: the application's own, which shows every setting.
    ASSERT_TRUE(until([&] { return !webService->requestsOf(6051).empty(); }));
    const auto configuration =
        platform::readPropertyListFile(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/SettingsConfiguration.plist")));
    ASSERT_TRUE(configuration.ok());
    webService->replyTo(6051, *configuration);

    // The host's customer is in the field: verified with the identity service.
    auto* panel = controller->leftViewController();
    ASSERT_TRUE(until([&] { return panel->customerCorvanaID()->textField()->text() == account(); }));
    testing_support::saveScreenshot(controller->window(), QStringLiteral("shared-settings-window/launch"));
    panel->verifyInputClicked(panel->customerCorvanaID()->textField()->text());
    ASSERT_TRUE(until([&] { return controller->shownScreen() == Screen::OSSelection; }));
    testing_support::saveScreenshot(controller->window(), QStringLiteral("shared-settings-window/system-choice"));

    // The customer's Mac; Connect initiates the session.
    auto* choice = controller->osSelectionViewController();
    choice->btnmacOSClicked();
    ASSERT_TRUE(choice->btnConnect()->isEnabled());
    choice->btnConnectClicked();
    ASSERT_TRUE(until([&] { return !webService->requestsOf(5004).empty(); }));
    webService->replyTo(5004, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"sstId", "S-1"}, {"ssToken", "tok-1"}, {"sstSessionId", "SS-1"},
                                                                       {"ssType", "SST"}, {"lsid", "L-1"}}}});
    ASSERT_TRUE(until([&] { return controller->shownScreen() == Screen::Progress; }));

    // The device is invited, accepts and shares its settings.
    ASSERT_TRUE(device.waitFor(QStringLiteral("invited shared-settings"), 30s));
    testing_support::saveScreenshot(controller->window(), QStringLiteral("shared-settings-window/progress"));
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        device.command(QStringLiteral("message ") + QLatin1String(state));
    device.command(QStringLiteral("settings ") + fixture("settings-macos.json"));
    ASSERT_TRUE(device.waitFor(QStringLiteral("settings-sent")));
    ASSERT_TRUE(until([&] { return controller->shownScreen() == Screen::Result; }));
    EXPECT_GT(controller->resultViewController()->tblViewSettings()->rowCount(), 0);
    EXPECT_EQ(controller->windowValues().customerSerialNumber, "C02SIM0001");
    EXPECT_EQ(controller->windowValues().customerOSVersion, "14.6");
    testing_support::saveScreenshot(controller->window(), QStringLiteral("shared-settings-window/result"));

    // Asked again, the same Mac has one setting changed: its row is marked.
    auto* result = controller->resultViewController();
    result->btnResendRequestClicked();
    EXPECT_EQ(controller->shownScreen(), Screen::Progress);
    ASSERT_TRUE(until([&] { return webService->requestsOf(5004).size() == 2; }));
    webService->replyTo(5004, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"sstId", "S-1"}, {"ssToken", "tok-1"}, {"sstSessionId", "SS-1"},
                                                                       {"ssType", "SST"}, {"lsid", "L-1"}}}});
    // The new invitation follows the engine's timers: the share flows' queue runs while the device is awaited.
    ASSERT_TRUE(until([&] { return device.waitFor(QStringLiteral("invited shared-settings"), 20ms).has_value(); }));
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        device.command(QStringLiteral("message ") + QLatin1String(state));
    device.command(QStringLiteral("settings ") + fixture("settings-macos-changed.json"));
    ASSERT_TRUE(device.waitFor(QStringLiteral("settings-sent")));
    ASSERT_TRUE(until([&] { return controller->shownScreen() == Screen::Result; }));
    int marked = 0;
    for (int row = 0; row < result->tblViewSettings()->rowCount(); ++row) {
        QWidget* marker = result->rowWidget(row)->findChild<QWidget*>(QStringLiteral("visualIndicatorForUpdatedSettingsButton"));
        marked += marker && !marker->isHidden();
    }
    EXPECT_EQ(marked, 1);
    testing_support::saveScreenshot(controller->window(), QStringLiteral("shared-settings-window/result-again"));

    // Closing asks first (a session shows), then stops, unregisters and signs out.
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    controller->window()->close();
    ASSERT_TRUE(until([&] { return !webService->requestsOf(5002).empty(); }));
    EXPECT_TRUE(SharedSettingsMainViewController::shared()->windowControllers().isEmpty());
}

} // namespace
