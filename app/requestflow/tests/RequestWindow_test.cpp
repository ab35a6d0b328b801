// The request window: the host's request taken in (with and without a
// Selfsure token), the access controls, the right-hand screens and the
// device recount, Control-1 and -2, training, the console switch, and a
// standalone request from the typed identifier to the started session.

#include "testing/Screenshots.h"
#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/requestflow/TSScreenSharingRequestWindowController.h"
#include "app/requestflow/TSTrainingRequestViewController.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/SegmentedControl.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAccessible>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <thread>

namespace {

using namespace operations_testing;
using requestflow_testing::FakeStart;
using tessera::TSScreenSharingRequestWindowController;
using testing_support::waitUntil;

const QString WindowCustomer = QStringLiteral("jane@example.com");

void screenshot(QWidget* window, const QString& name) {
    testing_support::saveScreenshot(window, name);
}

QVariantMap device(const char* osType) {
    return {{"osType", osType}, {"deviceName", "A device"}, {"productName", "Phone"}, {"serialNumber", "C02XYZ123456"}};
}

class RequestWindowTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        hostOfNewerProtocol();
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              {{QStringLiteral("login"), {QStringLiteral("pat@corvana.example")}}});
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + WindowCustomer, {"mac-1"});
        identity->setDevices(TesseraService, "mailto:" + WindowCustomer, {"mac-1", "phone-1"});
        signIn({{"tesseraId", "4242"},
                {"tesseraProfile", QVariantMap{{"autoLogin", 0}, {"iOSSupport", 2}, {"NimbraIds", QVariantList{"pat@corvana.example"}}}}});
    }
    void TearDown() override {
        if (window) {
            window->windowWidget()->close();
            drainMainQueue();
            window.reset();
        }
        tessera::TSTrainingScreenSharing::sharedTrainingScreenSharing()->stopTrainingSession();
        RequestFlowScreenTest::TearDown();
    }
    void open() {
        window = std::make_shared<TSScreenSharingRequestWindowController>(
            tessera::composition::requestFlowApplication(tessera::TSMainViewController::sharedController(), windows, joins));
        window->windowDidLoad();
        window->showWindow();
        drainMainQueue();
    }
    bool rightShows(QWidget* view) const {
        return waitUntil([&] { return window->firstRightContainerSubview() == view; });
    }
    void controlKey(Qt::Key key) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(window->windowWidget(), &release);
    }

    std::shared_ptr<TSScreenSharingRequestWindowController> window;
};

TEST_F(RequestWindowTest, AHostRequestFillsTheCustomerAndItsTokenAsksForTheDevices) {
    open();
    const QVariantMap host{{"INTERACTION_ID", "I-1"}, {"CASEID", "77"}, {"CUSTOMER_CORVANA_ID", WindowCustomer}, {"SELFSURE_TOKEN", "t0k"}};
    window->createSessionForCustomerFromQuilletWithInfo(host);
    EXPECT_FALSE(window->isStandaloneSessionFromQuillet());
    EXPECT_EQ(window->customerDetail().caseId, "77");
    ASSERT_TRUE(waitUntil([&] { return webService->requestsOf(1031).size() == 1; }));
    webService->answerCode(0, {{"consentDetails", QVariantList{QVariantMap{{"consentStatus", "yes"}}}}}, 1031);
    drainMainQueue();
    EXPECT_FALSE(window->customerDetail().isSelfsureVerified) << "only \"YES\" verifies";
    EXPECT_EQ(window->leftVC()->corvanaIDDetail.customerCorvanaId, WindowCustomer);
    const QString logged = loggedMessages().join('\n');
    EXPECT_FALSE(logged.contains("t0k")) << "the token reaches no log line";
    EXPECT_FALSE(logged.contains(WindowCustomer)) << "nor the customer";

    // A second window: "YES" with devices.
    window->windowWidget()->close();
    drainMainQueue();
    open();
    window->createSessionForCustomerFromQuilletWithInfo(host);
    ASSERT_TRUE(waitUntil([&] { return webService->requestsOf(1031).size() == 2; }));
    webService->answerCode(0,
                           {{"consentDetails", QVariantList{QVariantMap{{"consentStatus", "YES"}}}},
                            {"deviceDetails", QVariantList{device("iOS"), device("iPadOS"), device("visionOS"), device("macOS"),
                                                           device("macOS")}}},
                           1031);
    ASSERT_TRUE(waitUntil([&] { return window->customerDetail().isSelfsureVerified; }));

    // A verified customer is validated at once; the selection recounts the
    // customer's devices from the device list (headsets stay as counted).
    ASSERT_TRUE(rightShows(window->osSelectionVC()));
    ASSERT_TRUE(waitUntil([&] { return window->osSelectionVC()->corvanaIDDetail.has_value(); }));
    const auto counts = window->osSelectionVC()->corvanaIDDetail->devices;
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->iOS, 3);
    EXPECT_EQ(counts->macOS, 2);
    EXPECT_EQ(counts->visionOS, window->customerDetail().devices->visionOS);
    EXPECT_EQ(window->osSelectionVC()->deviceListTableView()->rowCount(), 2) << "the iPhone and the iPad";
}

