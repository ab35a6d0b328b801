// The advisor window's tabs and sessions: adding, replacing and removing tabs,
// what the host hears of a closed tab, the session limit and title, a start
// reply, the advisor's preferences on a new session, and the token request of
// a reconnection.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/window/AdvisorTabModel.h"
#include "app/window/AdvisorToolbarModel.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/SegmentedControl.h"

#include <QDialog>
#include <QToolButton>

using namespace window_testing;
using tessera::TSSAdvisorWindowController;

namespace {

// The session an end report names.
QString reportedSession(const QVariantMap& report) {
    // An absent or empty parameter list gives a null string, so a malformed report fails the
    // caller's comparison instead of reading the front of an empty list.
    const QVariantList parameters = report.value(QStringLiteral("EVENT_PARAM")).toList();
    return parameters.isEmpty() ? QString() : platform::stringValue(parameters.front().toMap().value(QStringLiteral("SESSION_ID")));
}

// Lists the session numbers in tab order. A tab without a session still adds an entry, so the
// length of the list matches the number of tabs and a broken tab shows up in a comparison.
QStringList sessionIds(const TSSAdvisorWindowController& window) {
    QStringList ids;
    for (const auto& tab : window.sessionCollection())
        ids.append(platform::stringValue(tab->session() ? tab->session()->userInfo().value(SessionInfoKey::sessionId) : QVariant()));
    return ids;
}

TEST_F(AdvisorWindowTest, RemovingTheSelectedTabSelectsTheOneToItsLeftAndTellsTheHostByBusinessUnit) {
    struct Row {
        quint64 selected;
        QString unit;
        quint64 selectedAfter;
        QStringList left;
        int endReports;
    };
    // The sessions are numbered 100, 101 and 102. Removing index 2 selects 1, and removing 1
    // selects 0. Removing 0 keeps index 0, which is then the former second tab, 101. The unit KTRS
    // sends an end report for the removed session, while PW sends none as long as other tabs
    // remain.
    const Row rows[] = {
        {0, QStringLiteral("KTRS"), 0, {QStringLiteral("101"), QStringLiteral("102")}, 1},
        {1, QStringLiteral("KTRS"), 0, {QStringLiteral("100"), QStringLiteral("102")}, 1},
        {2, QStringLiteral("KTRS"), 1, {QStringLiteral("100"), QStringLiteral("101")}, 1},
        {0, QStringLiteral("PW"), 0, {QStringLiteral("101"), QStringLiteral("102")}, 0},
        {2, QStringLiteral("PW"), 1, {QStringLiteral("100"), QStringLiteral("101")}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.selected).arg(row.unit).toStdString());
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        window->windowDidLoad();
        window->window()->show();
        signIn({{QStringLiteral("advisorBusinessUnit"), row.unit}});
        const auto sessions = openTabs(3);
        // Whatever was sent while the tabs were opening is dropped, so the reports counted below
        // come from the removal.
        hostLink->sent.clear();
        // The tab opened last is the selected one; the row's own choice is made after this.
        ASSERT_EQ(window->selectedSession(), 2u);
        ASSERT_EQ(window->overlayItems().size(), 3);
        window->selectTabWithIndex(row.selected);
        ASSERT_EQ(window->selectedSession(), row.selected);

        window->removeActiveSessionViewController();
        EXPECT_EQ(window->selectedSession(), row.selectedAfter);
        EXPECT_EQ(sessionIds(*window), row.left);
        // The host hears of the removed session, by its number where the unit's protocol has one.
        const QList<QVariantMap> reports = endReports();
        ASSERT_EQ(reports.size(), row.endReports);
        if (!reports.isEmpty()) {
            // Selecting index 1 and removing it must report 101: the number is that of the tab
            // that went, not of the one selected afterwards.
            EXPECT_EQ(reportedSession(reports.front()), QString::number(100 + row.selected));
        }
        EXPECT_EQ(window->overlayItems().size(), 2);  // the session's own item went
        for (const auto& item : window->overlayItems())
            EXPECT_NE(item.session, sessions[row.selected]);
        // Exactly one stop: none would leave the session running without a tab, and two would mean
        // that two paths of the removal both end it.
        EXPECT_EQ(sessions[row.selected]->stops, 1);
        // The removal has to reach the request as well as the tabs, since the request keeps its
        // own list of sessions.
        EXPECT_EQ(request->sessions()->size(), 2u);
        EXPECT_TRUE(window->window()->isVisible());  // the other tabs keep the window open
    }
}

