// The operating-system selection screen and the request's start: the tiles
// and the device table, the identity-account check, the request details by
// origin and training, the start operation's outcomes, the Selfsure entry of
// "WindowList", and the hand-over of a join. The start operation is a fake
// that the test answers.

#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/requestflow/RequestDetails.h"
#include "app/requestflow/TSOSSelectionViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "testing/FoundationComposition.h"
#include "testing/RecordingLogger.h"
#include "testing/Screenshots.h"
#include "testing/Waiting.h"
#include "platform/ui/Legibility.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

using namespace operations_testing;
using requestflow_testing::FakeRequestWindow;
using requestflow_testing::FakeStart;
using tessera::CorvanaIDDetail;
using tessera::OS;
using tessera::TSOSSelectionViewController;
using testing_support::waitUntil;

const QString Customer = QStringLiteral("jane@example.com");

class RecordingDelegate : public tessera::TSOSSelectionViewControllerDelegate {
public:
    void didPressBack() override { calls.append("back"); }
    void startScreenSharingSession(OS os) override { calls.append(QStringLiteral("start:%1").arg(int(os))); }
    QStringList calls;
};

tessera::Device device(const char* osType, const char* name) {
    tessera::Device d;
    d.osType = QString::fromLatin1(osType);
    d.name = QString::fromLatin1(name);
    d.productName = d.name;
    d.serialNumber = QStringLiteral("C02XYZ123456");
    return d;
}

CorvanaIDDetail customer(tessera::Devices counts, bool verified = false) {
    CorvanaIDDetail detail;
    detail.customerCorvanaId = QStringLiteral("  Jane@Example.com\t");
    detail.caseId = QStringLiteral("4711");
    detail.iOSAccess = true;
    detail.isSelfsureVerified = verified;
    detail.devices = counts;
    return detail;
}

class OSSelectionTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              {{QStringLiteral("login"), {QStringLiteral("other@corvana.example"), QStringLiteral("pat@corvana.example")}}});
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}, {"tesseraProfile", QVariantMap{{"NimbraIds", QVariantList{"pat@corvana.example"}}}}});
        screen = std::make_unique<TSOSSelectionViewController>(
            tessera::composition::requestFlowApplication(tessera::TSMainViewController::sharedController(), windows, joins));
        screen->delegate = &delegate;
        screen->requestWindow = &requestWindow;
        requestWindow.facts.windowIdentifier = QStringLiteral("W-1");
    }
    void TearDown() override {
        screen.reset();
        RequestFlowScreenTest::TearDown();
    }
    void show(const CorvanaIDDetail& detail, std::vector<tessera::Device> devices = {}) {
        screen->corvanaIDDetail = detail;
        screen->devices = std::move(devices);
        screen->setUpUI();
    }
    bool countShown(OS os) const { return !screen->tile(os).deviceCount->isHidden(); }
    static FakeStart::Started waitForStart() {
        EXPECT_TRUE(FakeStart::waitForCount(1));
        return FakeStart::at(0);
    }
    QStringList alertTexts() const {
        QStringList texts;
        for (const auto& shown : alerts->shown())
            texts.append(shown.alert.messageText);
        return texts;
    }
    QStringList eventTexts(qint64 eventId) const {
        QStringList texts;
        for (const QVariantMap& event : webService->requestsOf(1011)) {
            const QVariantMap input = event.value("inputParams").toMap();
            if (input.value("eventId").toLongLong() == eventId)
                texts.append(input.value("reasonText").toString());
        }
        return texts;
    }

    FakeRequestWindow requestWindow;
    RecordingDelegate delegate;
    std::unique_ptr<TSOSSelectionViewController> screen;
};