TEST_F(RequestWindowTest, AHostRequestWithoutItsInteractionStartsNothing) {
    open();
    window->createSessionForCustomerFromQuilletWithInfo({{"CUSTOMER_CORVANA_ID", WindowCustomer}, {"SELFSURE_TOKEN", "t0k"}});
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }));
    EXPECT_EQ(alerts->shown().front().alert.informativeText, tessera::localizedText("LOC_TSSInteractionIdEmpty"));
    EXPECT_TRUE(window->isStandaloneSessionFromQuillet());
    EXPECT_TRUE(webService->requestsOf(1031).empty());
    EXPECT_TRUE(waitUntil([&] { return !window->windowWidget()->isVisible(); }));
}

TEST_F(RequestWindowTest, TheAccessControls) {
    struct Case {
        QVariantMap profile;
        QVariant consoleError;
        bool iOSAccess;
        bool segmentShown;
    };
    const std::vector<Case> cases{
        {{{"iOSSupport", 2}}, QVariant(), true, true},
        {{{"iOSSupport", 0}}, QVariant::fromValue(platform::Error("serverResponseErrorDomain", 1082)), false, false},
        {{{"iOSSupport", "2"}}, QVariant::fromValue(platform::Error("serverResponseErrorDomain", 1014)), false, false},
        {{}, QVariant::fromValue(platform::Error("serverResponseErrorDomain", 1089)), false, false},
        {{{"iOSSupport", 1}}, QVariant::fromValue(platform::Error("serverResponseErrorDomain", 1083)), true, true},
    };
    open();
    for (const Case& c : cases) {
        signIn({{"tesseraProfile", c.profile},
                {"outpostProfile", c.consoleError.isValid() ? QVariantMap{{"profileErrorKey", c.consoleError}} : QVariantMap()}});
        window->refreshAccessControls();
        EXPECT_EQ(window->customerDetail().iOSAccess, c.iOSAccess);
        EXPECT_EQ(!window->segmentControl()->isHidden(), c.segmentShown);
    }
    signIn({{"tesseraProfile", QVariantMap{{"tamarackAccess", 2}}}});
    window->refreshAccessControls();
    EXPECT_FALSE(window->customerDetail().selfsureAccess);
    signIn({{"tesseraProfile", QVariantMap{{"tamarackAccess", 1}}}});
    window->refreshAccessControls();
    EXPECT_TRUE(window->customerDetail().selfsureAccess);
}