TEST_F(AdvisorWindowTest, ClosingTheLastTabOfAHostsSessionReportsOnceUnlessTheEndWasReportedAndClosesTheWindow) {
    for (const bool endReported : {false, true}) {
        SCOPED_TRACE(endReported);
        // The shared controller keeps the list of open windows. Starting with a new one makes the
        // check for an empty list at the end depend on this window alone.
        tessera::TSMainViewController::resetSharedControllerForTesting();
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        // Registered by hand, because the window is made here by the test; without an entry in the
        // list the final check would pass for nothing.
        tessera::TSMainViewController::sharedController()->addAdvisorWindowController(window);
        window->windowDidLoad();
        window->window()->show();
        signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
        const auto sessions = openTabs(2);
        hostLink->sent.clear();
        window->setIsSessionCreatedFromQuillet(true);
        // Marks the end of the session as already told to the host. The flag sits on the request,
        // so it holds for the whole window and not for one tab.
        request->setUserInfoValue(QStringLiteral("session_ended_update"), endReported);
        // With another tab left nothing is reported, which matches the PW rows of the test above,
        // and the window stays open.
        window->removeActiveSessionViewController();
        EXPECT_TRUE(endReports().isEmpty());
        EXPECT_TRUE(window->window()->isVisible());
        window->removeActiveSessionViewController();
        // If the end had not been told yet, closing the last tab reports it once and clears the
        // mark of a host's session. If it had been told, nothing is sent and the mark stays set.
        EXPECT_EQ(endReports().size(), endReported ? 0 : 1);
        EXPECT_EQ(window->isSessionCreatedFromQuillet(), endReported);
        EXPECT_TRUE(window->sessionCollection().empty());
        // An empty window has no valid index, so the selection takes this special value. Code that
        // indexes the tabs with it has to test for it first.
        EXPECT_EQ(window->selectedSession(), tessera::AdvisorTabModel::NoSelection);
        EXPECT_FALSE(window->window()->isVisible());
        EXPECT_EQ(window->window()->windowTitle(), tessera::localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingTitle")));
        EXPECT_TRUE(testing_support::waitUntil(
            [] { return tessera::TSMainViewController::sharedController()->advisorWindowControllerArray().empty(); }));
        // The fixture still holds the window, so this shows that the observations end with the
        // last tab and do not wait for the destructor.
        EXPECT_EQ(window->observationCount(), 0u);
    }
}

TEST_F(AdvisorWindowTest, ATabMadeAgainForItsSessionReplacesTheOldOneWithOneReactionPerChange) {
    const auto sessions = openTabs(2);
    // Taken before the tab is made again. An old observation left in place would raise the number
    // and make the window react twice to one change.
    const std::size_t observations = window->observationCount();
    // Kept for two uses: to recognize when the replacement has taken place, and to change the old
    // tab afterwards as a late event would.
    const auto firstTab = window->getActiveContentViewControllerForSessionObject(sessions[0].get());

    // A reconnection makes the first session's tab anew.
    window->createSession(sessions[0]);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return window->getActiveContentViewControllerForSessionObject(sessions[0].get()) != firstTab; }));
    EXPECT_EQ(window->sessionCollection().size(), 2u);
    // Replacing the first tab must not move the selection, which stays on the second.
    EXPECT_EQ(window->selectedSession(), 1u);
    EXPECT_EQ(window->overlayItems().size(), 2);
    EXPECT_EQ(window->observationCount(), observations);
    // One start for the first tab and one for its replacement; the session object itself is the
    // same.
    EXPECT_EQ(sessions[0]->starts, 2);

    // The new tab's session is heard: its pause reaches the toolbar, which
    // turns off what an unconnected session cannot do.
    window->updateWindowToolBar();
    ASSERT_TRUE(drainMainQueue());
    const auto quality = window->toolBarItemWithIdenifier(tessera::toolbar::QualityItem);
    ASSERT_TRUE(quality);
    // Switched on by hand so that the reaction can be seen. In a session that is not connected the
    // item would already be off, and the change to off could not be told from no change.
    quality->setEnabled(true);
    window->selectTabWithIndex(0);
    sessions[0]->setUserInfoValue(QStringLiteral("sessionPaused"), true);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !quality->isEnabled(); }));

    // The old tab's flags reach nothing: no tab closes.
    firstTab->setSessionRemoved(true);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->sessionCollection().size(), 2u);
    EXPECT_EQ(window->getActiveContentViewControllerForSessionObject(sessions[0].get())->session(), sessions[0]);
}

