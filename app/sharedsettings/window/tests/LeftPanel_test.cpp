// The shared-settings window's left panel on its widgets, offscreen: the
// customer id typed, stored and checked with the identity service, the
// Selfsure form, the delays of its forms, errors and announcements in virtual
// time, the session's details, the sign-in status and the actions menus.

#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/window/SharedSettingsLeftPannelViewController.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/SessionInfo.h"
#include "platform/ui/Accessibility.h"
#include "testing/Waiting.h"

#include <QLabel>

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

using namespace shareflow_testing;
using namespace std::chrono_literals;
using tessera::CorvanaIDDetail;
using tessera::SharedSettingsLeftPannelViewController;

// The id in the form the session stores it, trimmed and in lower case. The identity service knows
// it with a mailto: prefix, which the fixture adds when it registers the devices.
const QString PanelCustomer = QStringLiteral("jane@example.com");
const QString PanelTesseraService = QStringLiteral("com.corvana.private.alloy.tessera");

// Keeps what the panel reports, in order and with its values, so the tests can check how often
// something was handed on as well as what it held. The same object serves as delegate and as
// window.
class RecordingPanelWindow : public tessera::SharedSettingsLeftPannelDelegate, public tessera::SharedSettingsLeftPannelWindow {
public:
    void corvanaIDValidatedSuccessfully(const CorvanaIDDetail& detail) override { validated.push_back(detail); }
    void showLaunchViewInRightContainer() override { ++launchShown; }
    void setIsMenuOpen(bool open) override { menuOpen.push_back(open); }
    std::vector<CorvanaIDDetail> validated;
    int launchShown = 0;
    std::vector<bool> menuOpen;
};

class LeftPanelTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        // The customer has one device on the screen-sharing service and three on the Tessera
        // service, with mac-1 on both. The device counts expected below come from these two lists.
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + PanelCustomer, {"mac-1"});
        identity->setDevices(PanelTesseraService, "mailto:" + PanelCustomer, {"mac-1", "phone-1", "pad-1"});
        // Recording begins before the panel exists, so what it announces while loading is kept
        // too.
        platform::Accessibility::startRecording();
        panel = std::make_unique<SharedSettingsLeftPannelViewController>();
        viewModel = panel->viewModelPointer();
        session = prepareRequest({{"SS_ORIGIN", "QUILLET"}, {"CUSTOMER_CORVANA_ID", PanelCustomer}});
        panel->delegate = window;
        panel->windowController = window;
        panel->view()->show();
        panel->viewDidLoad();
        panel->sharedSettingsLeftPannelViewModel().enableUserActions(true, *panel);
    }
    // The panel is destroyed before recording ends. The screen-reader override is global, so it is
    // dropped here even if a test stopped halfway with it set.
    void TearDown() override {
        panel.reset();
        platform::Accessibility::stopRecording();
        platform::Accessibility::setScreenReaderRunningForTesting(std::nullopt);
        ShareFlowTest::TearDown();
    }

    QLineEdit* field() const { return panel->customerCorvanaID()->textField(); }
    // Setting a field's text from code does not count as an edit by the user in Qt, so the change
    // is reported to the panel by hand, as typing would do.
    void type(const QString& text) {
        field()->setText(text);
        panel->controlTextDidChange();
    }
    // Runs the main queue while a condition waits for other threads.
    bool settle(const std::function<bool()>& condition) {
        // The queue is drained before every look at the condition, so a result posted by another
        // thread since the last look is counted. Virtual time does not move here: delayed work
        // such as the announcements and the late error still waits for advance().
        return testing_support::waitUntil([&] {
            mainQueue->runUntilIdle();
            return condition();
        });
    }
    // Asks for the element's own hidden flag, so the answer does not depend on whether the views
    // around it are shown.
    bool shown(const char* name) const { return !panel->element(name)->isHidden(); }
    // Changes a copy of the stored detail and puts the whole back, which leaves its other fields
    // as they were.
    void selfsure(bool verified) {
        CorvanaIDDetail detail = session->corvanaIDDetail();
        detail.customerCorvanaId = PanelCustomer;
        detail.isSelfsureVerified = verified;
        session->setCorvanaIDDetail(detail);
    }

    std::unique_ptr<SharedSettingsLeftPannelViewController> panel;
    std::shared_ptr<RecordingPanelWindow> window = std::make_shared<RecordingPanelWindow>();
    std::shared_ptr<tessera::TSBaseShareSessionModel> session;
};

