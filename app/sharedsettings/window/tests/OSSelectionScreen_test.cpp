// The operating-system choice on its widgets, offscreen: the devices of a
// Selfsure customer by system, the counts of one who is not, the empty state,
// the captions with and without headset support, Back with a menu open, and
// Connect through the initiate request to the window's delegate.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/requestflow/DeviceListTableCell.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/window/SharedSettingsOSSelectionViewController.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "testing/Waiting.h"

#include <QTableWidget>

namespace {

using namespace shareflow_testing;
using tessera::Device;
using tessera::OS;
using tessera::SharedSettingsOSSelectionViewController;

class RecordingOSWindow : public tessera::SharedSettingsOSSelectionViewDelegate, public tessera::SharedSettingsOSSelectionWindow {
public:
    void backClicked() override { calls << "back"; }
    void connectClicked() override { calls << "connect"; }
    void sessionInit() override { calls << "sessionInit"; }
    bool isMenuOpen() const override { return menuOpen; }
    void setIsMenuOpen(bool open) override { menuOpen = open; }
    bool isBackButtonClickedOnOSSelectionScreen() const override { return backFlag; }
    void setIsBackButtonClickedOnOSSelectionScreen(bool clicked) override { backFlag = clicked; }
    QStringList calls;
    bool menuOpen = false;
    bool backFlag = false;
};

Device device(const QString& osType, const QString& name) {
    Device made;
    made.osType = osType;
    made.name = name;
    made.productName = osType == QLatin1String("macOS") ? QStringLiteral("MacBook Pro") : QStringLiteral("iPhone");
    made.serialNumber = QStringLiteral("C02XYZ123");
    return made;
}

class OSSelectionScreenTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        screen = std::make_unique<SharedSettingsOSSelectionViewController>(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
        viewModel = screen->viewModelPointer();
        session = prepareRequest({{"SS_ORIGIN", "QUILLET"}});
        screen->delegate = window;
        screen->windowController = window;
        screen->view()->show();
    }
    void TearDown() override {
        screen.reset();
        tessera::setLocalizedTextLookupForTesting(nullptr);
        ShareFlowTest::TearDown();
    }
    void customer(bool selfsure, const QList<Device>& devices, tessera::Devices counts = {}) {
        tessera::CorvanaIDDetail detail;
        detail.customerCorvanaId = QStringLiteral("jane@example.com");
        detail.isSelfsureVerified = selfsure;
        detail.devices = counts;
        session->setCorvanaIDDetail(detail);
        session->setDevices(devices);
    }
    void appear() {
        screen->viewDidLoad();
        screen->viewWillAppear();
        mainQueue->runUntilIdle();
    }
    int rows() const { return qobject_cast<QTableWidget*>(screen->element("deviceListTableView"))->rowCount(); }
    bool shown(const char* name) const { return !screen->element(name)->isHidden(); }

    std::unique_ptr<SharedSettingsOSSelectionViewController> screen;
    std::shared_ptr<RecordingOSWindow> window = std::make_shared<RecordingOSWindow>();
    std::shared_ptr<tessera::TSBaseShareSessionModel> session;
};

TEST_F(OSSelectionScreenTest, ASelfsureCustomersDevicesByChosenSystem) {
    customer(true, {device("iOS", "one"), device("macOS", "mac"), device("iPadOS", "pad"), device("iOS", "two")});
    appear();
    EXPECT_TRUE(screen->isDeviceListLaidOut());
    EXPECT_EQ(screen->label("lblOSSelectionTitle")->text(), "LOC_OperatingSystemSELFSURE_SST");
    EXPECT_EQ(rows(), 3) << "iPadOS is listed under iOS";
    EXPECT_EQ(screen->listViewHeight(), 284);
    EXPECT_TRUE(screen->btnConnect()->isEnabled());
    EXPECT_EQ(session->progressViewDetailsModel()->deviceCount(), "3");
    auto* table = qobject_cast<QTableWidget*>(screen->element("deviceListTableView"));
    const auto cloudTag = [table](int row) {
        return static_cast<tessera::DeviceListTableCell*>(table->cellWidget(row, 0))->imgViewCloudIcon()->property("tag").toInt();
    };
    EXPECT_EQ(cloudTag(0), 9898);
    EXPECT_EQ(cloudTag(2), 9900);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "YES");

    screen->btnmacOSClicked();
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(screen->btnConnect()->isEnabled());
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "NO");
}

TEST_F(OSSelectionScreenTest, ASelfsureCustomerWithoutDevicesSeesOnlyTheMessageAndTheButtons) {
    customer(true, {});
    appear();
    EXPECT_TRUE(shown("lblNoDeviceList"));
    EXPECT_EQ(screen->label("lblNoDeviceList")->text(), "LOC_SSTNoDeviceListMessage");
    for (const char* gone : {"osSelectionViewContainer", "deviceListTableView", "lblOSSelectionTitle", "btniOS", "btnMacOS"})
        EXPECT_FALSE(shown(gone)) << gone;
    EXPECT_TRUE(screen->btnBack()->isEnabled());
    EXPECT_FALSE(screen->btnConnect()->isEnabled());
}