TEST_F(OSSelectionTest, TilesCountsAndTheDeviceTable) {
    // No counts: every count reads 0 and Connect stays off for every system.
    CorvanaIDDetail none = customer({});
    none.devices.reset();
    none.iOSAccess = false;
    show(none);
    EXPECT_EQ(screen->selectedOS(), OS::macOS) << "without iOS access the Mac is chosen";
    EXPECT_EQ(screen->tile(OS::iOS).deviceCount->text(), tessera::QuarkUtil::getDeviceCountString(0));
    for (const OS os : {OS::iOS, OS::macOS, OS::visionOS}) {
        screen->selectOS(os);
        EXPECT_FALSE(screen->connectButton()->isEnabled());
    }
    EXPECT_TRUE(screen->tile(OS::visionOS).view->isHidden());

    // A verified customer with two iPhones and an iPad: the table lists the
    // three, and the iOS count gives way to it; no headsets, so the headset
    // count shows.
    show(customer({3, 1, 0}, true), {device("iOS", "iPhone A"), device("macOS", "MacBook"), device("iPadOS", "iPad"),
                                     device("iOS", "iPhone B")});
    EXPECT_EQ(screen->selectedOS(), OS::iOS);
    EXPECT_EQ(screen->deviceListTableView()->rowCount(), 3);
    EXPECT_FALSE(countShown(OS::iOS));
    EXPECT_TRUE(screen->connectButton()->isEnabled());
    screen->selectOS(OS::visionOS);
    EXPECT_EQ(screen->deviceListTableView()->rowCount(), 0);
    EXPECT_TRUE(countShown(OS::visionOS));
    EXPECT_FALSE(screen->connectButton()->isEnabled());

    // Headset sessions on: the tile shows and no count text does.
    signIn({{"visionOSEnabled", true}});
    show(customer({1, 1, 1}));
    EXPECT_FALSE(screen->tile(OS::visionOS).view->isHidden());
    EXPECT_FALSE(countShown(OS::iOS) || countShown(OS::macOS) || countShown(OS::visionOS));
}

// A tile that has the keyboard shows it: its ring stands out of the tile
// at 3:1 at least, in the light palette and in a dark one.
TEST_F(OSSelectionTest, TheFocusedTileShowsItsRing) {
    show(customer({1, 1, 0}));
    for (const QPalette& palette : {QApplication::style()->standardPalette(), testing_support::darkPalette()}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        screen->setPalette(palette);
        screen->show();
        screen->activateWindow();
        QPushButton* mac = screen->tile(OS::macOS).button;
        mac->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing_support::waitUntil([&] { return mac->hasFocus(); }));
        const QImage focused = screen->grab().toImage();
        screen->tile(OS::iOS).button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !mac->hasFocus(); }));
        const QImage unfocused = screen->grab().toImage();
        // At the middle of the button's left edge, where the ring runs.
        const QPoint edge = mac->mapTo(screen.get(), QPoint(1, mac->height() / 2));
        EXPECT_GE(platform::ui::contrastRatio(focused.pixelColor(edge), unfocused.pixelColor(edge)), 3.0)
            << focused.pixelColor(edge).name().toStdString() << " on " << unfocused.pixelColor(edge).name().toStdString();
        // The chosen tile's too, on the selection's colour.
        QPushButton* chosen = screen->tile(OS::iOS).button;
        ASSERT_EQ(screen->selectedOS(), OS::iOS);
        const QImage chosenFocused = screen->grab().toImage();
        mac->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !chosen->hasFocus(); }));
        const QImage chosenUnfocused = screen->grab().toImage();
        const QPoint chosenEdge = chosen->mapTo(screen.get(), QPoint(1, chosen->height() / 2));
        EXPECT_GE(platform::ui::contrastRatio(chosenFocused.pixelColor(chosenEdge), chosenUnfocused.pixelColor(chosenEdge)), 3.0)
            << chosenFocused.pixelColor(chosenEdge).name().toStdString() << " on " << chosenUnfocused.pixelColor(chosenEdge).name().toStdString();
    }
    screen->setPalette(QPalette());
    EXPECT_TRUE(testing_support::saveScreenshot(screen.get(), QStringLiteral("request-window/system-choice-with-focus")));
}