TEST_F(AdvisorWindowTest, ARemovedTabAndAClosedWindowHearNothingMore) {
    const auto sessions = openTabs(2);
    window->updateWindowToolBar();
    // The second tab is the selected one, so this removes the tab of sessions[1], the session
    // changed further down.
    window->removeActiveSessionViewController();
    ASSERT_TRUE(drainMainQueue());
    // A reaction would turn off what the unconnected session left cannot do.
    const auto quality = window->toolBarItemWithIdenifier(tessera::toolbar::QualityItem);
    ASSERT_TRUE(quality);
    // The same trick as in the replacement test, turned round: the item is switched on by hand,
    // and staying on shows that the removed session is no longer heard.
    quality->setEnabled(true);
    sessions[1]->setUserInfoValue(QStringLiteral("sessionPaused"), true);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(quality->isEnabled());

    // The window goes while its session lives on.
    const auto survivor = sessions[0];
    // The shared controller may hold the window too, so it goes before the fixture's own pointer
    // is dropped; otherwise the window could live on and the test would prove nothing.
    tessera::TSMainViewController::resetSharedControllerForTesting();
    window.reset();
    // The session outlives its window here. An observation left behind would call into a destroyed
    // window at one of these changes or when the queue is drained, so passing means getting
    // through to the end.
    survivor->setUserInfoValue(QStringLiteral("sessionPaused"), false);
    survivor->setUserInfoValue(QStringLiteral("ComputerName"), QStringLiteral("Desk"));
    EXPECT_TRUE(drainMainQueue());
}

TEST_F(AdvisorWindowTest, TheActiveSessionIsAnnouncedOnceOnTheNextTurnOfTheMainQueue) {
    const auto sessions = openTabs(1);
    window->getActiveSession();  // the look-up keeps the selected tab's session
    ASSERT_TRUE(drainMainQueue());
    ASSERT_EQ(window->activeScreenSharingSession(), sessions[0]);
    int announced = 0;
    // Registered after the look-up has settled, so the counter starts with the first change made
    // by this test.
    window->addActiveScreenSharingSessionObserver([&] { ++announced; });
    // Two calls in one turn of the queue must end in a single announcement. The second finds the
    // old value still in place, because the setter does not store at once, so comparing at the
    // time of the call would not be enough.
    window->setActiveScreenSharingSession(nullptr);
    window->setActiveScreenSharingSession(nullptr);
    // The setter defers the change: a caller that reads the property back straight away still gets
    // the previous session.
    EXPECT_EQ(window->activeScreenSharingSession(), sessions[0]);  // not yet
    EXPECT_EQ(announced, 0);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(window->activeScreenSharingSession(), nullptr);
    // The value is already null, so setting it again announces nothing even after the queue has
    // run.
    window->setActiveScreenSharingSession(nullptr);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(announced, 1);
}

