// The request window's left panel: the identifier typed (cut at 100
// user-perceived characters, checked while typing), the verification with the
// identity service and the device counts, the read-only masked form, the
// verified view of a Selfsure customer, the unmask item and the menus.

#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/requestflow/TSLeftPanelViewController.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "platform/ManualQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "testing/RecordingLogger.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

using namespace operations_testing;
using namespace std::chrono_literals;
using tessera::CorvanaIDDetail;
using tessera::TSLeftPanelViewController;
using testing_support::waitUntil;

const QString PanelCustomer = QStringLiteral("jane@example.com");

class RecordingWindow : public tessera::TSLeftPanelViewControllerDelegate {
public:
    void corvanaIDValidated(const CorvanaIDDetail& detail) override { validated.push_back(detail); }
    void setCustomerDetail(const CorvanaIDDetail& detail) override { customerDetail = detail; }
    void showInitialView() override { ++initialViews; }
    void setIsMenuOpen(bool open) override { menuOpen.push_back(open); }
    std::vector<CorvanaIDDetail> validated;
    std::optional<CorvanaIDDetail> customerDetail;
    int initialViews = 0;
    std::vector<bool> menuOpen;
};

class LeftPanelTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + PanelCustomer, {"mac-1"});
        identity->setDevices(TesseraService, "mailto:" + PanelCustomer, {"mac-1", "phone-1", "pad-1"});
        signIn({{"tesseraId", "4242"}});
        platform::Accessibility::startRecording();
        panel = std::make_unique<TSLeftPanelViewController>();
        panel->delegate = &window;
        panel->setAnnouncementQueueForTesting(announcements);
        panel->show();
        panel->makeUIEnable(true);
        drainMainQueue();
    }
    void TearDown() override {
        panel.reset();
        platform::Accessibility::stopRecording();
        RequestFlowScreenTest::TearDown();
    }
    void type(const QString& text) {
        panel->customerCorvanaID()->textField()->setText(text);
        panel->textDidChange();
    }
    bool verifyEnabled() const { return panel->customerCorvanaID()->verifyButton()->isEnabled(); }

    std::shared_ptr<platform::ManualQueue> announcements = platform::ManualQueue::create(QStringLiteral("announcements"));
    RecordingWindow window;
    std::unique_ptr<TSLeftPanelViewController> panel;
};

// The hint below the heading reads as the heading does: in its size, from
// the same edge.
TEST_F(LeftPanelTest, TheHintHasTheHeadingsSizeAndEdge) {
    auto* heading = panel->findChild<QLabel*>(QStringLiteral("lblConnectTo"));
    ASSERT_TRUE(heading);
    QLabel* hint = panel->verifyLabel();
    EXPECT_EQ(hint->font().pointSizeF(), heading->font().pointSizeF());
    panel->resize(300, 400);
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(hint->mapTo(panel.get(), QPoint()).x(), heading->mapTo(panel.get(), QPoint()).x());
}

TEST_F(LeftPanelTest, TypingCutsAt100CharactersAndChecksTheForm) {
    QString pasted;
    for (int i = 0; i < 150; ++i)
        pasted += i % 2 ? QStringLiteral("👩‍💻") : QStringLiteral("é");
    type(pasted);
    const QString kept = panel->customerCorvanaID()->textField()->text();
    EXPECT_EQ(kept.size(), 50 * 5 + 50) << "100 user-perceived characters, not 100 code units";
    EXPECT_TRUE(pasted.startsWith(kept));
    EXPECT_EQ(panel->corvanaIDDetail.customerCorvanaId, kept);
    EXPECT_EQ(TSLeftPanelViewController::cutToMaximumLength(QStringLiteral("short")), QStringLiteral("short"));

    type(QStringLiteral("  Jane@Example.COM "));
    EXPECT_EQ(panel->corvanaIDDetail.customerCorvanaId, QStringLiteral("Jane@Example.COM"));
    EXPECT_TRUE(verifyEnabled());
    type(QStringLiteral("+1 555 0100"));
    EXPECT_FALSE(verifyEnabled()) << "a phone number without the advisor's phone access";
    panel->returnPressed();
    drainMainQueue();
    EXPECT_TRUE(panel->progressView()->isHidden()) << "Return with the button off verifies nothing";
    EXPECT_FALSE(panel->imgViewRedIcon()->isHidden()) << "but shows the field's hint";
    EXPECT_EQ(panel->customerCorvanaID()->textField()->accessibleDescription(),
              tessera::localizedText(QStringLiteral("LOC_TSSValidCorvanaIdMessageForEmailAndPhoneNumber")));
    type(QString());
    EXPECT_TRUE(panel->imgViewRedIcon()->isHidden());
    panel->returnPressed();
    drainMainQueue();
    EXPECT_TRUE(panel->imgViewRedIcon()->isHidden()) << "an empty field has nothing to hint at";
}

