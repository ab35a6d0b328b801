// The connection sheet: what the fields accept and when Connect is enabled,
// the automatic-registration gate, the checks before the start, the request
// dictionary of both origins, the start reply and its errors, and a host
// request connected without the sheet.

#include "AdvisorWindowTestSupport.h"

#include "app/channels/operations/TSStartOperation.h"
#include "app/foundation/LocalizedText.h"
#include "app/window/TSSummaryViewController.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/Application.h"
#include "platform/FakeIdentityMessaging.h"
#include "testing/Waiting.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace window_testing;

namespace {

// The web service's initiation of a session, which the start asks for.
constexpr qint64 InitiationApi = tessera::TSStartOperation::InitiationApi;

// Yields the wording of the running localization, so expectations name a key and hold in whatever
// language the tests run.
QString text(const char* key) {
    return tessera::localizedText(QString::fromLatin1(key));
}

class ConnectionSheetTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        platform::IdentityMessaging::setShared(identity);
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              {{QStringLiteral("advisor"), {QStringLiteral("advisor@example.com")}}});
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName,
                             QStringLiteral("mailto:jane@example.com"), {"mac-1"});
        // Counts requests to quit instead of ending the test process. The lambda captures this
        // fixture, so it must not outlive the test.
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
    }
    void TearDown() override {
        // Cleared first, because the handler still points at this fixture and would write to a
        // destroyed counter if something asked to quit later.
        platform::Application::setTerminateHandlerForTesting(nullptr);
        // This controller is shared by the whole process; without the reset a registration begun
        // in one test would carry over into the next.
        LTAutoLoginController::resetSharedControllerForTesting();
        AdvisorWindowTest::TearDown();
    }

    // Goes through the current window on each call, so the helper stays right after a test has put
    // a new window into the fixture's pointer. A reference kept across such a change would dangle.
    QLineEdit& idField() { return *window->customerCorvanaIdTextField(); }
    QLineEdit& caseField() { return *window->customerCaseId(); }

    // Types into a field as the advisor would: the field changes, then the rules apply.
    void type(QLineEdit& field, const QString& value) {
        field.setText(value);
        // QLineEdit::setText does not emit textEdited, the signal of a user's edit, so the window
        // is told of the change explicitly. Tests that call setText alone leave this step out on
        // purpose.
        window->controlTextDidChange(&field);
    }

    // Shared with the service's global slot through setShared. The fixture keeps its own pointer
    // so that tests can change the accounts and count the look-ups while the window is using the
    // same object.
    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
    // GoogleTest builds a new fixture for each test, so this starts at zero there; a test that
    // loops over rows has to reset it itself.
    int terminations = 0;
};

// Checks the filtering of the two fields first, then the enabling of Connect through a table of
// case number, identifier, network and origin.
TEST_F(ConnectionSheetTest, TheFieldsKeepWhatTheyMayHoldAndConnectNeedsBothAndTheNetwork) {
    // Opening the sheet also moves the application's menu state to 1 and switches the add button
    // off, so a second sheet cannot be asked for while this one is up.
    window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
    ASSERT_TRUE(window->connectionSheet()->isVisible());
    EXPECT_EQ(tessera::TSMainViewController::sharedController()->appMenuState(), 1);
    EXPECT_FALSE(window->addButtonPopup()->isEnabled());

    // Everything but digits is dropped from the case number: the hyphen, the letters and the blank
    // go, and 1234 is left.
    type(caseField(), QStringLiteral("12-ab3 4"));
    EXPECT_EQ(caseField().text(), QStringLiteral("1234"));
    // The case number is cut at 20 digits, so 25 sevens become 20. The identifier below is cut at
    // 100 characters, so 120 become 100.
    type(caseField(), QString(25, u'7'));
    EXPECT_EQ(caseField().text(), QString(20, u'7'));
    type(idField(), QString(120, u'x'));
    EXPECT_EQ(idField().text().size(), 100);

    struct Row {
        QString caseId, identifier;
        bool reachable, fromHost, enabled;
    };
    // Row by row: two digits are too short for a case number; an empty identifier blocks; a
    // missing network blocks; three digits with an identifier and the network enable Connect; a
    // session from the host enables it even with both fields empty and no network.
    const Row rows[] = {
        {QStringLiteral("12"), QStringLiteral("a@b.com"), true, false, false},
        {QStringLiteral("123"), QString(), true, false, false},
        {QStringLiteral("123"), QStringLiteral("a@b.com"), false, false, false},
        {QStringLiteral("123"), QStringLiteral("a@b.com"), true, false, true},
        {QString(), QString(), false, true, true},
    };
    const auto appDelegate = tessera::TSMainViewController::sharedController()->appDelegate();
    for (const Row& row : rows) {
        appDelegate->setIsReachable(row.reachable);
        window->setIsSessionCreatedFromQuillet(row.fromHost);
        // Set directly, so that the type() call below applies the rules with the network flag, the
        // origin and both texts of this row already in place.
        caseField().setText(row.caseId);
        type(idField(), row.identifier);
        EXPECT_EQ(window->connectButton()->isEnabled(), row.enabled) << row.caseId.toStdString() << row.fromHost;
    }
    // Typing hides the error markers.
    window->errorCorvanaIdButton()->show();
    type(idField(), QStringLiteral("a@b.com"));
    // isHidden reads the widget's own flag. isVisible would also be false when a parent is hidden,
    // and so could not show that typing did it.
    EXPECT_TRUE(window->errorCorvanaIdButton()->isHidden());
}