TEST_F(AdvisorWindowTest, TheAddButtonsFollowTheLimitAndTheRequest) {
    struct Row {
        int tabs;
        const char* flag;
        bool enabled;
    };
    // The limit is three. Two tabs leave room and three do not. A training session, or one
    // continued from the timer alert, keeps the buttons off although a place is free.
    const Row rows[] = {{2, nullptr, true}, {3, nullptr, false}, {2, "isTrainingSession", false},
                        {2, "isClickedOnContinueSessionForTimerAlert", false}};
    ASSERT_EQ(window->maxSessions(), 3);  // the bundle's until the server answers
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tabs);
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        window->windowDidLoad();
        openTabs(row.tabs);
        if (row.flag)
            request->setUserInfoValue(QString::fromLatin1(row.flag), true);
        // Called by hand so that the buttons are worked out again with the flag now on the
        // request.
        window->validateMaxSession();
        EXPECT_EQ(window->addButtonPopup()->isEnabled(), row.enabled);
        // The window and its side panel have an add button each, and the two must agree, or the
        // panel would offer a session beyond the limit.
        EXPECT_EQ(window->summaryViewController()->addButtonPopup()->isEnabled(), row.enabled);
    }
}

TEST_F(AdvisorWindowTest, EveryOpenWindowFollowsTheQualityASessionPosts) {
    const auto other = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W2"), shellApplication());
    other->windowDidLoad();
    // Posted to the default center without naming a window, so both loaded windows hear it. The
    // slider goes to 1 for grayscale and to 3 for full quality.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TSChangeScreenQualityGrayscaleNotification"));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->screenQualitySliderPosition(), 1);
    EXPECT_EQ(other->screenQualitySliderPosition(), 1);
    // The local pointer keeps the controller alive, so it is closeWindow and not destruction that
    // has to end the listening. The slider staying at 1 after the second post shows it.
    other->closeWindow();
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TSChangeScreenQualityFullNotification"));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->screenQualitySliderPosition(), 3);
    EXPECT_EQ(other->screenQualitySliderPosition(), 1);  // closed
}

TEST_F(AdvisorWindowTest, TheServersSessionLimitServesTheWindowAndItsPanel) {
    // The server's value is a string; the window has to turn it into the number 5.
    webService->setConfiguration({{QStringLiteral("MAX_SESSION_COUNT"), QStringLiteral("5")}});
    tessera::TSConfigurationManager::validateConfiguration();
    window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
    window->windowDidLoad();
    // The window begins with the bundle's limit and takes over the server's when the configuration
    // is answered, so the new value is awaited.
    ASSERT_TRUE(testing_support::waitUntil([&] { return window->maxSessions() == 5; }));
    // The panel holds the limit as a field of its own, which has to be updated together with the
    // window's.
    EXPECT_EQ(window->summaryViewController()->maxSessions, 5u);
}

TEST_F(AdvisorWindowTest, TheTitleIsTheMaskedCustomerUnlessTheRequestIsATraining) {
    const auto sessions = openTabs(1);
    // No masked copy in the window list (a host's session): the session's
    // identifier, masked.
    tessera::TSUserSession::currentSession()->setInfoValue(QStringLiteral("WindowList"), QVariantMap{});
    window->updateWindowTitle();
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("cxxxxxxxx@example.com"));
    // The list is nested: the window's name, then a list of entries, then the session's number,
    // then its values. The copy stored here ends in 0, unlike the mask computed above, so the
    // title shows which of the two sources was used.
    tessera::TSUserSession::currentSession()->setInfoValue(
        QStringLiteral("WindowList"),
        QVariantMap{{QStringLiteral("W1"), QVariantList{QVariantMap{{QStringLiteral("100"),
                                                                     QVariantMap{{QStringLiteral("maskCustomerCorvanaId"),
                                                                                  QStringLiteral("cxxxxxxxx0@example.com")}}}}}}});
    window->updateWindowTitle();
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("cxxxxxxxx0@example.com"));
    request->setUserInfoValue(QStringLiteral("isTrainingSession"), true);
    // For a training request the given title is ignored and the one already shown stays.
    window->updateTitletoWindow(QStringLiteral("other"));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("cxxxxxxxx0@example.com"));
}