TEST_F(OSSelectionTest, TheSignedInAccountsAgainstTheProfile) {
    const QVariantMap listed{{"NimbraIds", QVariantList{"pat@corvana.example"}}};
    const QVariantMap automatic{{"autoLogin", 1}, {"tesseraEmailId", "auto@corvana.example"},
                                {"NimbraIds", QVariantList{"pat@corvana.example"}}};
    struct Case {
        std::optional<QString> accounts;
        QVariantMap profile;
        bool valid;
    };
    const std::vector<Case> cases{
        {QStringLiteral("other@x.example,pat@corvana.example"), listed, true},
        {QStringLiteral("Pat@corvana.example"), listed, false},
        {std::nullopt, listed, false},
        {QStringLiteral("pat@corvana.example"), {}, false},
        {QStringLiteral("pat@corvana.example"), automatic, false},
        {QStringLiteral("auto@corvana.example"), automatic, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessera::checkNimbraIdExistIsValid(c.accounts, c.profile), c.valid) << c.accounts.value_or("none").toStdString();
}

TEST_F(OSSelectionTest, TheRequestDetailsByOriginAndTraining) {
    tessera::RequestDetailsInputs standalone;
    standalone.identifier = Customer;
    standalone.standalone = true;
    standalone.detail = customer({2, 0, 0});
    standalone.deviceCount = 2;
    QVariantMap details = tessera::detailsForScreenSharingRequest(standalone);
    EXPECT_EQ(details.value("SS_ORIGIN"), "STANDALONE");
    EXPECT_EQ(details.value("SWITCH_MODE"), "NORMAL");
    EXPECT_EQ(details.value("INTERACTION_ID"), "DEAD");
    EXPECT_EQ(details.value("PLACE_STATION_ID"), "NA");
    EXPECT_EQ(details.value("COMMUNICATION_TYPE"), "VOICE");
    EXPECT_TRUE(QRegularExpression("^[0-9]{6,7}$").match(details.value("CASEID").toString()).hasMatch());
    EXPECT_FALSE(details.contains("SERIAL_NO"));
    EXPECT_EQ(details.value("sessionType"), "PW");
    EXPECT_EQ(details.value("iOSSession"), "YES");
    EXPECT_EQ(details.value("deviceCount").toLongLong(), 2);
    EXPECT_EQ(details.value("primarySession"), true);
    for (int run = 0; run < 200; ++run) {
        const QString id = tessera::randomCaseID();
        ASSERT_TRUE(id.size() == 6 || id.size() == 7) << id.toStdString();
    }

    // A retail advisor keeps the customer's case; phone access with an
    // address stays "EMAIL".
    standalone.retailUnit = true;
    standalone.phoneNumberAccess = true;
    standalone.phoneNumber = [](const QString&) { return std::optional<QString>(); };
    details = tessera::detailsForScreenSharingRequest(standalone);
    EXPECT_EQ(details.value("CASEID"), "4711");
    EXPECT_EQ(details.value("type"), "EMAIL");
    standalone.phoneNumber = [](const QString&) { return std::optional<QString>("+15551234"); };
    EXPECT_EQ(tessera::detailsForScreenSharingRequest(standalone).value("CUSTOMER_CORVANA_ID"), "+15551234");

    // From the host: its values; a missing serial number is empty text.
    tessera::RequestDetailsInputs host;
    host.identifier = Customer;
    host.selectedOS = OS::macOS;
    host.window.hostRequest = {{"CASEID", "88"}, {"SWITCH_MODE", "TRANSFER"}, {"INTERACTION_ID", "I-1"}, {"PLACE_STATION_ID", 7}};
    details = tessera::detailsForScreenSharingRequest(host);
    EXPECT_EQ(details.value("SS_ORIGIN"), "QUILLET");
    EXPECT_EQ(details.value("CASEID"), "88");
    EXPECT_EQ(details.value("PLACE_STATION_ID"), "") << "a value that is not text is left out";
    EXPECT_EQ(details.value("SERIAL_NO"), "");
    EXPECT_EQ(details.value("iOSSession"), "NO");

    // A training request with entries wins, its missing case id included; an
    // empty one changes nothing.
    host.window.trainingSessionInfo = QVariantMap{{"INTERACTION_ID", "DEAF"}, {"isTrainingSession", true}};
    host.window.trainingSessionInitiated = true;
    details = tessera::detailsForScreenSharingRequest(host);
    EXPECT_EQ(details.value("CASEID"), "");
    EXPECT_EQ(details.value("INTERACTION_ID"), "DEAF");
    EXPECT_EQ(details.value("isTrainingSession"), true);
    EXPECT_EQ(details.value("sessionType"), "TR");
    host.window.trainingSessionInfo = QVariantMap();
    EXPECT_EQ(tessera::detailsForScreenSharingRequest(host).value("CASEID"), "88");
}

TEST_F(OSSelectionTest, TheSelfsureEntryOfTheWindowList) {
    CorvanaIDDetail verified = customer({1, 0, 0}, true);
    verified.customerCorvanaId = Customer;
    const QVariantMap masked = tessera::selfsureDetails({{"sessionId", "S-1"}}, verified, true);
    EXPECT_EQ(masked.value("maskCustomerCorvanaId"), tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(Customer));
    EXPECT_EQ(masked.value("isVerified"), true);
    EXPECT_EQ(tessera::selfsureDetails({}, verified, false).value("maskCustomerCorvanaId"), Customer) << "unmasked by the advisor";
    EXPECT_EQ(tessera::selfsureDetails({{"sessionId", "S-1"}}, std::nullopt, true), (QVariantMap{{"sessionId", "S-1"}}));

    QVariantMap list = tessera::windowListWithEntry(QVariant(), "W-1", masked);
    list = tessera::windowListWithEntry(list, "W-1", {{"sessionId", 5}});
    list = tessera::windowListWithEntry(QVariantMap{{"W-2", "not a list"}, {"W-1", list.value("W-1")}}, "W-2", masked);
    const QVariantList first = list.value("W-1").toList();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].toMap().value("S-1").toMap(), masked);
    EXPECT_EQ(first[1].toMap(), QVariantMap()) << "no text session id: an empty entry";
    EXPECT_EQ(list.value("W-2").toList().size(), 1);
}