// The sheet's buttons are the desktop's dialog buttons, Connect the default;
// Escape answers as Cancel does (it only hid the sheet, leaving an empty
// window open).
TEST_F(ConnectionSheetTest, TheButtonsAreADialogsConnectTheDefaultAndEscapeCancels) {
    window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
    QDialog* sheet = window->connectionSheet();
    ASSERT_TRUE(sheet->isVisible());
    auto* box = sheet->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box) << "no dialog buttons";
    EXPECT_EQ(box->buttonRole(window->connectButton()), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(window->cancelButton()), QDialogButtonBox::RejectRole);
    EXPECT_TRUE(window->connectButton()->isDefault());
    EXPECT_FALSE(window->cancelButton()->isDefault());
    // The key goes straight to the dialog, where QDialog's key handling turns Escape into a
    // reject. No keyboard focus or active window is needed for this.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &escape);
    EXPECT_FALSE(sheet->isVisible());
    // A plain QDialog reject leaves the result 0, so the 1 shows that Escape went through the
    // window's own way of ending the sheet, the same code the other tests pass to
    // endConnectionSheet.
    EXPECT_EQ(sheet->result(), 1) << "the sheet ends as its Cancel ends it";
}

// Opened again once a session connected (its fields were off while it
// connected, which moves the keyboard along to Cancel), the sheet has the
// keyboard in its first field, where Return presses Connect.
TEST_F(ConnectionSheetTest, OpenedAgainTheKeyboardIsInTheFirstFieldNotOnCancel) {
    window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
    QDialog* sheet = window->connectionSheet();
    sheet->activateWindow();
    // Activation is granted by the window system some time after the request, and
    // QApplication::focusWidget is null while no window of the application is active. Without the
    // wait the focus check below could fail for that reason alone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return sheet->isActiveWindow(); }));
    type(caseField(), QStringLiteral("12345"));
    type(idField(), QStringLiteral("jane@example.com"));
    // type() changes text without moving the focus, so the sheet itself must have put the keyboard
    // here when it opened.
    ASSERT_EQ(QApplication::focusWidget(), &idField());
    // Recreates the state of a sheet that is connecting: Qt moves the focus on when a focused
    // widget is disabled. The wait allows for the fields being switched off on a later turn of the
    // event loop.
    window->setInputFieldState(false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !idField().isEnabled() && !caseField().isEnabled(); }));
    window->endConnectionSheet(1);

    window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
    sheet->activateWindow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return sheet->isActiveWindow(); }));
    // QWidget::focusWidget names the child that has, or would get, the focus inside this sheet, so
    // it reports a wrong choice even where the application-wide focus is elsewhere.
    EXPECT_EQ(sheet->focusWidget(), &idField()) << (sheet->focusWidget() ? sheet->focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_NE(sheet->focusWidget(), window->cancelButton());
}

// The window's own + (heard as New Session, as the side panel's is) opens
// the new-session menu, whose Add a Mac opens the sheet.
TEST_F(ConnectionSheetTest, TheWindowsAddButtonOpensTheNewSessionMenu) {
    QToolButton* add = window->addButtonPopup();
    ASSERT_TRUE(add->menu()) << "the window's + has no menu";
    // With InstantPopup a press opens the menu and the button's own action is not triggered, so
    // the menu is the sole way from this button to a new session.
    EXPECT_EQ(add->popupMode(), QToolButton::InstantPopup);
    QAction* mac = nullptr;
    for (QAction* each : add->menu()->actions())
        if (each->text() == text("LOC_AddMacComputer"))
            mac = each;
    ASSERT_TRUE(mac) << "no Add a Mac";
    // trigger() runs the action as a click on the entry would, without putting the menu on the
    // screen.
    mac->trigger();
    EXPECT_TRUE(window->connectionSheet()->isVisible());
}