TEST_F(AdvisorWindowTest, TheDisplaysMenuAndTheNewSessionMenu) {
    openTabs(1);
    window->updateWindowToolBar();
    const auto* displays = window->window()->findChild<platform::ui::SegmentedControl*>(QStringLiteral("displaysControl"));
    ASSERT_TRUE(displays);
    // The state before is recorded, so the test asks for no change and does not depend on how the
    // control happens to start.
    const bool hidden = displays->isHidden();
    const int segments = displays->segmentCount();
    for (const int tag : {9999, 10000, 10005})  // no screens while not connected: the control stays as it was
        window->handleMenuDevice(tag);
    EXPECT_EQ(displays->isHidden(), hidden);
    EXPECT_EQ(displays->segmentCount(), segments);

    struct Row {
        std::optional<QVariantMap> kinds;
        bool iOS;
        bool visionOS;
        const char* header;
    };
    // Either kind switches the window to an iOS session, and visionOS sets its own flag besides.
    // With both false it is a Mac. The last row asks for iOS but lacks the second key, so the map
    // is not used and the session stays a Mac one.
    const Row rows[] = {
        {QVariantMap{{QStringLiteral("iOS"), true}, {QStringLiteral("visionOS"), false}}, true, false, "LOC_TesseraiOSFormMessage"},
        {QVariantMap{{QStringLiteral("iOS"), false}, {QStringLiteral("visionOS"), true}}, true, true, "LOC_TesseraiOSFormMessage"},
        {QVariantMap{{QStringLiteral("iOS"), false}, {QStringLiteral("visionOS"), false}}, false, false, "LOC_TesseraMacFormMessage"},
        {QVariantMap{{QStringLiteral("iOS"), true}}, false, false, "LOC_TesseraMacFormMessage"},  // needs both keys
    };
    for (const Row& row : rows) {
        // Reset for each row. Otherwise the last row, whose incomplete map is ignored, would keep
        // whatever an earlier row had set.
        window->setIsIOSSession(false);
        window->didClickAddProduct(row.kinds);
        EXPECT_EQ(window->isIOSSession(), row.iOS);
        EXPECT_EQ(window->isVisionOSSession(), row.visionOS);
        EXPECT_EQ(window->formHeaderText(), tessera::localizedText(QString::fromLatin1(row.header)));
        EXPECT_TRUE(window->connectionSheet()->isVisible());  // the sheet opens for it
        // The sheet is closed again so that the next row's check sees its own opening.
        window->endConnectionSheet(1);
    }
}

