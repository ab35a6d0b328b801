// The sessions summary over real sessions with recording session views:
// the rows by session state, their heights, the selection, the customer's
// system report in the selected row, and the add-device menu.

#include "app/session/tests/SessionTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/shareflows/TSSessionHeaderView.h"
#include "app/views/TSNewSessionMenu.h"
#include "app/views/TSSessionInfoViewController.h"
#include "app/views/TSSummaryParentCellView.h"
#include "app/window/TSSummaryViewController.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "FakeAdvisorWindowApplication.h"
#include "platform/AlertPresenter.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/Popover.h"
#include "testing/Screenshots.h"
#include "testing/Waiting.h"

#include <QFile>
#include <QLabel>
#include <QAccessible>
#include <QMouseEvent>
#include <QApplication>
#include <QTemporaryDir>
#include <QStyle>
#include <QToolButton>

#include <optional>

namespace {

using namespace session_testing;
using operations_testing::number;
using tessera::TSSummaryParentCellView;
using tessera::TSSummaryViewController;

// Stands in for the window behind the summary and keeps what it is told. Removals and selections
// share one list, so a test can check their order as well as their number; requests for a new
// device keep their whole map.
class RecordingDelegate : public tessera::TSProductsViewControllerDelegate {
public:
    void didClickRemoveProductButton() override { calls.append(QStringLiteral("remove")); }
    void didSelectProductAt(qint64 row) override { calls.append(QStringLiteral("select:%1").arg(row)); }
    void didClickAddProduct(const QVariantMap& kinds) override { added.push_back(kinds); }
    QStringList calls;
    std::vector<QVariantMap> added;
};

// Builds the summary on top of the session fixture and replaces the alert presenter and the timed
// file removal by recorders. A test first calls threeSessions() when it needs rows; index 0 to 2
// then means the same session in sessions, in views and in the summary.
class SummaryTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Again: the set-up above gave the coordinator the test's delegate.
        composeApplication();
        summary.emplace(tessera::AdvisorWindowComposition::application(
            main(), {application, joins, training, tessera::TSLiveMonitoringHandler::getInstance()}));
        signIn();
        summary->setDelegate(&delegate);
        // From here alerts are recorded and get the answer queued with answerNextWith, so no test
        // waits for a person.
        platform::AlertPresenter::setShared(alerts);
        // Deletions that would run after a delay are collected here, and a test runs them by hand.
        // That lets it look at the file both before and after, without waiting.
        tessera::TSSummaryParentCellView::setRemovalQueueForTesting([this](std::function<void()> work) { removals.push_back(work); });
    }
    // The hooks are static and outlive the fixture, and the removal hook holds this, so they are
    // cleared before the fixture goes. It happens here and not at the end of a test because a
    // failed ASSERT leaves the test body early.
    void TearDown() override {
        tessera::TSSummaryParentCellView::setRemovalQueueForTesting(nullptr);
        tessera::TSSummaryParentCellView::setTextMeasurerForTesting(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        SessionTest::TearDown();
    }
    // A request of three sessions: connected, connecting, disconnected.
    void threeSessions() {
        request = tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-1"}, {"ssType", "TS"}, {"mode", "NORMAL"}});
        // Index 0 gives session 7001 named Mac 1, index 2 gives 7003 named Mac 3. The iOSSession
        // value NO makes them Macs, which the height test counts on.
        for (int index = 0; index < 3; ++index) {
            auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(request->addSessionWithInfo(
                {{SessionInfoKey::ssType, QStringLiteral("TS")},
                 {SessionInfoKey::sessionId, QString::number(7001 + index)},
                 {SessionInfoKey::computerName, QStringLiteral("Mac %1").arg(index + 1)},
                 {SessionInfoKey::iOSSession, QStringLiteral("NO")}}));
            auto sessionView = std::make_shared<RecordingSessionView>();
            // Index 2 gets neither flag and so counts as disconnected. The flags are set before
            // the view is handed to its session, so no row is ever built from a half-prepared
            // state.
            sessionView->connected = index == 0;
            sessionView->connecting = index == 1;
            session->setSessionView(sessionView);
            sessions.push_back(session);
            views.push_back(sessionView);
        }
        // Comes last, when the sessions have their views, since the rows take their look from the
        // state of those views.
        summary->setCurrentRequest(request);
    }
    TSSummaryParentCellView* cell(int row) const {
        return summary->cellAt(row);
    }
    // Posts a marker behind the work already waiting on the main queue and waits until it ran;
    // work posted earlier has then run too. The ASSERT leaves this helper alone, so after a
    // timeout the calling test still goes on.
    static void drainMainQueue() {
        bool drained = false;
        platform::Queue::main()->async([&drained] { drained = true; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return drained; }));
    }
    // Counts by prefix because a recorded call carries its argument after the colon. The index
    // must be that of a session made by threeSessions().
    int reportRequests(int session) const {
        return int(std::count_if(views[std::size_t(session)]->calls.cbegin(), views[std::size_t(session)]->calls.cend(),
                                 [](const QString& call) { return call.startsWith(QStringLiteral("requestSystemInfo:")); }));
    }

    RecordingDelegate delegate;
    // Made once the test's coordinator is there, with the test's actions,
    // joins and training coordinator and the live-monitoring handler, as the
    // sessions are.
    std::optional<TSSummaryViewController> summary;
    std::vector<std::shared_ptr<TSScreenSharingSession>> sessions;
    std::vector<std::shared_ptr<RecordingSessionView>> views;
    std::vector<std::function<void()>> removals;
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    static std::shared_ptr<tessera::TSMainViewController> main() { return tessera::TSMainViewController::sharedController(); }
};

