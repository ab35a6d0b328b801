// The result screen on its widgets, offscreen: the table of a result, the
// request sent again with a changed setting marked, the known issue with its
// legend and the left panel's lines, the visualizer and article links opened
// in the host application, and the keyboard over the table.

#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/window/SharedSettingsResultViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UrlOpener.h"

#include <QAccessible>
#include <QToolButton>

namespace {

using namespace shareflow_testing;
using namespace std::chrono_literals;
using tessera::SettingItem;
using tessera::SharedSettingsResultViewController;

// The tests run a real result screen against a small recording window, which plays both the window
// controller and the delegate, and judge it by its widgets, the recorded links and the recorded
// announcements. SetUp builds a request with one session, wires the screen to the recording window
// and loads both the left panel and the screen. Each test then puts a result on the session
// through showResult, or hands the screen an issues reply or a key, and reads the rows back by
// number. The window's values outlive a single result, so a second showResult within one test is
// compared with the first.
class RecordingResultWindow : public tessera::SharedSettingsResultWindow, public tessera::SharedSettingsResultDelegate {
public:
    // Handed out by reference, so what the screen writes while it handles a click can be read back
    // from the member.
    tessera::SharedSettingsWindowValues& windowValues() override { return values; }
    tessera::SharedSettingsLeftPannelViewController* leftPanel() override { return &panel; }
    // Only counts: no new request leaves from here, so the test itself has to supply the second
    // result.
    void resendRequestClicked() override { ++resends; }
    tessera::SharedSettingsWindowValues values;
    tessera::SharedSettingsLeftPannelViewController panel;
    int resends = 0;
};

SettingItem setting(const QString& key, const QString& category, bool on, const QVariantMap& article = {}) {
    return SettingItem{key, on, category, article, false};
}

class ResultScreenTest : public ShareFlowTest {
public:
    // The order matters: the text lookup, the stored host and both recorders are in place before
    // the screen exists, and the session is on the request before the view model is asked for the
    // active one. Window and delegate are set before viewDidLoad. If the session assertion fails,
    // gtest skips the test body but still runs TearDown.
    void SetUp() override {
        ShareFlowTest::SetUp();
        // Each text comes back as its own key, so the expectations can name keys and hold in any
        // language.
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        // The blanks around the value are deliberate: the links below are still expected with the
        // plain scheme "bastion".
        platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral(" com.corvana.bastion "), QStringLiteral("HOST_APPLICATION"));
        platform::ui::UrlOpener::startRecording();
        platform::Accessibility::startRecording();
        screen = SharedSettingsResultViewController::create();
        viewModel = screen->viewModelPointer();
        request = tessera::SharedSettingsModel::createShareModel();
        request->setAdvisorInfo(std::make_shared<tessera::AdvisorInfo>());
        request->addSession({{"SS_ORIGIN", "QUILLET"}});
        viewModel->setSessionRequest(request);
        session = std::dynamic_pointer_cast<tessera::SharedSettingsSessionModel>(viewModel->getActiveSession());
        ASSERT_TRUE(session);
        screen->windowController = window;
        screen->delegate = window;
        // The panel is loaded by hand because no real window does it here; the known-issue test
        // looks up its elements by name.
        window->panel.viewDidLoad();
        screen->view()->show();
        screen->viewDidLoad();
    }
    // The screen goes first, while the recorders and the lookup it may use are still there. The
    // rest is process-wide state, which would otherwise reach the tests that run later.
    void TearDown() override {
        screen.reset();
        platform::Accessibility::stopRecording();
        platform::ui::UrlOpener::stopRecording();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("HOST_APPLICATION"));
        tessera::setLocalizedTextLookupForTesting(nullptr);
        ShareFlowTest::TearDown();
    }
    // The model has to be on the session before setupView reads it, and the queue is drained so
    // that the caller sees finished rows. The window's values are left alone, which lets a
    // repeated call act as the answer to a request sent again.
    void showResult(const QList<SettingItem>& items, const QString& deviceType = QStringLiteral("macOS")) {
        tessera::ResultScreenModel model;
        model.settingItems = items;
        model.customerDeviceType = deviceType;
        session->setResultScreenModel(model);
        screen->setupView();
        mainQueue->runUntilIdle();
    }
    // Finds a child by object name within one row. Header and setting rows hold different
    // children, and an unknown name gives null, which the callers dereference at once, so the row
    // must be of the right kind.
    QWidget* cell(int row, const char* name) const {
        return screen->rowWidget(row)->findChild<QWidget*>(QLatin1String(name));
    }

    std::shared_ptr<SharedSettingsResultViewController> screen;
    std::shared_ptr<RecordingResultWindow> window = std::make_shared<RecordingResultWindow>();
    std::shared_ptr<tessera::SharedSettingsSessionModel> session;
};