TEST_F(OSSelectionTest, ConnectChecksTheAccountsThenTheCustomer) {
    show(customer({2, 1, 0}));
    // No accounts signed in: error 1015 only.
    identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName, {});
    screen->connectButtonPressed();
    ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 1; }));
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText("LOC_TSNimbraNotLoggedInMessage1"));
    EXPECT_TRUE(screen->connectButton()->isEnabled());
    EXPECT_EQ(delegate.calls, QStringList{"start:1"});

    // Accounts that the profile does not list.
    identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                          {{QStringLiteral("login"), {QStringLiteral("stranger@corvana.example")}}});
    screen->connectButtonPressed();
    ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 2; }));
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText("LOC_AutoRegistrationFailureErrorMsg"));

    // The customer unknown to the identity service: event 3039 and the alert,
    // Connect stays off.
    identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                          {{QStringLiteral("login"), {QStringLiteral("pat@corvana.example")}}});
    identity->scriptStatuses(TesseraService, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    screen->connectButtonPressed();
    ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 3; }));
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText("LOC_CorvanaIdInvalidMessage"));
    EXPECT_FALSE(screen->connectButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return eventTexts(3039) == QStringList{Customer}; }));
    EXPECT_EQ(FakeStart::count(), 0u);
}

TEST_F(OSSelectionTest, AHeadsetConnectAsksFirst) {
    auto delegate = std::make_shared<tessera::TSSAppDelegate>();
    tessera::TSMainViewController::sharedController()->setAppDelegate(delegate);
    testing_support::composeFoundation(delegate, tessera::TSUserSession::currentSession());
    show(customer({0, 0, 1}));
    screen->selectOS(OS::visionOS);
    EXPECT_TRUE(delegate->connectingToVisionPro());
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    screen->connectButtonPressed();
    EXPECT_TRUE(screen->connectButton()->isEnabled());
    EXPECT_FALSE(delegate->connectingToVisionPro());
    EXPECT_TRUE(this->delegate.calls.isEmpty()) << "no identity check after Cancel";
}