TEST_F(LeftPanelTest, TypingCutsAt100StoresLowerCaseAndReturnChecksOnlyAWellFormedId) {
    // One character over the limit: 101 go in and the field must be cut to 100.
    type(QString(101, QLatin1Char('a')));
    EXPECT_EQ(field()->text().size(), 100);

    // The id is stored trimmed and in lower case at once, while the field keeps the raw text
    // during typing. Cutting the spaces there waits until editing ends, so the text does not
    // change under the cursor.
    type(QStringLiteral("  Jane@Example.COM "));
    EXPECT_EQ(session->corvanaIDDetail().customerCorvanaId, PanelCustomer);
    EXPECT_EQ(field()->text(), QStringLiteral("  Jane@Example.COM "));
    panel->controlTextDidEndEditing();
    EXPECT_EQ(field()->text(), QStringLiteral("Jane@Example.COM")) << "the field keeps its letter case";

    type(QStringLiteral("not an id"));
    EXPECT_FALSE(panel->customerCorvanaID()->verifyButton()->isEnabled());
    // The key is reported as handled in both cases here, with a malformed id and with an empty
    // field; what differs is whether the hint icon appears.
    EXPECT_TRUE(panel->insertNewline()) << "Return is taken";
    mainQueue->runUntilIdle();
    EXPECT_FALSE(shown("progressView")) << "and checks nothing";
    EXPECT_TRUE(shown("imgViewRedIcon")) << "but shows the field's hint";
    type(QString());
    EXPECT_TRUE(panel->insertNewline());
    mainQueue->runUntilIdle();
    EXPECT_FALSE(shown("imgViewRedIcon")) << "an empty field has nothing to hint at";
}

TEST_F(LeftPanelTest, AnIdKnownOnOneSystemIsCountedHandedOnAndShownMasked) {
    // With the Tessera service answering invalid, the id is known through the screen-sharing
    // service alone, which gives the false and true in the expected verifiedOS.
    identity->scriptStatuses(PanelTesseraService, {platform::IdentityIDStatusInvalid});
    type(PanelCustomer);
    // The surrounding spaces must be gone by the time the id reaches the session's customer
    // information, checked below against the bare id.
    panel->verifyInputClicked(QStringLiteral(" ") + PanelCustomer + QStringLiteral(" "));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(shown("progressView"));
    EXPECT_EQ(session->customerSessionInfo().value("CUSTOMER_CORVANA_ID").toString(), PanelCustomer);
    // The identity check answers from another thread, so a single drain of the main queue is not
    // enough to see its result.
    ASSERT_TRUE(settle([&] { return window->validated.size() == 1; }));

    const CorvanaIDDetail detail = window->validated.front();
    EXPECT_EQ(*detail.verifiedOS, (tessera::VerifiedOS{false, true, std::nullopt}));
    // The 2 stands for phone-1 and pad-1, the 1 for mac-1, although the Tessera service lists
    // three devices for this customer.
    EXPECT_EQ(*detail.devices, (tessera::Devices{2, 1, 0})) << "the other devices are those that are not Macs";
    EXPECT_TRUE(panel->isCorvanaIDValid());
    EXPECT_FALSE(shown("progressView"));
    EXPECT_FALSE(shown("selfsureView"));
    EXPECT_TRUE(shown("nonEditableView"));
    EXPECT_NE(panel->label("nonEditableCorvanaID")->text(), PanelCustomer) << "shown masked";
    // The last layout change names the unmask button, the control that comes with the masked id,
    // so a screen reader is pointed at it once the entry has gone.
    EXPECT_EQ(platform::Accessibility::recordedLayoutChanges().back(), panel->element("unmaskIdButton"));

    // The announcements follow 0.75 s after the check's start and the layout change.
    const auto texts = [] {
        QStringList all;
        for (const auto& announcement : platform::Accessibility::recorded())
            all << announcement.text;
        return all;
    };
    // The check has finished, yet virtual time has not moved since it began, so the announcement
    // is still pending. The single step of 750 ms releases both texts.
    EXPECT_FALSE(texts().contains(tessera::localizedText("LOC_CustomerGroup")));
    mainQueue->advance(750ms);
    EXPECT_TRUE(texts().contains(tessera::localizedText("LOC_VerifyingProgress")));
    EXPECT_TRUE(texts().contains(tessera::localizedText("LOC_CustomerGroup")));

    // The unmask item: another item does nothing, the first unmasks once.
    panel->moreButtonPressed(panel->unmaskMenu(), 1);
    EXPECT_NE(panel->label("nonEditableCorvanaID")->text(), PanelCustomer);
    panel->moreButtonPressed(panel->unmaskMenu(), 0);
    EXPECT_EQ(panel->label("nonEditableCorvanaID")->text(), PanelCustomer);
    // Unmasking cannot be repeated: the item stays in the menu but is disabled.
    EXPECT_FALSE(panel->unmaskMenu()->actions().first()->isEnabled());
}

