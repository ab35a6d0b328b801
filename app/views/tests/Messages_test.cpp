// The message composer, the messages window and the messages popover with a
// real screen-sharing session over a recording session view and the fake web
// service: limits and counter, clean-up by kind, the flagged-message check,
// the shared draft, and what closes the popover.

#include "app/session/tests/SessionTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/views/MessageComposerRules.h"
#include "app/views/TSMessageHandler.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSMessagesPopoverVC.h"
#include "platform/DateStyle.h"
#include "platform/ui/SegmentedControl.h"
#include "testing/Waiting.h"
#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

using namespace session_testing;
using operations_testing::number;
using tessera::TSMessageHandler;
namespace Rules = tessera::MessageComposer;
using testing_support::waitUntil;

// Both callbacks write into one list, so a test compares the whole sequence at once: a repeated,
// missing or misplaced call fails as plainly as a wrong one.
class RecordingMessageDelegate : public tessera::TSMessageDelegate {
public:
    void handleSendMessageEvent() override { events.append("send"); }
    void handleCancelMessageEvent() override { events.append("cancel"); }
    QStringList events;
};

// The session's info dictionary is the state these tests share: the draft, the pause flag and the
// message list live there, and the composers and windows bound to the session follow it. Tests
// therefore write into the dictionary directly and look at the views, or type into a view and look
// at the dictionary.
class MessagesTest : public SessionTest {
public:
    void SetUp() override {
        SessionTest::SetUp();
        // Again: the set-up above gave the coordinator the test's delegate.
        composeApplication();
        session = makeSession();
        // Set before the composer gets the session, so it starts with a device that takes all
        // three kinds. A test that changes these switches later has to call segmentUIHandler()
        // itself.
        view->connected = true;
        view->textMessages = view->links = view->clipboard = true;
        session->info().setValue(QStringLiteral("MessageSupport"), true);
        composer.setSession(session);
        composer.setMessageDelegate(delegate);
    }
    void TearDown() override {
        // The messages window is one shared object and may still hold this test's session, so it
        // is dropped before the fixture's own parts are torn down.
        tessera::TSMessagesListWC::resetSharedForTesting();
        SessionTest::TearDown();
    }

    // Types the text as the advisor would.
    void type(const QString& text, TSMessageHandler& into) {
        // Text set from code is not an edit by a person, so the change handler is called by hand.
        // The tests read the limits, the counter and the draft only after this call.
        into.textMessage()->setText(text);
        into.controlTextDidChange();
    }
    void type(const QString& text) { type(text, composer); }
    // The flagged-message checks (api 1018) asked so far.
    std::vector<QVariantMap> checks() const { return webService->requestsOf(1018); }
    // The verdict travels in returnParams beside a response code of 0. Tests pass "flagged", and
    // for a flagged text also "flaggedReason" and sometimes "message", which is the server's own
    // wording.
    void answerCheck(const QVariant& verdict) {
        webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(0)}, {QStringLiteral("returnParams"), verdict}}, std::nullopt,
                           1018);
    }
    // What the session showed the customer's device.
    QStringList deviceRequests() const {
        // The view records other calls as well. Only the three that put something before the
        // customer are kept, so that tests can compare the whole list or count how much it grew.
        QStringList requests;
        for (const QString& call : view->calls)
            if (call.startsWith("showMessageToUser:") || call.startsWith("requestToOpenURL:") || call.startsWith("requestToCopyTextToPasteboard:"))
                requests.append(call);
        return requests;
    }
    // With no draft stored this is an empty map, so looking up a key in it gives an invalid value
    // and does not fail.
    QVariantMap draft() const { return session->info().value(QStringLiteral("MessageListTemp")).toMap(); }

    std::shared_ptr<tessera::TSScreenSharingSession> session;
    TSMessageHandler composer;
    std::shared_ptr<RecordingMessageDelegate> delegate = std::make_shared<RecordingMessageDelegate>();
};

