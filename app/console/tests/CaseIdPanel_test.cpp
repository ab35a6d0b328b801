// The console request's case-id panel and its container: the typed case id
// filtered and Connect enabled by mode, length and reachability, the layout
// for a host's case id, and the container's relays both ways.

#include "app/channels/operations/tests/OperationTestSupport.h"
#include "app/views/SmallWindowsAndFields.h"

#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/console/TSSOutpostViewController.h"
#include "app/shell/TSSAppDelegate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace {

using namespace operations_testing;
using tessera::TSCaseIDOutpostViewController;
using tessera::TSSOutpostViewController;

// Drives the case-id panel through its container, with both neighbours faked: one fake supplies
// the request window's facts, the other takes the request controller's place and logs the calls it
// gets. SetUp builds the container over the test's coordinator, then attaches the controller and
// the window facts, so a test starts with a wired panel, in host mode and reachable. Tests act on
// the widgets or on the delegate pointer handed to the fake controller, and read back widget state
// and the log. Containers made inside a test have no controller attached.
class FakeWindowFacts : public tessera::RequestWindowState {
public:
    tessera::RequestWindowFacts requestWindowFacts() override { return facts; }
    tessera::RequestWindowFacts facts;
};

class FakeRequestController : public tessera::OutpostRequestController {
public:
    // The container takes the view as its child.
    QWidget* view() override { return view_; }
    // Keeps the pointer the container registers, so a test can call back through it and play the
    // controller's side.
    void setOutpostRequestDelegate(tessera::OutpostRequestDelegate* delegate) override { this->delegate = delegate; }
    void showOutpostScreenSharingRequestView(const QString& caseId) override { calls.append("show:" + caseId); }
    void connectOutpostSession() override { calls.append("connect"); }
    void cancelSession() override { calls.append("cancel"); }
    bool isStandaloneSessionFromQuillet() override { return standaloneFromHost; }
    bool isTrainingSessionInitiated() override { return false; }
    tessera::OutpostRequestDelegate* delegate = nullptr;
    // One log for all relayed calls, so a test can check their order as well as their arguments.
    QStringList calls;
    bool standaloneFromHost = false;

private:
    QWidget* view_ = new QWidget;
};

class CaseIdPanelTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        container.emplace(consoleApplication());
        appDelegate = std::make_shared<tessera::TSSAppDelegate>();
        tessera::TSMainViewController::sharedController()->setAppDelegate(appDelegate);
        appDelegate->setIsReachable(true);
        hostOfNewerProtocol();
        container->setOutpostRequestViewController(&controller);
        panel()->requestWindow = &window;
    }
    // The console's application as main composes it, over the test's coordinator.
    std::shared_ptr<tessera::ConsoleApplication> consoleApplication() const {
        return tessera::composition::consoleApplication(tessera::TSMainViewController::sharedController(), windows, joins);
    }
    TSCaseIDOutpostViewController* panel() { return container->leftOutpostViewController(); }
    // Qt's setText does not count as an edit by the user, so the handler is called by hand to run
    // the filter and set Connect.
    void type(const QString& text) {
        panel()->customerCaseId()->setText(text);
        panel()->customerCaseIdChanged();
    }

    std::shared_ptr<tessera::TSSAppDelegate> appDelegate;
    // The window facts and the controller are declared before the container and so outlive it; the
    // container and its panel hold bare pointers to them.
    FakeWindowFacts window;
    FakeRequestController controller;
    // Made once SetUp has the test's coordinator.
    std::optional<TSSOutpostViewController> container;
};