// A's settings are split by b1 on purpose. Grouped, the rows are: 0 header A, 1 a1, 2 a2, 3 a3, 4
// header B, 5 b1.
const QList<SettingItem> firstResult = {setting("a1", "A", true), setting("a2", "A", false), setting("b1", "B", true),
                                        setting("a3", "A", true)};

TEST_F(ResultScreenTest, ShowsTheResultGroupedAndMarksWhatChangedWhenAskedAgain) {
    showResult(firstResult);
    EXPECT_EQ(screen->label("lblPreference")->text(), "LOC_SharedSettingsMacOS");
    // Four settings and two headers. It is an ASSERT because the lookups below would dereference
    // missing rows.
    ASSERT_EQ(screen->tblViewSettings()->rowCount(), 6);
    EXPECT_EQ(screen->rowWidget(0)->objectName(), "SettingHeaderId");
    EXPECT_EQ(screen->rowWidget(3)->objectName(), "SettingCellId");
    EXPECT_EQ(qobject_cast<QLabel*>(cell(4, "lblSettingsHeader"))->text(), "B");
    // A first result has nothing to be compared with, so even a setting that is on carries no
    // mark.
    EXPECT_TRUE(cell(1, "visualIndicatorForUpdatedSettingsButton")->isHidden());
    // The header's disclosure is its chevron, not an empty button.
    EXPECT_FALSE(qobject_cast<QToolButton*>(cell(0, "arrowButton"))->icon().isNull());
    // Every cell is heard by what its row shows.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(screen->tblViewSettings());
    ASSERT_TRUE(heard && heard->tableInterface());
    // A missing cell gives an empty name, so it fails the comparison instead of crashing the test.
    const auto cellName = [&](int row) {
        QAccessibleInterface* each = heard->tableInterface()->cellAt(row, 0);
        return each ? each->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(cellName(0), "A, LOC_SharedSettingsExpanded");
    EXPECT_EQ(cellName(1), "a1, LOC_SharedSettingsOn");
    EXPECT_EQ(cellName(2), "a2, LOC_SharedSettingsOff");
    // Every row is as high as its cell wants: no text is cut.
    for (int row = 0; row < screen->tblViewSettings()->rowCount(); ++row)
        EXPECT_GE(screen->tblViewSettings()->rowHeight(row), screen->rowWidget(row)->sizeHint().height()) << row;

    screen->btnResendRequestClicked();
    EXPECT_EQ(window->resends, 1);
    // This flag is what turns the next result into a comparison; the counter above only proves
    // that the delegate was told.
    EXPECT_TRUE(window->values.isResendRequested);
    // Only a1 differs from the first result, true to false, so row 1 alone should gain a mark,
    // with the on-to-off tooltip.
    showResult({setting("a1", "A", false), setting("a2", "A", false), setting("b1", "B", true), setting("a3", "A", true)});
    EXPECT_FALSE(cell(1, "visualIndicatorForUpdatedSettingsButton")->isHidden()) << "a1 went off";
    EXPECT_TRUE(cell(2, "visualIndicatorForUpdatedSettingsButton")->isHidden());
    EXPECT_EQ(cell(1, "visualIndicatorForUpdatedSettingsButton")->toolTip(), "LOC_SSTVisualiserForUpdateSettingsOnToOff");

    // A header's arrow collapses its category, announced 0.75 s later.
    qobject_cast<QToolButton*>(cell(0, "arrowButton"))->click();
    // A's three settings leave the six rows: header A, header B and b1 remain.
    EXPECT_EQ(screen->tblViewSettings()->rowCount(), 3);
    // Moves the queue's own clock forward, so the test does not wait in real time for the delayed
    // announcement.
    mainQueue->advance(750ms);
    ASSERT_FALSE(platform::Accessibility::recorded().empty());
    // The header at row 0 is spoken as 1: the announcement counts from one.
    EXPECT_EQ(platform::Accessibility::recorded().back().text, "LOC_SSTRowTitle 1 LOC_SharedSettingsCollapsed");
}

TEST_F(ResultScreenTest, AKnownIssueMarksItsSettingsAndTheVisualizerOpensInTheHost) {
    showResult(firstResult);
    tessera::IssuesServerObject reply;
    tessera::IssueHighlightObject issue;
    issue.issueName = QStringLiteral("Calls silenced");
    // Settings are matched by key, not by position: a2 sits in row 2 and b1 in row 5, after the
    // grouping.
    issue.highlightSettingsKey = QList<tessera::HighlightSettingObject>{{QStringLiteral("a2")}, {QStringLiteral("b1")}};
    reply.returnParams.caseSettings.caseDetails = issue;
    reply.returnParams.visualizerLink = QStringLiteral("https://visualizer.example/p?id=3");
    screen->handleIssuesReply(reply);
    mainQueue->runUntilIdle();

    EXPECT_FALSE(cell(2, "issueIcon")->isHidden());
    EXPECT_FALSE(cell(5, "issueIcon")->isHidden());
    EXPECT_TRUE(cell(1, "issueIcon")->isHidden());
    EXPECT_FALSE(screen->element("lblLegendString")->isHidden());
    // The reply carries no legend text, so the label is expected to show the localized one.
    EXPECT_EQ(screen->label("lblLegendString")->text(), "LOC_SharedSettingsLegendText");
    EXPECT_EQ(window->panel.issueName(), "Calls silenced");
    EXPECT_FALSE(window->panel.element("lblIssueKey")->isHidden());
    EXPECT_FALSE(window->panel.element("btnOpenVisualizer")->isHidden());
    // Only the scheme is exchanged for the host's; server, path and query stay as they came.
    EXPECT_EQ(screen->updatedVisualizerLink()->toString(), "bastion://visualizer.example/p?id=3");

    window->panel.btnVisualizerClicked();
    ASSERT_EQ(platform::ui::UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(platform::ui::UrlOpener::recorded().front().toString(), "bastion://visualizer.example/p?id=3");

    // A link that is no URL is refused and leaves the one before.
    reply.returnParams.visualizerLink = QStringLiteral("::not a link");
    // The same reply goes in again with nothing but the link changed, so the issue itself is still
    // valid and only the link can be refused.
    screen->handleIssuesReply(reply);
    EXPECT_EQ(screen->updatedVisualizerLink()->toString(), "bastion://visualizer.example/p?id=3");
}

TEST_F(ResultScreenTest, KeysWalkTheTableAndSpaceOpensTheArticleThatApplies) {
    // Both articles are meant for the state "ON", but only a1 is on, so the two rows differ in
    // whether their article applies.
    showResult({setting("a1", "A", true, {{"articleStatus", "ON"}, {"articleLink", "https://help.example/a1"}}),
                setting("a2", "A", false, {{"articleStatus", "ON"}, {"articleLink", "https://help.example/a2"}})});
    EXPECT_FALSE(cell(1, "articleLinkButton")->isHidden());
    EXPECT_TRUE(cell(2, "articleLinkButton")->isHidden()) << "its article is for the setting on";

    // With nothing selected, the first Down lands on header row 0 and the second on a1 in row 1.
    EXPECT_TRUE(screen->handleKeyDown(tessera::resultkeys::Down, false));
    EXPECT_TRUE(screen->handleKeyDown(tessera::resultkeys::Down, false));
    EXPECT_EQ(screen->table().selectedRow(), 1);
    EXPECT_TRUE(screen->handleKeyDown(tessera::resultkeys::Space, false));
    ASSERT_EQ(platform::ui::UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(platform::ui::UrlOpener::recorded().front().toString(), "bastion://help.example/a1");

    // Moves on to a2 in row 2. The count of opened links has to stay at one, since Space must not
    // open an article whose button is hidden.
    screen->handleKeyDown(tessera::resultkeys::Down, false);
    screen->handleKeyDown(tessera::resultkeys::Space, false);
    EXPECT_EQ(platform::ui::UrlOpener::recorded().size(), 1u) << "a2's article does not apply while it is off";

    // Option wraps to the top; left on a header collapses.
    screen->handleKeyDown(tessera::resultkeys::Down, true);
    EXPECT_EQ(screen->table().selectedRow(), 0);
    screen->handleKeyDown(tessera::resultkeys::Left, false);
    // Three rows shrink to the header alone.
    EXPECT_EQ(screen->tblViewSettings()->rowCount(), 1);
}

} // namespace