// Two limits are at work: 200 units is the longest text that can be sent, 220 the longest the
// field holds. The counter shows what is left of 200, so it reads 0 at 200. It is red with 9 left
// (191 typed) and not yet red with 10 left (190 typed).
TEST_F(MessagesTest, LimitsAndTheCounter) {
    type(QString(200, u'a'));
    EXPECT_TRUE(composer.sendButton()->isEnabled());
    EXPECT_TRUE(composer.charCountIsRed());
    EXPECT_EQ(composer.charCountLabel()->text(), QStringLiteral("0"));
    type(QString(201, u'a'));
    EXPECT_FALSE(composer.sendButton()->isEnabled());
    // Qt ignores click() on a disabled button, so this shows that the button's state alone is
    // enough to keep the text from the check.
    composer.sendButton()->click();
    EXPECT_TRUE(checks().empty()) << "201 units are not sent";
    // The field takes 20 units more than can be sent, so 230 units are cut by 10 and the rest
    // stays there to be shortened.
    type(QString(230, u'a'));
    EXPECT_EQ(composer.textMessage()->text().size(), 220);
    type(QString(190, u'a'));
    EXPECT_FALSE(composer.charCountIsRed());
    type(QString(191, u'a'));
    EXPECT_TRUE(composer.charCountIsRed());

    // 150 emoji: 300 code units, cut to 110 emoji; they count one each.
    QString emoji;
    for (int i = 0; i < 150; ++i)
        emoji += QString::fromUtf8("\U0001F600");
    type(emoji);
    EXPECT_EQ(composer.textMessage()->text().size(), 220);
    // The counter and the send limit measure differently. The counter takes 110 emoji from 200 and
    // shows 90 left, while Send stays off because the same text is 220 code units, above 200.
    EXPECT_EQ(composer.charCount(), 90);
    EXPECT_FALSE(composer.sendButton()->isEnabled());
}

TEST_F(MessagesTest, CleanUpByKind) {
    // A message loses the white space at both ends. When nothing remains the result is empty
    // rather than an empty string, which is how callers tell that there is nothing to send.
    EXPECT_EQ(Rules::cleanedText(Rules::Message, QStringLiteral("  hi there \n")), QStringLiteral("hi there"));
    EXPECT_FALSE(Rules::cleanedText(Rules::Message, QStringLiteral(" \n\t ")));
    // A link loses blanks inside it too, but a character outside the permitted set gives no result
    // at all; it is not simply dropped.
    EXPECT_EQ(Rules::cleanedText(Rules::Url, QStringLiteral("corvana.example/a b")), QStringLiteral("corvana.example/ab"));
    EXPECT_FALSE(Rules::cleanedText(Rules::Url, QStringLiteral("corvana.example/ä")));
    // For the clipboard, line breaks count as content: the first space and the last tab go, while
    // both line breaks and the spaces next to the word stay.
    EXPECT_EQ(Rules::cleanedText(Rules::Clipboard, QStringLiteral(" \n code \n\t")), QStringLiteral("\n code \n"));
    // The second argument is the domain the host has to belong to, the third the link used in its
    // place when it does not. help.corvana.com lies under corvana.com, so the link is kept and
    // only gains its scheme.
    EXPECT_EQ(Rules::trainingLink(QStringLiteral("help.corvana.com/x"), "corvana.com", "https://www.corvana.com"),
              QStringLiteral("https://help.corvana.com/x"));
    EXPECT_EQ(Rules::trainingLink(QStringLiteral("https://corvana.com.evil.example"), "corvana.com", "https://www.corvana.com"),
              QStringLiteral("https://www.corvana.com")) << "a host that merely contains the domain";

    // Blanks only pass the checks but are not sent, and stay.
    type(QStringLiteral("   "));
    composer.sendButton()->click();
    EXPECT_TRUE(checks().empty());
    EXPECT_EQ(composer.textMessage()->text(), QStringLiteral("   "));

    // A link with a blank: Send is off, Return sends it without the blank.
    composer.onSemgementSelect(Rules::Url);
    type(QStringLiteral("corvana.example/a b"));
    EXPECT_FALSE(composer.sendButton()->isEnabled());
    composer.insertNewline();
    // Fatal on purpose: back() on an empty vector below would be undefined.
    ASSERT_EQ(checks().size(), 1u);
    EXPECT_EQ(checks().back().value("inputParams").toMap().value("message"), QVariant(QStringLiteral("corvana.example/ab")));
    EXPECT_EQ(checks().back().value("inputParams").toMap().value("type"), QVariant(QStringLiteral("URL")));
    // Another character outside the set: neither way.
    type(QStringLiteral("corvana.example/ä"));
    composer.insertNewline();
    composer.sendButton()->click();
    EXPECT_EQ(checks().size(), 1u);
}