TEST_F(CaseIdPanelTest, TheTypedCaseIdIsFilteredAndConnectFollowsIt) {
    EXPECT_EQ(tessera::filteredCaseId("12a-3"), "123");
    // Digits past the twentieth are cut off: 25 sevens become 20.
    EXPECT_EQ(tessera::filteredCaseId(QString(25, '7')), QString(20, '7'));

    struct Case {
        const char* what;
        bool standalone;
        bool reachable;
        const char* typed;
        bool enabled;
    };
    // Standalone needs three digits left after filtering and a reachable service: "1a2" filters to
    // "12" and stays disabled. The host row shows that neither condition applies there, since one
    // digit while unreachable still enables Connect.
    const std::vector<Case> cases{
        {"standalone, two digits", true, true, "12", false},
        {"standalone, three digits", true, true, "123", true},
        {"standalone, offline", true, false, "12345", false},
        {"standalone, letters dropped below three", true, true, "1a2", false},
        {"host's case id", false, false, "1", true},
    };
    // All rows share one panel, so mode and reachability are set anew for each, and before typing,
    // because Connect is worked out when the text changes.
    for (const Case& c : cases) {
        if (c.standalone)
            standalone();
        else
            hostOfNewerProtocol();
        appDelegate->setIsReachable(c.reachable);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(panel()->connectButton()->isEnabled(), c.enabled) << c.what;
    }
    EXPECT_EQ(panel()->customerCaseId()->text(), "1");
    EXPECT_TRUE(dynamic_cast<tessera::CaseIDTextFieldView*>(panel()->customerCaseId()->parentWidget()))
        << "the case identifier is typed in the case-identifier field";
}

TEST_F(CaseIdPanelTest, TheLayoutForTheHostsCaseId) {
    window.facts.hostRequest = {{"CASEID", "4711"}, {"INTERACTION_ID", "I-1"}};
    panel()->chooseLayout();
    EXPECT_FALSE(panel()->quilletCaseIdField()->isHidden());
    EXPECT_EQ(panel()->quilletCaseIdField()->text(), "4711");
    EXPECT_EQ(panel()->buttonHeight(), TSCaseIDOutpostViewController::HostSuppliedHeight);
    EXPECT_TRUE(panel()->customerCaseId()->isHidden());
    EXPECT_EQ(panel()->getCustomerCaseId(), "4711");
    // Showing the host's case id leaves Connect disabled; the relay test turns it on through
    // enableConnectButton.
    EXPECT_FALSE(panel()->connectButton()->isEnabled());

    TSSOutpostViewController other{consoleApplication()};
    other.leftOutpostViewController()->requestWindow = &window;
    // The number 77 is not text, so the fresh panel keeps the advisor's layout and its host field
    // stays hidden.
    window.facts.hostRequest = {{"CASEID", 77}};
    other.leftOutpostViewController()->chooseLayout();
    EXPECT_EQ(other.leftOutpostViewController()->buttonHeight(), TSCaseIDOutpostViewController::AdvisorEnteredHeight)
        << "a case id that is not text changes nothing but Connect";
    EXPECT_TRUE(other.leftOutpostViewController()->quilletCaseIdField()->isHidden());
}

TEST_F(CaseIdPanelTest, TheContainerRelaysBothWays) {
    ASSERT_EQ(controller.delegate, &*container);
    container->showOutpostScreenSharingRequestView("4711");
    // A case id set by the controller bypasses the digit filter: "nocase" has no digits, yet it is
    // read back whole.
    controller.delegate->updateCustomerCaseId("nocase");
    // Must come before the click below, since a disabled Qt button ignores click().
    controller.delegate->enableConnectButton(true);
    EXPECT_EQ(controller.delegate->getCustomerCaseId(), "nocase");
    panel()->connectButton()->click();
    // After Connect the case id can no longer be edited.
    EXPECT_FALSE(panel()->customerCaseId()->isEnabled());
    panel()->cancel();
    EXPECT_EQ(controller.calls, (QStringList{"show:4711", "connect", "cancel"}));

    // The folder view takes the place of the case-id view and shows the id set above; passing
    // false brings the case-id view back.
    controller.delegate->showFolderViewOnLeftSide(true);
    EXPECT_TRUE(panel()->caseIdView()->isHidden());
    EXPECT_EQ(panel()->folderViewCaseIdLabel()->text(), "nocase");
    controller.delegate->showFolderViewOnLeftSide(false);
    EXPECT_FALSE(panel()->caseIdView()->isHidden());

    // With no controller attached, the query answers false and connectSession has nobody to pass
    // the call to, yet must return normally.
    TSSOutpostViewController alone{consoleApplication()};
    EXPECT_FALSE(alone.isStandaloneAccessFromQUILLET());
    alone.connectSession();
}

} // namespace