TEST_F(AdvisorWindowTest, ANewSessionCarriesTheAdvisorsPreferences) {
    struct Row {
        QString color, direction, quality;
        qint64 colorTag, directionTag, qualityValue;
    };
    // The first row holds values that are known: the colour becomes 1214, up becomes 1204, and
    // quality 0 is kept. The second holds none that can be used, so the fallbacks 1211, 1201 and 2
    // apply: no colour, an unknown direction and a quality of 7. The third shows that 3 is still
    // in range.
    const Row rows[] = {{QStringLiteral("30D33B"), QStringLiteral("up"), QStringLiteral("0"), 1214, 1204, 0},
                        {QString(), QStringLiteral("sideways"), QStringLiteral("7"), 1211, 1201, 2},
                        {QStringLiteral("FFFFFF"), QStringLiteral("left"), QStringLiteral("3"), 1216, 1202, 3}};
    const auto appDelegate = tessera::TSMainViewController::sharedController()->appDelegate();
    // The preferences belong to the person with this identifier, so it has to be set before they
    // are saved.
    appDelegate->setPersonID(QStringLiteral("Z-1"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.colorTag);
        QVariantList entries{QVariantMap{{QStringLiteral("name"), QStringLiteral("pointerDirection")}, {QStringLiteral("value"), row.direction}},
                             QVariantMap{{QStringLiteral("name"), QStringLiteral("displayQuality")}, {QStringLiteral("value"), row.quality}},
                             QVariantMap{{QStringLiteral("name"), QStringLiteral("systemNotificationSound")}, {QStringLiteral("value"), QStringLiteral("Ping.aiff")}}};
        // A default-built QString is null, so the second row leaves the colour entry out
        // altogether instead of saving an empty one.
        if (!row.color.isNull())
            entries.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("pointerColor")}, {QStringLiteral("value"), row.color}});
        appDelegate->preferencesManager()->saveTSPreferencesModelWithObject(QVariantMap{{QStringLiteral("preferences"), entries}});

        request = tessera::TSScreenSharingRequest::requestWithInfo(sessionInfo(0));
        const auto session = request->addSessionWithInfo(sessionInfo(0));
        window->createSessionForCustomer(request);
        // Read without a wait: the preferences are already on the session when
        // createSessionForCustomer returns, ahead of the tab, which is built later.
        const QVariantMap info = session->userInfo();
        EXPECT_EQ(platform::integerValue(info.value(QStringLiteral("arrowPointerColor"))), row.colorTag);
        EXPECT_EQ(platform::integerValue(info.value(QStringLiteral("arrowPointerDirection"))), row.directionTag);
        EXPECT_EQ(platform::integerValue(info.value(SessionInfoKey::screenQualityMode)), row.qualityValue);
        EXPECT_EQ(info.value(QStringLiteral("systemNotificationSound")).toString(), QStringLiteral("Ping.aiff"));
        EXPECT_EQ(info.value(SessionInfoKey::reconnectScenario).toString(), QStringLiteral("NO"));
        EXPECT_FALSE(info.value(SessionInfoKey::startTimeText).toString().isEmpty());
        EXPECT_FALSE(platform::boolValue(request->userInfo().value(QStringLiteral("isClickedOnContinueSessionForTimerAlert"))));
    }
    // Another advisor's preferences are not this advisor's.
    appDelegate->setPersonID(QStringLiteral("Z-2"));
    // The values saved for the first person are still there, but the look-up for another finds
    // nothing and gives an empty optional, not a default colour.
    EXPECT_EQ(appDelegate->preferencesManager()->getTSPreferenceValueWithKey(tessera::TSPreferencesManager::pointerColor),
              std::nullopt);
}