// The order of a send: the delegate hears of it, the field and the draft are emptied, and the
// check is on its way. Only the verdict, arriving later, lets the text reach the session or brings
// up the alert.
TEST_F(MessagesTest, TheKindIsFixedWhenSentAndTheVerdictDecides) {
    type(QStringLiteral("hello"));
    composer.sendButton()->click();
    EXPECT_EQ(delegate->events, QStringList{"send"});
    EXPECT_EQ(composer.textMessage()->text(), QStringLiteral("")) << "reset without waiting for the verdict";
    EXPECT_EQ(draft().value("messageText"), QVariant(QStringLiteral("")));
    // The kind is switched while the check is still unanswered. Were it read when the verdict
    // arrives, the text would go to the customer's clipboard instead of being shown as a message.
    composer.onSemgementSelect(Rules::Clipboard);
    answerCheck(QVariantMap{{"flagged", false}});
    ASSERT_TRUE(waitUntil([&] { return !deviceRequests().isEmpty(); }));
    EXPECT_EQ(deviceRequests(), QStringList{"showMessageToUser:hello"}) << "sent as a message, the kind of the send";

    // Flagged: the advisor is asked first.
    composer.onSemgementSelect(Rules::Message);
    struct Case {
        qint64 reason;
        const char* title;
        const char* text;
        const char* tag;
    };
    // Reason 6002 shows the wording sent by the server, so its text column is no key. The unknown
    // reason 7777 falls back to the texts of 6001.
    const Case cases[] = {{6001, "LOC_FlaggedCommandTitle", "LOC_FlaggedCommandAlert", "FlagCmd"},
                          {6002, "LOC_FlaggedCommandTitle", "server says no", "FlagMsg"},
                          {6003, "LOC_URLSpamTitle", "LOC_URLSpamAlert", "FlagURL"},
                          {7777, "LOC_FlaggedCommandTitle", "LOC_FlaggedCommandAlert", "FlagUnknown"}};
    // The alerts are shown as sheets, so the composer's view needs a visible window around it.
    QWidget window;
    window.show();
    composer.view()->setParent(&window);
    composer.view()->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        alerts->clear();
        // The answer is queued before the send, since the alert is answered as soon as it appears.
        // The second button is the one that cancels.
        alerts->answerNextWith(platform::AlertSecondButtonReturn);
        type(QStringLiteral("rm -rf %1").arg(c.reason));
        composer.sendButton()->click();
        answerCheck(QVariantMap{{"flagged", true}, {"flaggedReason", number(c.reason)}, {"message", "server says no"}});
        ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 1; }));
        const platform::Alert alert = alerts->shown().front().alert;
        EXPECT_EQ(alert.messageText, tessera::localizedText(QString::fromLatin1(c.title)));
        EXPECT_EQ(alert.informativeText, c.reason == 6002 ? QStringLiteral("server says no") : tessera::localizedText(QString::fromLatin1(c.text)));
        // Cancelled: the text returns to the draft and the field.
        EXPECT_EQ(draft().value("messageText"), QVariant(QStringLiteral("rm -rf %1").arg(c.reason)));
        EXPECT_EQ(composer.textMessage()->text(), QStringLiteral("rm -rf %1").arg(c.reason));
    }
    // The "hello" from the start is already in the list, so only the growth by one is checked.
    const qsizetype shownBefore = deviceRequests().size();
    // Confirmed: sent with the verdict.
    alerts->clear();
    // No answer is queued this time and the text goes out: without one, the alert counts as
    // confirmed.
    type(QStringLiteral("rm -rf /"));
    composer.sendButton()->click();
    answerCheck(QVariantMap{{"flagged", true}, {"flaggedReason", number(6001)}});
    ASSERT_TRUE(waitUntil([&] { return deviceRequests().size() == shownBefore + 1; }));
    EXPECT_EQ(deviceRequests().back(), QStringLiteral("showMessageToUser:rm -rf /"));

    // A sheet already open: the alert waits for it.
    alerts->clear();
    // Sheets now stay open until they are answered explicitly, which keeps the first one in the
    // way of the flagged alert.
    alerts->holdSheets(true);
    platform::Alert open;
    open.messageText = QStringLiteral("open");
    alerts->beginSheetModal(open, &window, nullptr);
    type(QStringLiteral("wait"));
    composer.sendButton()->click();
    answerCheck(QVariantMap{{"flagged", true}, {"flaggedReason", number(6001)}});
    // Several rounds of posted events give an alert that does not wait the chance to show up
    // before the count is taken.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(waitUntil([&] { return alerts->isShowingSheet(&window); }));
    EXPECT_EQ(alerts->shown().size(), 1u) << "not shown over the open sheet";
    // Holding ends before the open sheet is answered. The flagged alert comes up as that sheet
    // closes, and it would otherwise be held in its turn.
    alerts->holdSheets(false);
    alerts->answerHeldSheets(platform::AlertSecondButtonReturn);
    EXPECT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_FlaggedCommandTitle")));
    // The window is a local and Qt deletes the children of a widget with it. The composer outlives
    // this test's body, so its view has to be taken out first.
    composer.view()->setParent(nullptr);
}