TEST_F(ConnectionSheetTest, AFullRequestOpensNoSheetAndLeavesTheAddButtonsOff) {
    openTabs(3);  // the bundle's limit of one request
    // With the request full, the call leaves the same traces as an opened sheet, menu state 1 and
    // the add button off, but shows no sheet. The menu state alone therefore does not tell whether
    // the sheet is open.
    window->validateCorvanaCustomer(std::nullopt);
    EXPECT_FALSE(window->connectionSheet()->isVisible());
    EXPECT_FALSE(window->addButtonPopup()->isEnabled());
    EXPECT_EQ(tessera::TSMainViewController::sharedController()->appMenuState(), 1);
}

TEST_F(ConnectionSheetTest, ConnectWaitsForAutomaticRegistrationWhenTheProfileAsksForIt) {
    struct Row {
        qint64 autoLogin;
        qint32 state;
        bool startsNow;
        bool spinner;
    };
    // Without automatic login the registration state is ignored, so states 0 and 1 both start.
    // With it, state 2 alone starts at once. State 0 neither starts nor shows the spinner, 1 waits
    // with the spinner, and 3 and 4 wait with it while a new token is asked for.
    const Row rows[] = {{0, 0, true, true},  {0, 1, true, true},  {1, 0, false, false}, {1, 1, false, true},
                        {1, 2, true, true},  {1, 3, false, true}, {1, 4, false, true}};
    // The token request's answer reads the configuration, which is there.
    webService->setConfiguration({{QStringLiteral("GET_IXS_TOKEN"), QStringLiteral("NO")}});
    tessera::TSConfigurationManager::validateConfiguration();
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("autoLogin %1 state %2").arg(row.autoLogin).arg(row.state).toStdString());
        // A new window for each row, so that neither the texts nor a start still held back in the
        // row before can count in this one.
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        window->windowDidLoad();
        signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("autoLogin"), row.autoLogin}}}});
        tessera::TSUserSession::currentSession()->setAutoRegistrationState(row.state);
        window->validateCorvanaCustomer(std::nullopt);
        type(caseField(), QStringLiteral("12345"));
        type(idField(), QStringLiteral("jane@example.com"));
        // The fakes count across all rows, so each expectation is a difference from these values.
        // An absolute count would depend on the order of the rows.
        const auto lookupsBefore = identity->queries().size();
        const int tokenRequestsBefore = webService->requestCount(503);
        const int startsBefore = webService->requestCount(InitiationApi);
        // 200 is the code that Connect passes; the test of Cancel passes 100 to the same method.
        window->connectScreenSharingWithCustomer(200);
        // A failed, logged-out or timed-out registration asks for a new token.
        EXPECT_EQ(webService->requestCount(503) - tokenRequestsBefore, row.autoLogin == 1 && row.state >= 3 ? 1 : 0);
        // Pressing Connect puts the menu state back to 0 in each row, including those where the
        // start has to wait.
        EXPECT_EQ(tessera::TSMainViewController::sharedController()->appMenuState(), 0);
        // The customer's devices are looked up at once when the start goes ahead.
        EXPECT_EQ(identity->queries().size() > lookupsBefore, row.startsNow);
        EXPECT_EQ(!window->corvanaIdProgressIndicator()->isHidden(), row.spinner);
        // The initiation request reaches the web service later than the look-up, so it is awaited.
        // Waiting here also keeps it from arriving during the next row and upsetting that row's
        // count.
        if (row.startsNow) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return webService->requestCount(InitiationApi) == startsBefore + 1; }));
        }
    }

    // The registration signing in while the sheet is open starts the session, once.
    const int startsBefore = webService->requestCount(InitiationApi);
    // The window of the last row is still waiting, with automatic login 1 and state 4. The state
    // must be 2 before the notification is posted, because the window reads it when it hears the
    // post.
    tessera::TSUserSession::currentSession()->setAutoRegistrationState(2);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return webService->requestCount(InitiationApi) == startsBefore + 1; }));
    // A second start would be queued by now. Draining the queue gives it the chance to appear, so
    // the unchanged count shows that the waiting start was used up by the first.
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(webService->requestCount(InitiationApi), startsBefore + 1);
}