TEST_F(LeftPanelTest, AnUnknownIdShowsItsErrorASecondLaterUnlessALaterCheckSucceeded) {
    // Both services must answer invalid for the id to count as unknown; the test above shows that
    // one valid answer is enough.
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    identity->scriptStatuses(PanelTesseraService, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    type(PanelCustomer);
    panel->verifyInputClicked(PanelCustomer);
    // A failed check stores a verifiedOS as well, with false in both places, so the presence of a
    // value marks the end of the check and not its success.
    ASSERT_TRUE(settle([&] { return session->corvanaIDDetail().verifiedOS.has_value(); }));
    // 999 ms and then 1 ms pin the delay to exactly one second: nothing may show before it, and
    // the icon must be there on it.
    mainQueue->advance(999ms);
    EXPECT_FALSE(shown("imgViewRedIcon"));
    mainQueue->advance(1ms);
    EXPECT_TRUE(shown("imgViewRedIcon"));
    EXPECT_FALSE(shown("progressView"));
    EXPECT_TRUE(window->validated.empty());

    // Failed, then within the second a check that succeeds: no error.
    type(PanelCustomer);
    EXPECT_FALSE(shown("imgViewRedIcon")) << "the next edit clears it";
    // New invalid answers are scripted for the second check alone; the third has none of its own
    // and succeeds.
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    identity->scriptStatuses(PanelTesseraService, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    // The first check's result is forgotten, so the wait is for this one's.
    tessera::CorvanaIDDetail forgotten = session->corvanaIDDetail();
    forgotten.verifiedOS.reset();
    session->setCorvanaIDDetail(forgotten);
    panel->verifyInputClicked(PanelCustomer);
    // Waits until the second check has failed, so that its error is already pending when the third
    // starts. As virtual time stands still, the third check falls within that second however long
    // the threads take.
    ASSERT_TRUE(settle([&] { return session->corvanaIDDetail().verifiedOS == tessera::VerifiedOS{false, false, std::nullopt}; }));
    panel->verifyInputClicked(PanelCustomer);
    ASSERT_TRUE(settle([&] { return window->validated.size() == 1; }));
    // A full second would bring up the second check's error if the later success had not withdrawn
    // it.
    mainQueue->advance(1s);
    EXPECT_FALSE(shown("imgViewRedIcon"));

    // Not an address nor a phone number: the error at once, no identity check.
    panel->verifyInputClicked(QStringLiteral("   "));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(shown("imgViewRedIcon"));
}

TEST_F(LeftPanelTest, ASelfsureCustomerIsCheckedAtOnceAndEditingDropsTheBadge) {
    // The mark is set before the form is built, because setUpUI() reads it to choose the badge
    // form and to start the check itself; no verify call is made in this test.
    selfsure(true);
    panel->setUpUI();
    mainQueue->runUntilIdle();
    EXPECT_TRUE(shown("selfsureVerifiedLabel"));
    EXPECT_TRUE(shown("moreButtonView"));
    EXPECT_NE(field()->text(), PanelCustomer) << "masked";
    ASSERT_TRUE(settle([&] { return window->validated.size() == 1; }));
    EXPECT_TRUE(window->validated.front().isSelfsureVerified);
    EXPECT_TRUE(shown("selfsureView")) << "a Selfsure customer keeps the entry";

    // Typing another id has two effects at once, the mark is cleared and the right pane returns to
    // the launch view, while the form changes later. The steps of 99 ms and 1 ms pin that delay to
    // 100 ms.
    type(QStringLiteral("someone@example.com"));
    EXPECT_FALSE(session->corvanaIDDetail().isSelfsureVerified);
    EXPECT_EQ(window->launchShown, 1);
    mainQueue->advance(99ms);
    EXPECT_TRUE(shown("selfsureVerifiedLabel"));
    mainQueue->advance(1ms);
    EXPECT_FALSE(shown("selfsureVerifiedLabel")) << "the plain form follows 0.1 s later";
    EXPECT_TRUE(shown("verifyLabel"));
}

// The device's product stands beside its caption, as the serial number and
// the software do, however long its name: it wraps in its column.
TEST_F(LeftPanelTest, TheProductStandsBesideItsCaptionHoweverLong) {
    auto& model = panel->sharedSettingsLeftPannelViewModel();
    model.updateCustomerDeviceInfo(
        {{"SerialNumber", "C02X"}, {"OSVersion", "15.1"}, {"ProductName", "MacBook Pro (16-inch, Nov 2023) with a long name"}});
    mainQueue->runUntilIdle();
    // The session view is shown directly, since no session runs here and hidden widgets get no
    // layout.
    panel->element("customerSessionView")->show();
    // A narrow fixed width forces the long product name to wrap; with room for it on one line the
    // test would pass without checking the wrapping.
    panel->view()->setFixedWidth(280);
    panel->view()->adjustSize();
    // Qt applies layout changes through posted events, so the geometry is not reliable until these
    // have been handled.
    QCoreApplication::processEvents();
    for (const char* name : {"lblSerialNumber", "lblSoftware", "lblProductName"}) {
        SCOPED_TRACE(name);
        QLabel* value = panel->label(name);
        // Finds the caption by its object name, the value's name followed by Caption, so renaming
        // one without the other fails the test here.
        auto* caption = panel->view()->findChild<QLabel*>(QLatin1String(name) + QStringLiteral("Caption"));
        ASSERT_TRUE(caption);
        // Equal tops put the value in its caption's row, and the next check places it to the
        // right. A value that wrapped below its caption would have a larger top.
        EXPECT_EQ(value->geometry().top(), caption->geometry().top()) << "below its caption";
        EXPECT_GT(value->geometry().left(), caption->geometry().right());
    }
}

TEST_F(LeftPanelTest, SessionDetailsStatusHostIdAndMenus) {
    // The device's details go in only all three together, as texts.
    auto& model = panel->sharedSettingsLeftPannelViewModel();
    // The first map lacks the product name and the second has the version as a number. Either
    // fault must reject the whole map, so even the valid serial number stays out.
    model.updateCustomerDeviceInfo({{"SerialNumber", "C02X"}, {"OSVersion", "15.1"}});
    model.updateCustomerDeviceInfo({{"SerialNumber", "C02X"}, {"OSVersion", 15}, {"ProductName", "Mac"}});
    mainQueue->runUntilIdle();
    EXPECT_TRUE(panel->serialNumber().isEmpty());
    model.updateCustomerDeviceInfo({{"SerialNumber", "C02X"}, {"OSVersion", "15.1"}, {"ProductName", "MacBook Pro"}});
    model.updateSessionId();
    mainQueue->runUntilIdle();
    EXPECT_EQ(panel->label("lblProductName")->text(), "MacBook Pro");
    EXPECT_EQ(panel->sessionId(), "") << "no initiation yet";
    // The session id comes from the initiation details: it is empty before they are set and SST-9
    // after, and the panel takes it up when updateSessionId() is called again.
    tessera::SessionDetails details;
    details.sstSessionId = QStringLiteral("SST-9");
    session->setSessionInitiationDetails(tessera::SessionInfo{details});
    model.updateSessionId();
    mainQueue->runUntilIdle();
    EXPECT_EQ(panel->label("lblSessionId")->text(), "SST-9");
    model.clearInfo();
    mainQueue->runUntilIdle();
    EXPECT_TRUE(panel->label("lblSerialNumber")->text().isEmpty());
    // An empty case id is kept out of the accessibility tree, so a screen reader does not stop on
    // a blank label.
    panel->setCaseId(QString());
    EXPECT_FALSE(panel->label("lblCaseId")->property("accessibilityElement").toBool());

    // The host's customer id only for the host's own origin, exactly.
    EXPECT_EQ(model.checkForQuilletAndAutopopulateCorvanaID(), PanelCustomer);
    // The same word in lower case is another origin, so the customer id is no longer offered
    // although it is still in the session.
    session->setCustomerSessionInfoValue("SS_ORIGIN", "quillet");
    EXPECT_FALSE(model.checkForQuilletAndAutopopulateCorvanaID());

    // Signing in hides and disables the entry; a failure shows it, still disabled.
    request->advisorInfo()->setSigningStatus(QStringLiteral("SigningInProgress"));
    mainQueue->runUntilIdle();
    EXPECT_FALSE(shown("selfsureView"));
    EXPECT_FALSE(field()->isEnabled());
    // The entry's visibility and its enabled state are separate: failure brings the view back, but
    // the field takes input again only after the success below.
    request->advisorInfo()->setSigningStatus(QStringLiteral("SigningInFailure"));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(shown("selfsureView"));
    EXPECT_FALSE(field()->isEnabled());
    request->advisorInfo()->setSigningStatus(QStringLiteral("SigningInSuccess"));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(field()->isEnabled());

    // The session's details replace the entry; without Selfsure, its mark.
    panel->showProgressUI();
    EXPECT_TRUE(shown("customerSessionDetailsView"));
    EXPECT_FALSE(shown("selfsureImageView"));
    EXPECT_TRUE(shown("nonSelfsureResultView"));

    // A menu closed while a screen reader runs leaves the window's flag set.
    panel->menuWillOpen();
    platform::Accessibility::setScreenReaderRunningForTesting(true);
    panel->menuDidClose();
    platform::Accessibility::setScreenReaderRunningForTesting(false);
    panel->menuDidClose();
    EXPECT_EQ(window->menuOpen, (std::vector<bool>{true, false}));
}

} // namespace