TEST_F(SummaryTest, RowsFollowTheSessionsState) {
    threeSessions();
    ASSERT_EQ(summary->rowCount(), 3);
    struct Row {
        bool buttonVisible;
        const char* symbol;
        const char* toolTipKey;
    };
    // The connecting row is expected to look just like the connected one: no button, no image and
    // the tool tip of a connected session. The disconnected row alone shows its button without a
    // hover.
    const Row rows[] = {{false, "", "LOC_SessionConnected"}, {false, "", "LOC_SessionConnected"},
                        {true, "exclamationmark.circle", "LOC_SessionDisconnected"}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QToolButton* close = cell(row)->closeButton();
        // The view is not shown in this test, so isVisible() would be false for all buttons.
        // isVisibleTo asks whether the button would appear once the view does.
        EXPECT_EQ(close->isVisibleTo(summary->view()), rows[row].buttonVisible);
        EXPECT_EQ(tessera::symbolImageName(close), QLatin1String(rows[row].symbol));
        EXPECT_TRUE(close->toolTip().startsWith(tessera::localizedText(QLatin1String(rows[row].toolTipKey))));
        // The button carries its row number as text, the same form in which sessionCloseClicked
        // takes its row.
        EXPECT_EQ(close->objectName(), QString::number(row));
        EXPECT_EQ(cell(row)->headerTitle()->text(), QStringLiteral("Mac %1").arg(row + 1));
        EXPECT_EQ(cell(row)->headerView()->isSelected(), row == 0);
        // Row 0 is selected from the start, and the close button is enabled in the selected row
        // alone, even though row 2 shows its button as well.
        EXPECT_EQ(close->isEnabled(), row == 0);
    }

    // Offline, every row says so once the posted reload ran.
    main()->setApplicationState(tessera::TSMainViewController::Offline);
    // The change is reported by hand with an empty value, so the summary has to get the new state
    // from the controller and not from the argument. The reload is posted, hence the wait before
    // the rows are read.
    summary->observeValueForKeyPath(QStringLiteral("appState"), QVariant());
    drainMainQueue();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(tessera::symbolImageName(cell(row)->closeButton()), QStringLiteral("bolt.horizontal.circle"));
        EXPECT_TRUE(cell(row)->closeButton()->isVisibleTo(summary->view()));
    }
    main()->setApplicationState(tessera::TSMainViewController::Online);

    // Hover: a connected session's header shows the close image, and leaving
    // hides the button again.
    summary->reloadData();
    cell(0)->mouseEntered();
    EXPECT_EQ(tessera::symbolImageName(cell(0)->closeButton()), QStringLiteral("xmark.circle"));
    EXPECT_TRUE(cell(0)->closeButton()->isVisibleTo(summary->view()));
    cell(0)->mouseExited();
    EXPECT_FALSE(cell(0)->closeButton()->isVisibleTo(summary->view()));
}