TEST_F(AdvisorWindowTest, AStartReplyWithoutSessionDetailsOpensNoTabAndAnEmptyWindowCloses) {
    // The first reply has the return parameters but no merged ones, the second has the wrong type
    // under the right key, and the third is empty. All three must end in the same alert.
    const QVariantMap replies[] = {
        {{QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-1")}}}},
        {{QStringLiteral("returnParams"), QStringLiteral("not a dictionary")}},
        {},
    };
    // Makes and shows a new window. Each round needs one, because a reply without details closes
    // the window it was given to.
    const auto freshWindow = [&] {
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        window->windowDidLoad();
        window->window()->show();
    };
    for (const QVariantMap& reply : replies) {
        freshWindow();
        alerts->clear();
        alerts->answerNextWith(platform::AlertFirstButtonReturn);
        window->createNewSession(reply);
        // The alert is shown inside this call, which is why its answer is queued beforehand and
        // the count is asserted without waiting.
        ASSERT_EQ(alerts->shown().size(), 1u);
        EXPECT_EQ(alerts->shown().front().alert.informativeText,
                  tessera::localizedText(QStringLiteral("LOC_TSSSessionDetailsMissingMessage")));
        EXPECT_TRUE(window->sessionCollection().empty());
        EXPECT_FALSE(window->requestSession());
        EXPECT_FALSE(window->window()->isVisible());  // an empty window closes
    }

    // With both, the request is made from the merged parameters and the tab follows.
    freshWindow();
    const QVariantMap merged = sessionInfo(4);
    window->createNewSession({{QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                                                           {QStringLiteral("sessionId"), QStringLiteral("104")}}},
                              {QStringLiteral("mergeParams"), merged}});
    // The request is in place as soon as the call returns, while its tab comes on a later turn.
    // That is why one is asserted and the other awaited.
    ASSERT_TRUE(window->requestSession());
    EXPECT_EQ(window->summaryViewController()->currentRequest(), window->requestSession());
    EXPECT_TRUE(testing_support::waitUntil([&] { return window->sessionCollection().size() == 1; }));
    EXPECT_EQ(sessionIds(*window), QStringList{QStringLiteral("104")});
}

TEST_F(AdvisorWindowTest, TheTokenRequestOfAReconnection) {
    openTabs(1);
    struct Row {
        QVariantMap profile;
        QString fromId;
    };
    // Without automatic login the sender is the fromId of the sign-in. With it, the profile's
    // address takes its place, although the same fromId is still present.
    const Row rows[] = {{QVariantMap{{QStringLiteral("autoLogin"), 0}}, QStringLiteral("advisor-from")},
                        {QVariantMap{{QStringLiteral("autoLogin"), 1}, {QStringLiteral("tesseraEmailId"), QStringLiteral("advisor@example.com")}},
                         QStringLiteral("advisor@example.com")}};
    for (const Row& row : rows) {
        signIn({{QStringLiteral("tesseraProfile"), row.profile}, {QStringLiteral("fromId"), QStringLiteral("advisor-from")}});
        // The argument is the number of devices and comes back as the deviceCount of 2; the
        // customer and the session number are those of the open tab.
        const auto payload = window->payloadForGetTokenForTWS(2);
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->value(QStringLiteral("api")).toString(), QStringLiteral("1008"));
        const QVariantMap input = payload->value(QStringLiteral("inputParams")).toMap();
        EXPECT_EQ(input.value(QStringLiteral("fromId")).toString(), row.fromId);
        EXPECT_EQ(input.value(QStringLiteral("toId")).toString(), QStringLiteral("customer0@example.com"));
        EXPECT_EQ(input.value(QStringLiteral("sessionId")).toString(), QStringLiteral("100"));
        EXPECT_EQ(input.value(QStringLiteral("osType")).toString(), QStringLiteral("macOS"));
        EXPECT_EQ(input.value(QStringLiteral("deviceCount")).toString(), QStringLiteral("2"));
    }
    // Without a signed-in user there is no sender, so the method returns an empty optional and not
    // a half-filled payload. Callers have to test for that.
    tessera::TSUserSession::resetCurrentSessionForTesting();
    EXPECT_EQ(window->payloadForGetTokenForTWS(1), std::nullopt);
}

} // namespace

namespace {

// A session whose request finished before its tab was built (the window
// closed first: the host left, the advisor quit) gets no tab and never starts.
TEST_F(AdvisorWindowTest, ASessionThatEndedBeforeItsTabWasBuiltNeverStarts) {
    request = tessera::TSScreenSharingRequest::requestWithInfo(sessionInfo(0));
    // The request is given to the window directly, without the usual steps of opening a tab, so
    // that the test decides when the queue runs.
    window->setRequestSession(request);
    // The fixture's own kind of session counts its starts. A failed cast gives null and stops the
    // test at the next line.
    const auto session = std::dynamic_pointer_cast<QuietSession>(request->addSessionWithInfo(sessionInfo(0)));
    ASSERT_TRUE(session);
    // This merely schedules the building of the tab. The request is finished before the queue is
    // drained; with a drain in between the tab would already exist and the test would cover the
    // ordinary case.
    window->createSession(session);
    request->finishWithHandler([](const QVariant&, const platform::OptionalError&) {});
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(window->sessionCollection().empty());
    EXPECT_EQ(session->starts, 0) << "the ended session started";
}

} // namespace