TEST_F(LeftPanelTest, AVerifiedCustomerIsCountedHandedOnAndShownMasked) {
    type(QStringLiteral(" Jane@Example.com"));
    panel->returnPressed();
    ASSERT_TRUE(waitUntil([&] { return window.validated.size() == 1; }));
    const CorvanaIDDetail detail = window.validated.front();
    ASSERT_TRUE(detail.devices);
    EXPECT_EQ(*detail.devices, (tessera::Devices{2, 1, 2})) << "the headset count is the iOS count";
    ASSERT_TRUE(detail.verifiedOS);
    EXPECT_EQ(*detail.verifiedOS, (tessera::VerifiedOS{true, true, true}));
    ASSERT_TRUE(window.customerDetail);
    EXPECT_EQ(window.customerDetail->devices, detail.devices);
    drainMainQueue();
    EXPECT_FALSE(panel->nonEditableView()->isHidden());
    EXPECT_TRUE(panel->selfsureView()->isHidden());
    EXPECT_EQ(panel->nonEditableCorvanaID()->text(), tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID("Jane@Example.com"));
    EXPECT_EQ(platform::Accessibility::recordedLayoutChanges().back(), panel->unmaskIdButton());

    EXPECT_TRUE(platform::Accessibility::recorded().empty());
    announcements->advance(99ms);
    EXPECT_TRUE(platform::Accessibility::recorded().empty());
    announcements->advance(1ms);
    ASSERT_EQ(platform::Accessibility::recorded().size(), 1u);
    EXPECT_EQ(platform::Accessibility::recorded().front().text, tessera::localizedText("LOC_CustomerGroup"));
    EXPECT_EQ(platform::Accessibility::recorded().front().priority, platform::Accessibility::Priority::High);

    // Unmasking: only the first item acts.
    bool posted = false;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        tessera::DoNotMaskCustomerCorvanaIDNotification, nullptr, [&](const platform::Notification&) { posted = true; });
    panel->moreButtonPressed(1);
    EXPECT_FALSE(posted);
    panel->moreButtonPressed(0);
    EXPECT_TRUE(posted);
    EXPECT_EQ(panel->nonEditableCorvanaID()->text(), QStringLiteral("Jane@Example.com"));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LeftPanelTest, WhatTheVerificationRefuses) {
    // A form that is neither an address nor a phone number: no identity check.
    type(QStringLiteral("jane@example"));
    panel->verifyInputClicked();
    ASSERT_TRUE(waitUntil([&] { return !panel->imgViewRedIcon()->isHidden(); }));
    EXPECT_EQ(panel->customerCorvanaID()->textField()->accessibleDescription(),
              tessera::localizedText("LOC_TSSValidCorvanaIdMessageForEmailAndPhoneNumber"));
    type(QStringLiteral("555 0100"));
    EXPECT_TRUE(panel->imgViewRedIcon()->isHidden()) << "the next change leaves the error";
    panel->verifyInputClicked();
    ASSERT_TRUE(waitUntil([&] { return !panel->imgViewRedIcon()->isHidden(); })) << "blanks inside a phone number";

    // An account valid on no system: the same error, nothing handed on, and
    // the log says which systems were checked.
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    tav::TAVLogger::setLogLevel(6);
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                             {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    identity->scriptStatuses(TesseraService, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    type(PanelCustomer);
    panel->verifyInputClicked();
    ASSERT_TRUE(waitUntil([&] { return panel->corvanaIDDetail.verifiedOS.has_value() && !panel->imgViewRedIcon()->isHidden(); }));
    EXPECT_EQ(*panel->corvanaIDDetail.verifiedOS, (tessera::VerifiedOS{false, false, false}));
    EXPECT_TRUE(window.validated.empty());
    const QStringList named = lines->takeTexts().filter(QStringLiteral("Email id/phone number is invalid="));
    ASSERT_EQ(named.size(), 1);
    EXPECT_TRUE(named.front().endsWith(QStringLiteral("invalid=iOS: false, macOS: false, visionOS: false"))) << named.front().toStdString();
    tav::LogRegistry::shared().removeAllLoggers();
}

TEST_F(LeftPanelTest, AnAccountValidOnlyForMacsCounts) {
    identity->scriptStatuses(TesseraService, {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    type(PanelCustomer);
    panel->verifyInputClicked();
    ASSERT_TRUE(waitUntil([&] { return window.validated.size() == 1; }));
    EXPECT_EQ(*window.validated.front().verifiedOS, (tessera::VerifiedOS{false, true, false})) << "the headset follows the iOS result";
    EXPECT_EQ(window.validated.front().devices->visionOS, window.validated.front().devices->iOS);
}

TEST_F(LeftPanelTest, ASelfsureCustomerIsVerifiedAtOnceUntilTheIdentifierChanges) {
    CorvanaIDDetail detail;
    detail.customerCorvanaId = PanelCustomer;
    detail.isSelfsureVerified = true;
    panel->corvanaIDDetail = detail;
    panel->applySelfsureState();
    ASSERT_TRUE(waitUntil([&] { return window.validated.size() == 1; }));
    drainMainQueue();
    EXPECT_EQ(panel->customerCorvanaID()->textField()->text(), tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(PanelCustomer));
    EXPECT_FALSE(panel->selfsureVerifiedLabel()->isHidden());
    EXPECT_FALSE(panel->moreButtonView()->isHidden());
    EXPECT_TRUE(panel->verifyLabel()->isHidden());
    EXPECT_TRUE(panel->nonEditableView()->isHidden()) << "a verified customer stays in the verified view";

    type(QStringLiteral("john@example.com"));
    drainMainQueue();
    EXPECT_FALSE(panel->corvanaIDDetail.isSelfsureVerified);
    EXPECT_TRUE(panel->selfsureVerifiedLabel()->isHidden());
    EXPECT_EQ(window.initialViews, 1);
    ASSERT_TRUE(window.customerDetail);
    EXPECT_FALSE(window.customerDetail->isSelfsureVerified);
}

TEST_F(LeftPanelTest, TheMenusTellTheWindowTheyAreOpen) {
    emit panel->unmaskMenu()->aboutToShow();
    emit panel->unmaskMenu()->aboutToHide();
    emit panel->moreMenu()->aboutToShow();
    EXPECT_EQ(window.menuOpen, (std::vector<bool>{true, false, true}));
}

} // namespace