TEST_F(SummaryTest, HeightsSelectionAndRemoval) {
    threeSessions();
    // Replaces font metrics by the number of characters, so the expected heights do not depend on
    // the fonts of the machine.
    tessera::TSSummaryParentCellView::setTextMeasurerForTesting([](const QLabel& field, int) { return field.text().size(); });
    // A row that is not selected has the fixed height of 77, and a row out of range gets the same.
    EXPECT_EQ(summary->heightOfRow(1), 77);
    EXPECT_EQ(summary->heightOfRow(-1), 77);
    // Two visible measured fields of 5 and 12: 140 + 17, plus 26 for a Mac.
    for (const auto& [tag, text] : {std::pair{10000, "12345"}, {10003, "123456789012"}, {10005, "hidden"}}) {
        // The labels belong to the detailed view, which deletes them. The third one is hidden and
        // must not count: its 6 characters would turn the expected 183 into 189.
        auto* field = new QLabel(QLatin1String(text), cell(0)->detailedView());
        field->setProperty("tag", tag);
        field->setVisible(tag != 10005);
    }
    EXPECT_EQ(summary->heightOfRow(0), 140 + 17 + 26);
    // Switching the flag off makes the row taller, from 183 to 211. The new value counts at the
    // next call, with no reload in between.
    summary->showSystemReport = false;
    EXPECT_EQ(summary->heightOfRow(0), 140 + 17 + 26 + 28);
    const window_testing::FakeAdvisorWindowApplication application{};
    // A second controller that never got a request, so it has no cell to measure and falls back to
    // a fixed height. The local application hides the fixture's member of that name.
    TSSummaryViewController empty{application.application()};
    EXPECT_EQ(empty.heightOfRow(0), 315) << "no selected cell";

    // Selecting the selected row again does nothing; another row tells the window.
    summary->tableViewSelectionDidChange(0);
    // Row 7 does not exist among three rows; it must neither reach the window nor move the
    // selection.
    summary->tableViewSelectionDidChange(7);
    EXPECT_TRUE(delegate.calls.isEmpty());
    summary->tableViewSelectionDidChange(2);
    EXPECT_EQ(delegate.calls, QStringList{"select:2"});
    EXPECT_TRUE(cell(2)->headerView()->isSelected());

    // A new session is selected; a removal moves the selection up, but not above 0.
    summary->addSessionView();
    EXPECT_EQ(summary->selectedIndex(), 2u);
    // The selection goes from 2 to 1, then to 0, and the third removal finds it at 0 and leaves it
    // there.
    summary->removeSessionView();
    summary->removeSessionView();
    summary->removeSessionView();
    EXPECT_EQ(summary->selectedIndex(), 0u);
}