TEST_F(ConnectionSheetTest, TheIdentifierIsCheckedTrimmedAndLowerCasedBeforeTheStart) {
    window->validateCorvanaCustomer(std::nullopt);
    type(caseField(), QStringLiteral("12345"));

    // Trimming leaves nothing of the blanks and the tab, so this counts as an empty identifier
    // although the field itself holds three characters.
    type(idField(), QStringLiteral(" \t "));
    window->connectScreenSharingWithCustomer(200);
    EXPECT_FALSE(window->errorCorvanaIdButton()->isHidden());
    EXPECT_EQ(window->errorCorvanaIdButton()->toolTip(), text("LOC_TSSEmptyCorvanaIdMessage"));
    EXPECT_TRUE(window->corvanaIdProgressIndicator()->isHidden());

    type(idField(), QStringLiteral("4085550123"));  // no phone-number access
    window->connectScreenSharingWithCustomer(200);
    EXPECT_EQ(window->errorCorvanaIdButton()->toolTip(), text("LOC_TSSValidCorvanaIdMessage"));

    type(idField(), QStringLiteral("  Jane@Example.COM\t"));
    window->connectScreenSharingWithCustomer(200);
    // What the web service is asked to initiate.
    ASSERT_TRUE(testing_support::waitUntil([&] { return webService->requestCount(InitiationApi) == 1; }));
    // The count of one, reached just now, also proves that the two refused identifiers above sent
    // nothing, so the first request is the one made for this customer.
    const QVariantMap started = webService->inputParamsOf(InitiationApi).front();
    // A start from the sheet belongs to no host interaction, so the interaction and the place
    // station carry the fillers DEAD and NA, and the origin is STANDALONE. The device count of 1
    // agrees with the single device of the fixture.
    const std::pair<const char*, const char*> expected[] = {
        {"type", "EMAIL"},         {"customerCorvanaId", "jane@example.com"}, {"caseId", "12345"},
        {"mode", "NORMAL"},        {"interactionId", "DEAD"},                 {"placeStationId", "NA"},
        {"communicationMode", "VOICE"}, {"origin", "STANDALONE"},             {"iOSSession", "NO"},
        {"sessionType", "PW"},     {"deviceCount", "1"},                      {"osType", "macOS"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(started.value(QString::fromLatin1(key)).toString(), QString::fromLatin1(value))
            << key << " in " << platform::description(started).toStdString();
}

TEST_F(ConnectionSheetTest, WithoutASignedInAccountTheAdvisorRetriesOrQuitsButCancelNeverQuits) {
    identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName, {});
    struct Row {
        int tabs;
        int answer;
        QString secondButton;
        int terminations;
    };
    // Both rows press the second button. In an empty window it is Quit and asks for one
    // termination; in a window with a tab it is Cancel and must ask for none.
    const Row rows[] = {{0, platform::AlertSecondButtonReturn, text("LOC_TSSQuitAppTitle"), 1},
                        {1, platform::AlertSecondButtonReturn, text("LOC_TSSCancelLabelTitle"), 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tabs);
        // Both rows run in one fixture, so the counter and the recorded alerts are emptied by
        // hand; otherwise the second row would read the first row's alert.
        terminations = 0;
        alerts->clear();
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        window->windowDidLoad();
        if (row.tabs)
            openTabs(row.tabs);
        window->validateCorvanaCustomer(std::nullopt);
        type(caseField(), QStringLiteral("12345"));
        type(idField(), QStringLiteral("jane@example.com"));
        // The answer is queued before Connect, because the alert takes it at the moment it is
        // shown.
        alerts->answerNextWith(row.answer);
        window->connectScreenSharingWithCustomer(200);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !alerts->shown().empty(); }));
        const platform::Alert alert = alerts->shown().front().alert;
        EXPECT_EQ(alert.messageText, text("LOC_NimbraNotLoggedAlertTitle"));
        EXPECT_EQ(alert.buttonTitles, (QStringList{text("LOC_TSSRetryAppTitle"), row.secondButton}));
        EXPECT_EQ(terminations, row.terminations);
        EXPECT_TRUE(window->corvanaIdProgressIndicator()->isHidden());
        // The count runs over both rows: neither the refusal nor the answer to it lets an
        // initiation request out.
        EXPECT_EQ(webService->requestCount(InitiationApi), 0);
    }
}