TEST_F(RequestWindowTest, PanesKeysBackAndTheConsoleSwitch) {
    open();
    ASSERT_TRUE(rightShows(window->initiatedVC()));
    // Assistive technology hears both panes as groups.
    for (QWidget* pane : {window->initialViewController()->leftContainer(), window->initialViewController()->rightContainer()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Grouping) << pane->accessibleName().toStdString();
    }
    controlKey(Qt::Key_1);
    EXPECT_EQ(window->firstRightContainerSubview(), window->initiatedVC()) << "Control-1 on the sign-in screen does nothing";

    tessera::CorvanaIDDetail detail;
    detail.customerCorvanaId = WindowCustomer;
    detail.iOSAccess = true;
    detail.devices = tessera::Devices{1, 1, 0};
    window->corvanaIDValidated(detail);
    ASSERT_TRUE(rightShows(window->osSelectionVC()));
    EXPECT_EQ(window->osSelectionVC()->selectedOS(), tessera::OS::iOS);
    controlKey(Qt::Key_2);
    EXPECT_EQ(window->osSelectionVC()->selectedOS(), tessera::OS::macOS);
    controlKey(Qt::Key_1);
    EXPECT_EQ(window->osSelectionVC()->selectedOS(), tessera::OS::iOS);
    QKeyEvent plain(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier);
    QApplication::sendEvent(window->windowWidget(), &plain);
    EXPECT_EQ(window->osSelectionVC()->selectedOS(), tessera::OS::iOS);
    screenshot(window->windowWidget(), QStringLiteral("request-window/system"));

    // Back while the panel's menu is open is ignored; then it goes back.
    window->setIsMenuOpen(true);
    window->didPressBack();
    drainMainQueue();
    EXPECT_EQ(window->firstRightContainerSubview(), window->osSelectionVC());
    window->setIsMenuOpen(false);
    window->didPressBack();
    ASSERT_TRUE(rightShows(window->initiatedVC()));

    // The console segment, standalone: an empty case id.
    window->switchTesseraOrOutpost(1);
    EXPECT_TRUE(window->outpostViewController()->view()->isVisible());
    window->switchTesseraOrOutpost(0);
    EXPECT_TRUE(window->initialViewController()->isVisible());
}

TEST_F(RequestWindowTest, TrainingShowsTheSheetAndStaysATrainingWindow) {
    const auto training = tessera::TSTrainingScreenSharing::sharedTrainingScreenSharing();
    training->initiateTrainingScreenSharingWithInfo(training->populateDefaultValuesForTraining({}));
    open();
    EXPECT_EQ(window->firstRightContainerSubview(), window->trainingVC());
    EXPECT_EQ(window->windowWidget()->windowTitle(), tessera::localizedText("LOC_TrainingModeTitle"));
    EXPECT_TRUE(window->toolBar()->isHidden());
    EXPECT_TRUE(window->isTrainingSessionInitiated());
    screenshot(window->windowWidget(), QStringLiteral("request-window/training"));
    training->stopTrainingSession();
    EXPECT_TRUE(window->isTrainingSessionInitiated()) << "a window that saw a training request keeps it";
}

TEST_F(RequestWindowTest, AStandaloneRequestFromTheIdentifierToTheStartedSession) {
    standalone();
    open();
    ASSERT_TRUE(waitUntil([&] { return window->initiatedVC()->result() == tessera::TSInitiatedVC::Result::success; }));
    screenshot(window->windowWidget(), QStringLiteral("request-window/sign-in"));

    tessera::CustomTextFieldView* field = window->leftVC()->customerCorvanaID();
    // The advisor sees the field to type into: the layout gave it room.
    EXPECT_GE(field->height(), field->textField()->sizeHint().height()) << "the identifier field has no height";
    EXPECT_TRUE(field->textField()->isVisible());
    field->textField()->setText(WindowCustomer);
    window->leftVC()->textDidChange();
    window->leftVC()->returnPressed();
    ASSERT_TRUE(rightShows(window->osSelectionVC()));
    ASSERT_TRUE(waitUntil([&] { return window->osSelectionVC()->connectButton()->isEnabled(); }));
    screenshot(window->windowWidget(), QStringLiteral("request-window/validated"));

    window->osSelectionVC()->connectButton()->click();
    ASSERT_TRUE(FakeStart::waitForCount(1));
    const QVariantMap details = FakeStart::at(0).details;
    EXPECT_EQ(details.value("SS_ORIGIN"), "STANDALONE");
    EXPECT_EQ(details.value("INTERACTION_ID"), "DEAD");
    EXPECT_EQ(details.value("CUSTOMER_CORVANA_ID"), WindowCustomer);
    EXPECT_EQ(details.value("iOSSession"), "YES");
    EXPECT_EQ(details.value("deviceCount").toLongLong(), 1);

    FakeStart::at(0).handler(QVariantMap{{"responseCode", number(0)},
                                         {"returnParams", QVariantMap{{"sessionId", "S-1"}}},
                                         {"mergeParams", QVariantMap{{"sessionId", "S-1"}, {"lsid", "L-1"}}}},
                             std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(windows->mutex);
        return windows->shownRequests.size() == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return !window->windowWidget()->isVisible(); }));
    const QVariantList entries =
        tessera::TSUserSession::currentSession()->info().value("WindowList").toMap().value(window->windowIdentifier()).toList();
    EXPECT_EQ(entries.size(), 1);
}