// What a screen reader hears of the list: each row a group named by its
// device, with the selected row's system-report control in it; a click on a
// row selects it.
TEST_F(SummaryTest, EachRowIsHeardAsAGroupOfItsDeviceWithItsControls) {
    threeSessions();
    summary->view()->show();
    // A std::function, because the lambda has to call itself by name. Each element adds its name
    // and its role in hexadecimal to the path of its parent, so one string tells where an element
    // sits: a group role of 14 gives "/Mac 1:14" at the end of the path.
    std::function<void(QAccessibleInterface*, QStringList&, const QString&)> heard = [&](QAccessibleInterface* element, QStringList& into,
                                                                                        const QString& path) {
        if (!element)
            return;
        const QString here = path + u'/' + element->text(QAccessible::Name) + u':' + QString::number(int(element->role()), 16);
        into << here;
        for (int i = 0; i < element->childCount(); ++i)
            heard(element->child(i), into, here);
    };
    QStringList tree;
    heard(QAccessible::queryAccessibleInterface(summary->view()), tree, QString());
    const QString report = tessera::localizedText(QStringLiteral("LOC_RequestSystemInfo"));
    const QString group = QString::number(int(QAccessible::Grouping), 16);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(tree.filter(QStringLiteral("/Mac %1:%2").arg(row + 1).arg(group)).isEmpty()) << tree.join(u'\n').toStdString();
    // The slash after the role keeps the elements below the first row's group and drops the group
    // itself; the second filter then looks for the report control among them.
    EXPECT_FALSE(tree.filter(QStringLiteral("/Mac 1:%1/").arg(group)).filter(u'/' + report + u':').isEmpty())
        << "the selected row's report control: " << tree.join(u'\n').toStdString();

    // A release without a press is enough, so the row selects when the button comes up. sendEvent
    // delivers at once, and the index can be checked on the next line.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cell(1), &release);
    EXPECT_EQ(summary->selectedIndex(), 1u) << "a click on the second row";
}

TEST_F(SummaryTest, CloseClicksOnlyEndAConnectedSelectedSession) {
    threeSessions();
    // Text that is no number must be turned down explicitly: QString::toInt gives 0 for it, and
    // row 0 is the connected, selected session that would then be ended.
    summary->sessionCloseClicked(QStringLiteral("x"));
    summary->sessionCloseClicked(QStringLiteral("-1"));
    EXPECT_TRUE(delegate.calls.isEmpty());
    summary->sessionCloseClicked(QStringLiteral("0"));
    EXPECT_EQ(delegate.calls, QStringList{"remove"});
    summary->tableViewSelectionDidChange(2);
    summary->sessionCloseClicked(QStringLiteral("2"));
    // The list is not cleared in between, so it still holds the earlier removal. The new entry
    // comes from the selection, none from the click.
    EXPECT_EQ(delegate.calls, (QStringList{"remove", "select:2"})) << "a disconnected session is not closed from here";
}