TEST_F(OSSelectionTest, AStartedSessionGoesToItsWindowAndTheRequestWindowCloses) {
    QWidget window;
    screen->setParent(&window);
    const std::unique_ptr<QWidget, void (*)(QWidget*)> unparent(screen.get(), [](QWidget* child) { child->setParent(nullptr); });
    window.show();
    show(customer({0, 2, 0}, true));
    screen->selectOS(OS::macOS);
    screen->connectButtonPressed();
    const FakeStart::Started start = waitForStart();
    EXPECT_EQ(start.details.value("CUSTOMER_CORVANA_ID"), Customer);
    EXPECT_EQ(start.details.value("iOSSession"), "NO");
    EXPECT_EQ(start.details.value("selfsureVerifiedCustomer"), true);
    EXPECT_EQ(eventTexts(3038), QStringList{Customer});

    start.handler(QVariantMap{{"responseCode", number(0)},
                              {"returnParams", QVariantMap{{"sessionId", "S-1"}}},
                              {"mergeParams", QVariantMap{{"sessionId", "S-1"}, {"lsid", "L-1"}, {"iOSSession", "YES"}}}},
                  std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(windows->mutex);
        return windows->shownRequests.size() == 1;
    }));
    EXPECT_EQ(windows->shownRequests.front()->userInfo().value("iOSSession"), "NO") << "the details' system wins";
    const QVariantList entries =
        tessera::TSUserSession::currentSession()->info().value("WindowList").toMap().value("W-1").toList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().toMap().value("S-1").toMap().value("customerCorvanaId"), "  Jane@Example.com\t");
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST_F(OSSelectionTest, WhatTheStartAnswersOtherwise) {
    struct Case {
        const char* what;
        QVariant reply;
        platform::OptionalError error;
        QString alertTitle;  // empty: no alert
        QString errorLine = {};  // in the error line that names the failed start, if any
    };
    const std::vector<Case> cases{
        {"an invalid phone number", QVariantMap{{"responseCode", number(1092)}}, std::nullopt,
         tessera::localizedText("LOC_InvalidPhoneNumberMessage")},
        {"an invalid country code", QVariantMap{{"responseCode", number(1091)}}, std::nullopt,
         tessera::localizedText("LOC_InvalidCountryCodeMessage")},
        {"an unknown customer", QVariant(), platform::Error("TWSResponse", -1), tessera::localizedText("LOC_CorvanaIdInvalidMessage")},
        {"a code with its message", QVariantMap{{"responseCode", number(1090)}, {"responseMessage", "Queue closed"}}, std::nullopt,
         "Queue closed", "NSLocalizedDescription = \"Queue closed\""},
        {"a code without a message", QVariantMap{{"responseCode", number(500)}}, std::nullopt, QString()},
        {"an unreadable reply", QVariantMap{{"responseCode", "zero"}}, std::nullopt, QString()},
    };
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    show(customer({2, 0, 0}));
    for (const Case& c : cases) {
        alerts->clear();
        lines->take();
        screen->startOperationCompleted(c.reply, c.error, {});
        drainMainQueue();
        if (c.alertTitle.isEmpty())
            EXPECT_TRUE(alerts->shown().empty()) << c.what;
        else
            EXPECT_EQ(alertTexts(), QStringList{c.alertTitle}) << c.what;
        const QStringList named = lines->takeTexts().filter(QStringLiteral("Add Session="));
        EXPECT_EQ(named.size(), c.errorLine.isEmpty() ? 0 : 1) << c.what;
        if (!named.isEmpty() && !c.errorLine.isEmpty()) {
            EXPECT_TRUE(named.front().contains(c.errorLine)) << named.front().toStdString();
            EXPECT_TRUE(named.front().endsWith(QStringLiteral("} initiateTSStartOperation(paramsDictionary:)")));
        }
    }
    tav::LogRegistry::shared().removeAllLoggers();
    EXPECT_TRUE(windows->shownRequests.empty());

    // No start operation at all: the spinner ends with an alert.
    alerts->clear();
    tessera::TSOperation::registerOperationClass("TSStartOperation", [] { return std::shared_ptr<tessera::TSOperation>(); });
    screen->startProgressIndicator();
    screen->initiateTSStartOperation({});
    EXPECT_TRUE(waitUntil([&] { return alerts->shown().size() == 1 && screen->progressIndicator()->isHidden(); }));
}

TEST_F(OSSelectionTest, AHostJoinIsHandedToTheJoinCoordinator) {
    requestWindow.facts.hostRequest = {{"JOIN_SS_FLAG", "YES"}, {"SS_TYPE", "TS"}, {"INTERACTION_ID", "I-1"}};
    show(customer({2, 0, 0}));
    screen->connectButtonPressed();
    ASSERT_TRUE(waitUntil([&] { return joins->joined.size() == 1; }));
    EXPECT_EQ(joins->joined.front().value("CUSTOMER_CORVANA_ID"), Customer);
    EXPECT_EQ(joins->joined.front().value("iOSSession"), "YES");
    EXPECT_EQ(FakeStart::count(), 0u);

    // Another type starts the session as usual.
    requestWindow.facts.hostRequest.insert("SS_TYPE", "SST");
    screen->connectButtonPressed();
    EXPECT_EQ(waitForStart().details.value("SS_ORIGIN"), "QUILLET");
}

} // namespace