TEST_F(MessagesTest, ADraftIsSharedAndAPauseClosesTheHost) {
    TSMessageHandler second;
    second.setSession(session);
    // The composers do not know each other: the text goes into the session's draft and the second
    // one takes it from there.
    type(QStringLiteral("half a thought"));
    EXPECT_EQ(second.textMessage()->text(), QStringLiteral("half a thought"));
    // Selecting a segment from code only changes the control. The handler that a click would run
    // is called next, and it is what stores the kind in the draft.
    composer.segmentURLMessage()->setSelected(true, Rules::Clipboard);
    composer.onSemgementSelect(Rules::Clipboard);
    EXPECT_EQ(second.segmentSelectionIndex(), Rules::Clipboard);

    // Writing the flag is enough to close the host. The second composer has no delegate, so
    // exactly one "cancel" is recorded.
    session->info().setValue(QStringLiteral("sessionPaused"), true);
    EXPECT_EQ(delegate->events, QStringList{"cancel"});
    composer.cancelButton()->click();
    EXPECT_EQ(delegate->events, (QStringList{"cancel", "cancel"}));
    // The text is short enough to send, so only the pause can be what keeps Send off.
    type(QStringLiteral("paused"));
    EXPECT_FALSE(composer.sendButton()->isEnabled());

    // A device that takes no kind: every segment off, the kind unchanged.
    session->info().setValue(QStringLiteral("sessionPaused"), false);
    view->textMessages = view->links = view->clipboard = false;
    composer.segmentUIHandler();
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_FALSE(composer.segmentURLMessage()->isSegmentEnabled(kind));
    EXPECT_EQ(composer.segmentSelectionIndex(), Rules::Clipboard);
}

TEST_F(MessagesTest, ThePopoverClosesOnSendAndOnPause) {
    // The texts a person reads: the composer is pictured.
    tessera::setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    tessera::TSMessagesPopoverVC popover;
    popover.setSession(session);
    QWidget anchor;
    anchor.show();
    popover.showPopoverWithSender(&anchor);
    EXPECT_TRUE(popover.isPresented());
    popover.showPopoverWithSender(&anchor);  // shown: nothing more
    type(QStringLiteral("hello"), *popover.messageHandler());
    EXPECT_TRUE(testing_support::saveScreenshot(popover.view(), QStringLiteral("messages/composer")));
    popover.messageHandler()->sendButton()->click();
    EXPECT_FALSE(popover.isPresented()) << "closed before the verdict";
    // Shown again, because the send has closed it and the pause needs an open popover to act on.
    popover.showPopoverWithSender(&anchor);
    session->info().setValue(QStringLiteral("sessionPaused"), true);
    EXPECT_FALSE(popover.isPresented());
    // An action is an object but no widget. The anchor is its parent and deletes it.
    QObject* menuItemWithoutScreen = new QAction(&anchor);
    popover.showPopoverWithSender(menuItemWithoutScreen);
    EXPECT_FALSE(popover.isPresented()) << "a session view of no platform view: nothing";
    tessera::setLocalizedTextLookupForTesting(nullptr);
}