TEST_F(SummaryTest, TheSystemReportFlow) {
    threeSessions();
    loadConfiguration(standardConfiguration());
    QTemporaryDir folder;
    TSSummaryParentCellView* selected = cell(0);
    auto session = sessions[0];
    const QString earlier = folder.filePath(QStringLiteral("earlier.spx"));
    QFile(earlier).open(QIODevice::WriteOnly);
    // The path of a report is put together from folder, name and the ending .spx. The folder needs
    // its slash at the end, which QTemporaryDir::path() leaves out.
    session->setUserInfoValue(QStringLiteral("filePath"), folder.path() + QLatin1Char('/'));
    session->setUserInfoValue(QStringLiteral("fileNameString"), QStringLiteral("earlier"));

    // The shortcut asks; a click of segment 0 while it is under way deletes
    // the earlier report but asks nothing more.
    summary->initiateTheInfoRequest();
    EXPECT_EQ(reportRequests(0), 1);
    EXPECT_TRUE(selected->isRequestInProgress);
    EXPECT_FALSE(selected->systemReportControl()->isSegmentEnabled(1));
    // The file is written anew, so that its absence below can be put down to the click and not to
    // the first request.
    QFile(earlier).open(QIODevice::WriteOnly);
    // Enabled by hand because a disabled button ignores click(), and the click has to arrive while
    // the request is still under way.
    selected->systemReportControl()->setSegmentEnabled(true, 0);
    selected->systemReportControl()->button(0)->click();
    EXPECT_FALSE(QFile::exists(earlier));
    EXPECT_EQ(reportRequests(0), 1);

    // Declined (45): the access-denied alert; its first button asks again.
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    selected->systemReportRequestDidFinish(QVariant(), platform::Error(QStringLiteral("com.corvana.Halyard"), 45, QStringLiteral("declined")));
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_TSAccessDenied")));
    EXPECT_EQ(alerts->shown().back().alert.buttonTitles.first(), tessera::localizedText(QStringLiteral("LOC_TSResend")));
    EXPECT_EQ(reportRequests(0), 2);
    // Another error: no response, try again; the second button gives up.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    selected->systemReportRequestDidFinish(QVariant(), platform::Error(QStringLiteral("com.corvana.Halyard"), 3, QStringLiteral("late")));
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_TSNoResponseTitle")));
    EXPECT_EQ(reportRequests(0), 2);
    EXPECT_FALSE(selected->isRequestInProgress);
    EXPECT_TRUE(selected->systemReportControl()->isSegmentEnabled(0));

    // The report arrives: the last one received is what opens, and its
    // file goes a second later.
    const QString report = folder.filePath(QStringLiteral("Mac-1.spx"));
    QFile(report).open(QIODevice::WriteOnly);
    // The second alert has ended the request, yet a report that comes in now is still taken. Its
    // folder and name replace those of the earlier report.
    selected->systemReportRequestDidFinish(QVariantMap{{QStringLiteral("filePath"), folder.path() + QLatin1Char('/')},
                                                       {QStringLiteral("fileNameString"), QStringLiteral("Mac-1")}},
                                           std::nullopt);
    // While recording, the opener keeps the address instead of starting another program with the
    // file.
    platform::ui::UrlOpener::startRecording();
    selected->openCustomerSystemReport();
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), std::vector<QUrl>{QUrl::fromLocalFile(report)});
    platform::ui::UrlOpener::stopRecording();
    // Opening the report has queued one deletion. The file must still be there until that work
    // runs, or the program opening it would find nothing.
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_TRUE(QFile::exists(report));
    removals.front()();
    EXPECT_FALSE(QFile::exists(report));
}

TEST_F(SummaryTest, AReportAskedOfADisconnectedSessionEndsInTheNoResponseAlertAndFreesTheRow) {
    threeSessions();
    loadConfiguration(standardConfiguration());
    TSSummaryParentCellView* row = cell(2);
    // The second button gives up; the first would ask again and raise a further alert.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    row->getSystemReportActionForCustomerDecision();
    // The failure may reach the row through the main queue, so the checks wait for it. The
    // session's view never gets a request.
    drainMainQueue();
    EXPECT_EQ(reportRequests(2), 0);
    EXPECT_FALSE(row->isRequestInProgress);
    EXPECT_TRUE(row->systemReportControl()->isSegmentEnabled(0));
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_TSNoResponseTitle")));
    EXPECT_EQ(alerts->shown().back().alert.informativeText, QStringLiteral("Session Disconnect"));
}