// A console session made in the window: closing tells the web service of
// its end first, with the window disabled, and the main thread goes on.
class HeldConsole : public tessera::ConsoleContainer {
public:
    explicit HeldConsole(std::shared_ptr<tessera::TSScreenSharingRequest> session) : session_(std::move(session)) {}
    QWidget* view() override { return &view_; }
    void setQuilletInfoDictionary(const QVariantMap&) override {}
    void showOutpostScreenSharingRequestView(const QString&) override {}
    std::shared_ptr<tessera::TSScreenSharingRequest> requestSession() const override { return session_; }
    void executeOutpostEndSessionApiWithResponseHandler(std::function<void()> handler) override { *ending = std::move(handler); }
    void showOutpostProgressViewForConsultTransferScenario() override { ++*consultTransfers; }
    std::shared_ptr<std::function<void()>> ending = std::make_shared<std::function<void()>>();
    std::shared_ptr<int> consultTransfers = std::make_shared<int>(0);

private:
    QWidget view_;
    std::shared_ptr<tessera::TSScreenSharingRequest> session_;
};

TEST_F(RequestWindowTest, AWindowHeldOnlyWhileOpenOutlivesItsOwnClose) {
    open();
    // Only the open window holds its controller now, as in the application.
    const std::weak_ptr<TSScreenSharingRequestWindowController> held = window;
    QWidget* shown = window->windowWidget();
    window.reset();
    ASSERT_FALSE(held.expired());
    shown->close();
    EXPECT_FALSE(held.expired()) << "the controller went inside its window's close";
    drainMainQueue();
    EXPECT_TRUE(held.expired()) << "the closed window's controller stays";
}

TEST_F(RequestWindowTest, ClosingWithAConsoleSessionWaitsForItsEndWithoutBlocking) {
    const auto session = tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "L-7"}});
    auto ending = std::make_shared<std::function<void()>>();
    tessera::ConsoleContainer::setMaker([session, ending] {
        auto console = std::make_unique<HeldConsole>(session);
        console->ending = ending;
        return console;
    });
    open();
    tessera::ConsoleContainer::setMaker(nullptr);
    window->windowWidget()->close();
    drainMainQueue();
    EXPECT_TRUE(window->windowWidget()->isVisible()) << "the window waits for the end";
    EXPECT_FALSE(window->windowWidget()->isEnabled());
    ASSERT_TRUE(*ending);
    {
        std::lock_guard lock(windows->mutex);
        EXPECT_EQ(windows->removedRequests.size(), 1u);
    }
    std::thread([ending] { (*ending)(); }).join();
    EXPECT_TRUE(waitUntil([&] { return !window->windowWidget()->isVisible(); }));
}

TEST_F(RequestWindowTest, AConsultOrTransferOfTheHostsConsoleSessionReachesTheConsole) {
    auto consultTransfers = std::make_shared<int>(0);
    tessera::ConsoleContainer::setMaker([consultTransfers] {
        auto console = std::make_unique<HeldConsole>(nullptr);
        console->consultTransfers = consultTransfers;
        return console;
    });
    open();
    tessera::ConsoleContainer::setMaker(nullptr);
    const auto linked = [](const char* sessionId) {
        platform::NotificationCenter::defaultCenter().post(tessera::TSMainViewController::ConsultTransferOutpostViewUpdate, nullptr,
                                                           {{"sessionId", QString::fromLatin1(sessionId)}});
        drainMainQueue();
    };
    linked("EXT-5");
    EXPECT_EQ(*consultTransfers, 0) << "no console join in the host's details";
    window->createSessionForCustomerFromQuilletWithInfo(
        {{"INTERACTION_ID", "I-5"}, {"ssType", "RA"}, {"isJoinOutpostSessionSuccesful", true}, {"sessionId", "EXT-5"}});
    linked("EXT-6");
    EXPECT_EQ(*consultTransfers, 0) << "another console session";
    linked("EXT-5");
    EXPECT_EQ(*consultTransfers, 1);
}

} // namespace