TEST_F(OSSelectionScreenTest, ACustomerNotSelfsureVerifiedByCounts) {
    customer(false, {}, tessera::Devices{0, 2, 0});
    appear();
    EXPECT_FALSE(screen->isDeviceListLaidOut());
    EXPECT_EQ(screen->listViewHeight(), 0);
    // Only the Mac has a device: it is the choice, and Connect is on.
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "NO");
    EXPECT_TRUE(screen->btnConnect()->isEnabled());
    EXPECT_EQ(screen->label("btniOSDeviceCount")->text(), "LOC_SharedSettingsiOSDeviceValidVersion (0)");
    screen->btniOSClicked();
    EXPECT_FALSE(screen->btnConnect()->isEnabled()) << "no iOS device";
    screen->btnmacOSClicked();
    EXPECT_TRUE(screen->btnConnect()->isEnabled());
    EXPECT_TRUE(shown("labelMacOSDeviceCount"));
    EXPECT_FALSE(shown("labeliOSDeviceCount"));
    EXPECT_EQ(session->progressViewDetailsModel()->deviceCount(), "2");

    // With headset support the captions carry no counts, and no count label shows.
    ShareFlowTest::session()->setInfoValue(QStringLiteral("visionOSEnabled"), true);
    screen->viewWillAppear();
    EXPECT_EQ(screen->label("btnMacOSDeviceCount")->text(), "LOC_SharedSettingsmacOSDeviceValidVersion");
    EXPECT_FALSE(shown("labelMacOSDeviceCount"));
    EXPECT_FALSE(shown("labeliOSDeviceCount"));
}

TEST_F(OSSelectionScreenTest, BackWithAMenuOpenKeepsTheCustomerButSetsTheFlags) {
    customer(true, {device("iOS", "one")});
    appear();
    window->menuOpen = true;
    screen->btnBackClicked();
    EXPECT_TRUE(window->calls.isEmpty());
    EXPECT_TRUE(session->corvanaIDDetail().isSelfsureVerified);
    EXPECT_TRUE(window->backFlag);
    EXPECT_FALSE(window->menuOpen);

    screen->btnBackClicked();
    EXPECT_EQ(window->calls, QStringList{"back"});
    EXPECT_FALSE(session->corvanaIDDetail().isSelfsureVerified);

    // The next appearance clears the back flag.
    screen->viewDidAppear();
    EXPECT_FALSE(window->backFlag);
}

TEST_F(OSSelectionScreenTest, ConnectInitiatesTheSessionAndTellsTheWindowInOrder) {
    customer(false, {}, tessera::Devices{1, 0, 0});
    ShareFlowTest::session()->setInfo({{"fromId", "ann@corvana.example"}, {"advisorBusinessUnit", "AC"}});
    setAdvisorFields([](tessera::AdvisorInfoFields& fields) { fields.sstID = QStringLiteral("SST-ADVISOR"); });
    appear();

    // A refused initiation: the sheet, and the advisor stays.
    screen->btnConnectClicked();
    mainQueue->runUntilIdle();
    EXPECT_TRUE(screen->isProgressAnimating());
    ASSERT_FALSE(webService->requestsOf(5004).empty());
    webService->replyTo(5004, QVariant(), platform::Error(QStringLiteral("test"), 5));
    ASSERT_TRUE(testing_support::waitUntil([&] {
        mainQueue->runUntilIdle();
        return !alerts->shown().empty();
    }));
    EXPECT_EQ(alerts->shown().back().alert.messageText, "LOC_SessionCreationFailedTitle");
    EXPECT_FALSE(screen->isProgressAnimating());
    EXPECT_TRUE(window->calls.isEmpty());

    screen->btnConnectClicked();
    mainQueue->runUntilIdle();
    webService->replyTo(5004, QVariantMap{{"responseCode", number(0)}, {"returnParams", QVariantMap{{"sstSessionId", "SESSION-1"}, {"lsid", "L-1"}}}});
    ASSERT_TRUE(testing_support::waitUntil([&] {
        mainQueue->runUntilIdle();
        return window->calls.size() == 2;
    }));
    EXPECT_EQ(window->calls, (QStringList{"sessionInit", "connect"}));
    EXPECT_EQ(session->sessionInitiationDetails()->sessionDetails->sstSessionId, QStringLiteral("SESSION-1"));
    EXPECT_FALSE(webService->requestsOf(5006).empty()) << "the 7010 event";
}

} // namespace