TEST_F(SummaryTest, TheAddDeviceMenuAndTheInfoPopover) {
    // Two items, or three for a headset advisor; without a delegate all are
    // disabled and shown; each image adds an item at the top.
    tessera::TSNewSessionMenu plain{QString()};
    EXPECT_EQ(plain.actions().size(), 2);
    plain.menuWillOpen();
    EXPECT_FALSE(plain.macOSMenuItem()->isEnabled());
    EXPECT_TRUE(plain.iOSMenuItem()->isVisible());
    // Choosing a device without a delegate must simply do nothing; the line has no check of its
    // own because reaching the next one is the result.
    plain.deviceChosen(plain.macOSMenuItem());
    const QIcon first = plain.style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon second = plain.style()->standardIcon(QStyle::SP_DirIcon);
    plain.setImage(first);
    plain.setImage(second);
    EXPECT_EQ(plain.actions().size(), 4);
    // QIcon has no comparison, but copies share their cache key. Two different icons show that the
    // later one lands on top.
    EXPECT_EQ(plain.actions().at(0)->icon().cacheKey(), second.cacheKey());
    signIn({{QStringLiteral("visionOSEnabled"), true}});
    EXPECT_EQ(tessera::TSNewSessionMenu{QString()}.actions().size(), 3);
    // QVariant would convert this text to true, so the check has to look at the type of the value.
    // A new menu is made after each sign-in because its items are chosen when it is built.
    signIn({{QStringLiteral("visionOSEnabled"), QStringLiteral("YES")}});
    EXPECT_EQ(tessera::TSNewSessionMenu{QString()}.actions().size(), 2) << "a value that is not a boolean";

    // The summary answers: the iOS item hidden without "iOSSupport"; the
    // headset's choice reaches the window after the menu state went busy.
    tessera::TSNewSessionMenu* menu = summary->newSessionMenu();
    EXPECT_FALSE(summary->isMenuItemHidden(menu->iOSMenuItem())) << "no advisor profile";
    // The same menu item is asked about after each sign-in, so the answer has to follow the
    // current profile. No profile at all leaves the item visible, while a profile without the key
    // hides it.
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}});
    EXPECT_TRUE(summary->isMenuItemHidden(menu->iOSMenuItem())) << "a profile without iOSSupport";
    EXPECT_FALSE(summary->isMenuItemHidden(menu->macOSMenuItem()));
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("iOSSupport"), true}}}});
    EXPECT_FALSE(summary->isMenuItemHidden(menu->iOSMenuItem()));
    EXPECT_FALSE(summary->isMenuItemEnabled(menu->macOSMenuItem())) << "no advisor window in front";
    summary->didClickMenuItem(menu->visionOSMenuItem());
    EXPECT_EQ(main()->appMenuState(), 1);
    ASSERT_EQ(delegate.added.size(), 1u);
    EXPECT_EQ(delegate.added.front(), (QVariantMap{{QStringLiteral("iOS"), false}, {QStringLiteral("visionOS"), true}}));

    // The information popover: made once, shown once, with the request of
    // the moment.
    threeSessions();
    auto* anchor = summary->infoButton();
    // The view is shown first so that the popover has a visible button to attach to.
    summary->view()->show();
    summary->sessionInfoClicked(anchor);
    tessera::TSSessionInfoViewController* info = summary->sessionInfoViewController();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isPresented());
    EXPECT_TRUE(testing_support::saveScreenshot(info->popover(), QStringLiteral("session-info/popover")));
    summary->sessionInfoClicked(anchor);
    EXPECT_EQ(summary->sessionInfoViewController(), info);
    EXPECT_EQ(info->activeRequest(), request);
    EXPECT_TRUE(info->details().contains(std::pair<QString, QString>(QStringLiteral("Session"), QStringLiteral("LS-1"))));
    // Codes are shown in words.
    EXPECT_TRUE(info->details().contains(std::pair<QString, QString>(QStringLiteral("Session type"), QStringLiteral("Screen sharing"))));
    for (const auto& [label, value] : info->details()) {
        EXPECT_FALSE(value.isEmpty()) << "an empty row: " << label.toStdString();
        // The comparison is with the whole value, so a phrase that merely contains such a word
        // passes. The request was made with TS and NORMAL, and either would be caught here if it
        // came through untranslated.
        EXPECT_FALSE(QStringList({QStringLiteral("TS"), QStringLiteral("RA"), QStringLiteral("BASTION"), QStringLiteral("STANDALONE"),
                                  QStringLiteral("NORMAL")}).contains(value))
            << label.toStdString() << " shows its code " << value.toStdString();
    }
}

} // namespace