TEST_F(MessagesTest, TheMessagesWindowListsReusesAndFollowsTheLocale) {
    // One fixed time serves the entries and the expected texts, so the seconds shown cannot differ
    // between them.
    const QDateTime sent = QDateTime::currentDateTime().addSecs(-60);
    const QString when = platform::shortDateMediumTimeText(sent);
    const auto text = [](const char* key) { return tessera::localizedText(QString::fromLatin1(key)); };
    struct Row {
        QVariantMap entry;
        QString status;
    };
    // The line is type, time and, for some pairs only, an outcome: a link with "YES" was opened,
    // clipboard text with "NO" was dismissed, and "Sent" adds nothing. The types are matched by
    // exact case, so "url" counts as a plain message, and its "YES" then adds no outcome. An entry
    // without a type is treated alike.
    const Row rows[] = {
        {{{"messageType", "URL"}, {"messageTime", sent}, {"messageStatus", "YES"}},
         text("LOC_MessageTypeURL") + " - " + when + " - " + text("LOC_MessageStatusURLOpened")},
        {{{"messageType", "URL"}, {"messageTime", sent}, {"messageStatus", "Sent"}}, text("LOC_MessageTypeURL") + " - " + when},
        {{{"messageType", "CLIPBOARD"}, {"messageTime", sent}, {"messageStatus", "NO"}},
         text("LOC_MessageTypeClipboard") + " - " + when + " - " + text("LOC_MessageStatusDismiss")},
        {{{"messageType", "url"}, {"messageTime", sent}, {"messageStatus", "YES"}}, text("LOC_MessageTypeMessage") + " - " + when},
        {{{"messageTime", sent}}, text("LOC_MessageTypeMessage") + " - " + when},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tessera::messageListStatus(row.entry), row.status);
    EXPECT_FALSE(tessera::messageTypeFromRawValue(QStringLiteral("url")));

    const auto messages = tessera::TSMessagesListWC::shared();
    messages->setSession(session);
    messages->setCustomerCorvanaID(QStringLiteral("cxxxxxxx@example.com"));
    QWidget* window = messages->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cxxxxxxx@example.com"));
    // No reload is asked for: the window follows the session's list, and the two rows appear as
    // soon as it is written.
    session->info().setValue(QStringLiteral("MessageList"),
                             QVariantList{QVariantMap{{"messageText", "corvana.example/help"}, {"messageType", "URL"}},
                                          QVariantMap{{"messageText", "older"}, {"messageType", "url"}}});
    ASSERT_EQ(messages->tableView()->rowCount(), 2);

    // Choosing a row copies its text and kind into the composer and from there into the shared
    // draft, ready to be sent again.
    messages->tableViewSelectionDidChange(0);
    EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("messages/list")));
    EXPECT_EQ(messages->messageHandler()->textMessage()->text(), QStringLiteral("corvana.example/help"));
    EXPECT_EQ(messages->messageHandler()->segmentSelectionIndex(), Rules::Url);
    EXPECT_TRUE(messages->messageHandler()->sendButton()->isEnabled());
    EXPECT_EQ(draft().value("messageType"), QVariant(QStringLiteral("URL")));
    messages->tableViewSelectionDidChange(1);
    EXPECT_EQ(messages->messageHandler()->segmentSelectionIndex(), Rules::Message) << "lower case is a message";
    messages->tableViewSelectionDidChange(5);  // not a row: nothing

    // A change of format rewrites the "status" text inside the session's own list. These entries
    // carry no time, so the current one is used, and only the start of the text can be compared.
    messages->onLocalTimeFormatChange();
    const QVariantList list = session->info().value(QStringLiteral("MessageList")).toList();
    EXPECT_TRUE(list.at(0).toMap().value("status").toString().startsWith(text("LOC_MessageTypeURL") + " - ")) << "no time: now";

    window->show();
    messages->closeWindowForSession(makeSession());
    EXPECT_TRUE(window->isVisible()) << "another session's end";
    // The window was shown directly, past the controller, so the open flag is set by hand to see
    // it cleared by the close.
    messages->setIsWindowOpen(true);
    messages->closeWindowForSession(session);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(messages->isWindowOpen());
}

} // namespace