TEST_F(ConnectionSheetTest, TheStartReplyLeadsToATabAMarkerOrAnAlert) {
    window->validateCorvanaCustomer(std::nullopt);
    struct Row {
        QVariant reply;
        platform::OptionalError error;
        QString marker;    // the identifier marker's tool tip; empty: hidden
        QString alert;     // the informative text of an alert; empty: none
        bool addButtons;
    };
    // Builds a reply with the given code. The message is left out, not stored empty, when none is
    // given, which is how the table tells a refusal with a text from one without.
    const auto reply = [](qint64 code, QVariant message = QVariant()) {
        QVariantMap map{{QStringLiteral("responseCode"), platform::number(code)}};
        if (message.isValid())
            map.insert(QStringLiteral("responseMessage"), message);
        return QVariant(map);
    };
    // Codes 1092 and 1091 mark the identifier field. Code 1500 alerts with its message, and
    // without one shows nothing and leaves the spinner running. The TWSResponse error marks the
    // field and is the one row that leaves the add buttons off. A network error alerts with its
    // description; an unknown error domain and a reply of the wrong type show nothing.
    const Row rows[] = {
        {reply(1092), std::nullopt, text("LOC_InvalidPhoneNumberMessage"), QString(), true},
        {reply(1091), std::nullopt, text("LOC_InvalidCountryCodeMessage"), QString(), true},
        {reply(1500, QStringLiteral("Customer busy")), std::nullopt, QString(), QStringLiteral("Customer busy"), true},
        {reply(1500), std::nullopt, QString(), QString(), true},
        {QVariant(), platform::Error(QStringLiteral("TWSResponse"), -1, QStringLiteral("unknown")),
         text("LOC_CorvanaIdInvalidMessage"), QString(), false},
        {QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("Offline")), QString(),
         QStringLiteral("Offline"), true},
        {QVariant(), platform::Error(QStringLiteral("Other"), 7, QStringLiteral("Nothing to show")), QString(), QString(), true},
        {QStringLiteral("not a dictionary"), std::nullopt, QString(), QString(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::description(row.reply).toStdString());
        alerts->clear();
        // One window serves all rows, so the marker, the add buttons and the spinner are set up
        // again before each reply. What is asserted afterwards then comes from this reply and not
        // from the one before.
        window->hideErrorButtons();
        window->enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
        window->enableProgressIndicatorFields();
        // QVariant compares maps by content. The reply with the message Customer busy has the same
        // code but one more entry, so it differs, and this is false just for the row without a
        // message.
        const bool spinnerStops = row.reply != reply(1500);
        window->startOperationDidFinish(row.reply, row.error);
        ASSERT_TRUE(drainMainQueue());
        ASSERT_TRUE(drainMainQueue());  // the alerts are scheduled from the main queue
        EXPECT_EQ(!window->errorCorvanaIdButton()->isHidden(), !row.marker.isEmpty());
        if (!row.marker.isEmpty()) {
            EXPECT_EQ(window->errorCorvanaIdButton()->toolTip(), row.marker);
        }
        EXPECT_EQ(alerts->shown().size(), row.alert.isEmpty() ? 0u : 1u);
        if (!row.alert.isEmpty() && !alerts->shown().empty()) {
            EXPECT_EQ(alerts->shown().front().alert.informativeText, row.alert);
        }
        EXPECT_EQ(window->corvanaIdProgressIndicator()->isHidden(), spinnerStops);
        EXPECT_EQ(window->addButtonPopup()->isEnabled(), row.addButtons);
    }

    // A reply with code 0 creates the session.
    window->startOperationDidFinish(
        QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))},
                    {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-9")},
                                                                 {QStringLiteral("sessionId"), QStringLiteral("900")}}},
                    {QStringLiteral("mergeParams"), sessionInfo(9)}},
        std::nullopt);
    // The tab is built on a later turn of the main queue, hence the wait; by then the sheet opened
    // at the top of the test has closed as well.
    EXPECT_TRUE(testing_support::waitUntil([&] { return window->sessionCollection().size() == 1; }));
    EXPECT_FALSE(window->connectionSheet()->isVisible());
}

TEST_F(ConnectionSheetTest, AHostRequestIsConnectedWithItsOwnDetailsAndWithoutTheSheet) {
    QVariantMap info = sessionInfo(0);
    info.insert(QStringLiteral("caseId"), QStringLiteral("555"));
    info.insert(QStringLiteral("mode"), QStringLiteral("TRANSFER"));
    info.insert(QStringLiteral("interactionId"), QStringLiteral("I-1"));
    info.insert(QStringLiteral("communicationMode"), QStringLiteral("CHAT"));
    request = tessera::TSScreenSharingRequest::requestWithInfo(info);
    // The host's request arrives with its session already in it, so the window has something to
    // open a tab for without asking the web service.
    request->addSessionWithInfo(sessionInfo(0));
    window->createSessionForCustomerFromQuillet(request);
    EXPECT_TRUE(window->isSessionCreatedFromQuillet());
    // The hidden field is filled from the request all the same, so code that reads the customer
    // from the field works for both origins.
    EXPECT_EQ(window->customerCorvanaIdTextField()->text(), QStringLiteral("customer0@example.com"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return window->sessionCollection().size() == 1; }));
    EXPECT_EQ(webService->requestCount(InitiationApi), 0);  // no start operation: the host started it

    const QVariantMap dictionary = window->createRequestDictionaryForScreenSharingRequest(request);
    EXPECT_EQ(dictionary.value(QStringLiteral("SS_ORIGIN")).toString(), QStringLiteral("QUILLET"));
    EXPECT_EQ(dictionary.value(QStringLiteral("CASEID")).toString(), QStringLiteral("555"));
    EXPECT_EQ(dictionary.value(QStringLiteral("SWITCH_MODE")).toString(), QStringLiteral("TRANSFER"));
    EXPECT_EQ(dictionary.value(QStringLiteral("INTERACTION_ID")).toString(), QStringLiteral("I-1"));
    // Empty for the host's request, where a start from the sheet sends NA to the web service.
    EXPECT_EQ(dictionary.value(QStringLiteral("PLACE_STATION_ID")).toString(), QStringLiteral(""));
    EXPECT_EQ(dictionary.value(QStringLiteral("COMMUNICATION_TYPE")).toString(), QStringLiteral("CHAT"));

    // A host request without a customer alerts and creates nothing.
    window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W2"), shellApplication());
    window->windowDidLoad();
    const auto empty = tessera::TSScreenSharingRequest::requestWithInfo({});
    window->createSessionForCustomerFromQuillet(empty);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !alerts->shown().empty(); }));
    // The same text that the sheet puts into the marker's tool tip; with no sheet on the screen it
    // has to come as an alert.
    EXPECT_EQ(alerts->shown().front().alert.informativeText, text("LOC_TSSEmptyCorvanaIdMessage"));
    // Tabs are built from the main queue, so the collection is checked after it has been drained;
    // an earlier look would pass even if a tab were on its way.
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(window->sessionCollection().empty());
}

TEST_F(ConnectionSheetTest, CancelEndsTheSheetAndClosesAnEmptyWindow) {
    // Shown first, so that the later check of a window that is not visible means it was closed and
    // not that it had never been opened.
    window->window()->show();
    window->validateCorvanaCustomer(std::nullopt);
    window->connectScreenSharingWithCustomer(100);
    EXPECT_FALSE(window->connectionSheet()->isVisible());
    EXPECT_FALSE(window->window()->isVisible());
    // The controller leaves the shared list after the call has returned, so its going is awaited.
    EXPECT_TRUE(testing_support::waitUntil(
        [] { return tessera::TSMainViewController::sharedController()->advisorWindowControllerArray().empty(); }));
    EXPECT_EQ(terminations, 0);
}

TEST_F(ConnectionSheetTest, AVisionHeadsetIsWarnedOfAndCancelLeavesTheSheetOpen) {
    // A visionOS session counts as an iOS session too, so both kinds share the paths that test
    // isIOSSession.
    window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("visionOS")}});
    EXPECT_TRUE(window->isIOSSession());
    type(caseField(), QStringLiteral("12345"));
    type(idField(), QStringLiteral("jane@example.com"));
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    window->connectScreenSharingWithCustomer(200);
    // Asserted without a wait: the warning is shown and answered inside the Connect call, before
    // anything is started.
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, text("LOC_VisionOSWarning"));
    EXPECT_TRUE(window->connectionSheet()->isVisible());
    // Cancel must leave no trace in the application delegate, or the next session would be taken
    // for one with a headset.
    EXPECT_FALSE(tessera::TSMainViewController::sharedController()->appDelegate()->connectingToVisionPro());
    EXPECT_EQ(webService->requestCount(InitiationApi), 0);
}

} // namespace
