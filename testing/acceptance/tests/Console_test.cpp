// The remote-support console as the advisor reaches it from the request
// window of a Tessera started from the desktop: the console installed in the
// applications folder is started, the web service gives the session key and
// the key panel shows it, the web service's events move the five steps on
// as the customer joins, and the advisor's end ends the console too.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/HeardNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace {

using namespace acceptance;

const QString SessionKey = ConsoleSessionKey;

class Console : public AcceptanceTest {
protected:
    // Each start of the console: its process number, then its arguments.
    QStringList starts() const {
        QFile record(QDir(suite.home()).filePath(QStringLiteral("tmp/console-started.txt")));
        return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    QString consoleProgram() const {
        return QDir(suite.home()).filePath(QStringLiteral("Applications/Console Stand-in.app/Contents/MacOS/console"));
    }
    // Whether the start's process is still the console's stand-in.
    bool running(const QString& start) const {
        const QString process = QStringLiteral("/proc/%1/exe").arg(start.section(u' ', 0, 0).toLongLong());
        const QString program = QFileInfo(process).symLinkTarget();
        return !program.isEmpty() && program == QFileInfo(consoleProgram()).canonicalFilePath();
    }

    // The suite run standalone with these options of scripts/run besides:
    // the request window of the Tessera started from the desktop.
    std::optional<XWindow> requestWindow(const QStringList& options = {}) {
        if (!suite.start(QStringList{QStringLiteral("--standalone")} + options) || !(application = suite.waitForApplication())) {
            ADD_FAILURE() << "no Tessera: " << suite.problem().toStdString();
            return std::nullopt;
        }
        const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
        if (!window)
            ADD_FAILURE() << "no request window";
        return window;
    }

    // The progress page once the key is shared: "Key shared" done and End
    // Session; the picture kept under the name.
    void expectTheStepsAfterTheKey(const XWindow& window, const QString& name) {
        QImage shown;
        const bool steps = screen.waitForPicture(window, [](const QImage& picture) {
            const QString text = AdvisorScreen::readText(picture);
            return text.contains(QStringLiteral("Key shared")) && text.contains(QStringLiteral("End Session"));
        }, &shown);
        screen.keep(shown, name);
        EXPECT_TRUE(steps) << AdvisorScreen::readText(shown).toStdString();
    }

    void TearDown() override {
        for (const QString& start : starts())
            if (running(start))
                ::kill(pid_t(start.section(u' ', 0, 0).toLongLong()), SIGKILL);
        AcceptanceTest::TearDown();
    }
};

TEST_F(Console, FromTheRequestWindowTheKeyShowsTheStepsFollowTheCustomerAndTheEndEndsTheConsole) {
    const auto window = requestWindow();
    ASSERT_TRUE(window);
    // The case, then Connect: the console starts with its login script, and
    // the key comes.
    ASSERT_TRUE(connectTheConsole(*window));
    ASSERT_FALSE(starts().isEmpty()) << "the console was not started";
    EXPECT_EQ(starts().value(0).section(u' ', 1), QStringLiteral("--run-script action=login"));
    EXPECT_TRUE(running(starts().value(0)));

    // The customer downloads the console's client, starts it and joins: the
    // web service's events move the steps on.
    for (const char* event : {R"({"ssType":"RA","eventId":1000,"sessionId":"RA-7001"})",
                              R"({"ssType":"RA","eventId":1001,"sessionId":"RA-7001"})",
                              R"({"ssType":"RA","eventId":3001,"sessionId":"RA-7001","name":"Casey Customer"})",
                              R"({"ssType":"RA","eventId":1003,"sessionId":"RA-7001"})"}) {
        const qsizetype before = suite.standIns().lineCount();
        suite.standIns().write(QStringLiteral("event ") + QLatin1String(event));
        ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken"), before));
    }
    // The five steps done, and the customer named.
    QImage shown;
    const bool joined = screen.waitForPicture(*window, [](const QImage& picture) {
        const QString text = AdvisorScreen::readText(picture);
        return text.contains(QStringLiteral("Casey Customer")) && text.contains(QStringLiteral("customer joined"));
    }, &shown);
    screen.keep(shown, QStringLiteral("customer-joined"));
    ASSERT_TRUE(joined) << AdvisorScreen::readText(shown).toStdString();
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("Casey")).isEmpty()) << "the customer's name in the logs";

    // The advisor ends the session: Return at the question keeps it (Continue
    // is the default), so the window stays and asks again; Close ends it, the
    // web service hears the end, and the console is ended with the last
    // console session.
    const qsizetype before = suite.standIns().lineCount();
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("End Session")));
    const auto kept = screen.waitForOtherWindow(*application, {window->id});
    ASSERT_TRUE(kept) << "no question before the end";
    screen.keep(screen.grab(*kept), QStringLiteral("end-question"));
    screen.focus(*kept);
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*kept); }, Long)) << "Return left the question up";
    ASSERT_TRUE(screen.refreshed(*window)) << "Return at the question closed the window";
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("End Session")));
    const auto question = screen.waitForOtherWindow(*application, {window->id, kept->id},
                                                    suite.text(QStringLiteral("LOC_ClosewindowTitle")).section(u' ', 0, 0));
    ASSERT_TRUE(question) << "the window that Return kept does not ask again";
    // Close is the button's word, the lowest (the title begins with it too).
    std::optional<QRect> close;
    for (const Word& word : AdvisorScreen::read(screen.grab(*question)))
        if (AdvisorScreen::find({word}, suite.text(QStringLiteral("LOC_TSClose"))) && (!close || word.box.top() > close->top()))
            close = word.box;
    ASSERT_TRUE(close) << "no Close in the question";
    screen.click(*question, close->center());
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("2222"), before)) << "the end was not sent";
    EXPECT_EQ(suite.standIns().lines().mid(before).filter(QStringLiteral("(2222)")).size(), 1) << "Return ended the session too";
    EXPECT_TRUE(testing_support::waitUntil([&] { return !running(starts().value(0)); }, Long)) << "the console still runs";
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long))
        << "the window stays: " << screen.keep(screen.grab(*window), QStringLiteral("window-stays")).toStdString();
}

// Without the console on the machine the advisor reads why, with a way to
// get it; once it is installed, Try Again goes on to the case.
TEST_F(Console, WithoutTheConsoleTheErrorViewSaysSoAndTryAgainGoesOnOnceItIsInstalled) {
    const auto window = requestWindow({QStringLiteral("--without-console")});
    ASSERT_TRUE(window);
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Outpost")));
    QImage shown;
    const bool told = screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("not installed"));
    }, &shown);
    screen.keep(shown, QStringLiteral("not-installed"));
    ASSERT_TRUE(told) << AdvisorScreen::readText(shown).toStdString();

    ASSERT_TRUE(suite.installConsole());
    // (The button, under the message that ends with "try again".)
    const auto now = screen.refreshed(*window);
    ASSERT_TRUE(now);
    ASSERT_TRUE(screen.clickText(*now, QStringLiteral("Try Again"),
                                 QRect(0, now->frame.height() * 3 / 4, now->frame.width(), now->frame.height() / 4)));
    const bool onward = screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Enter the case"));
    }, &shown);
    screen.keep(shown, QStringLiteral("after-try-again"));
    EXPECT_TRUE(onward) << AdvisorScreen::readText(shown).toStdString();
}

// With the SAML sign-in the advisor's ticket goes to the identity provider
// that the console's page names, and the console starts with the launch
// token of the assertion's answer.
TEST_F(Console, WithTheSamlSignInTheConsoleStartsWithTheLaunchTokenOfTheIdentityProvidersAssertion) {
    // The advisor's console profile asks for the SAML sign-in.
    const auto window = requestWindow(
        {QStringLiteral("--stand-ins"), QStringLiteral(R"(profile outpostProfile {"responseCode":0,"isSAMLEnabled":1})")});
    ASSERT_TRUE(window);
    ASSERT_TRUE(connectTheConsole(*window));
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("saml: identity provider asked for app 17, with a ticket")));
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("saml: assertion consumer given a response")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !starts().isEmpty(); }, Long)) << "the console was not started";
    EXPECT_EQ(starts().value(0).section(u' ', 1),
              QStringLiteral("--run-script action=login&mechanism=elevate_token&token=standin-launch-token"));
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("standin-launch-token")).isEmpty()) << "the launch token in the logs";
}

// The key sent to the customer by e-mail: the customer is checked, the web
// service is asked to send it, and the steps wait for the customer.
TEST_F(Console, TheKeyGoesToTheCustomerByEmailAndTheStepsWaitForTheCustomer) {
    const auto window = requestWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(connectTheConsole(*window));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Email")));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Refresh"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-email-field")).toStdString();
    screen.keep(shown, QStringLiteral("email"));
    // (The address field has the keyboard.)
    screen.type(QStringLiteral("casey@customers.example"));
    const qsizetype before = suite.standIns().lineCount();
    const auto now = screen.refreshed(*window);
    ASSERT_TRUE(now);
    ASSERT_TRUE(screen.clickText(*now, QStringLiteral("Send"), QRect(now->frame.width() / 2, 0, now->frame.width() / 2, now->frame.height())));
    // The customer's check first, then the e-mail; the steps then wait for the customer.
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1064"), before));
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1014"), before));
    expectTheStepsAfterTheKey(*window, QStringLiteral("email-sent"));
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("casey@customers.example")).isEmpty()) << "the customer's address in the logs";
}

// The key read to the customer on the phone: Done counts it as shared.
TEST_F(Console, TheKeyReadByVoiceIsSharedWithDoneAndStaysOutOfTheLogs) {
    const auto window = requestWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(connectTheConsole(*window));
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_OutpostVerbalTitle"))));
    const QString done = suite.text(QStringLiteral("LOC_DoneTitle"));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        QString text = AdvisorScreen::readText(picture);
        return text.contains(done) && text.remove(u' ').contains(SessionKey);
    }, &shown)) << screen.keep(shown, QStringLiteral("no-voice-panel")).toStdString();
    screen.keep(shown, QStringLiteral("voice"));
    const auto now = screen.refreshed(*window);
    ASSERT_TRUE(now);
    // (The message beside the button names it too.)
    ASSERT_TRUE(screen.clickText(*now, done, QRect(now->frame.width() / 2, 0, now->frame.width() / 2, now->frame.height())));
    expectTheStepsAfterTheKey(*window, QStringLiteral("voice-done"));
    EXPECT_TRUE(suite.logLinesWith(SessionKey).isEmpty()) << "the session key in the logs";
}

// A host's request in chat: the key goes into the host's chat with the customer.
TEST_F(Console, AHostsRequestInChatPutsTheKeyIntoTheHostsChat) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    suite.host().command(QStringLiteral("console ") + Customer);
    const auto sent = suite.host().program().waitFor(QStringLiteral("host: START (2000) sent for"));
    ASSERT_TRUE(sent);
    const QString interaction = suite.host().program().lines().at(*sent).section(u' ', -1);
    const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(window) << "no request window";
    QImage shown;
    // The window says that the host sent the request, not that Tessera was started some other way.
    const QString sentBy = suite.text(QStringLiteral("LOC_TesseraInitiatedByHost")).section(u' ', 1, 2);
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(sentBy);
    }, &shown, 20s)) << "the status reads: " << AdvisorScreen::readText(shown).toStdString();
    EXPECT_FALSE(AdvisorScreen::readText(shown).contains(QStringLiteral("not started"))) << AdvisorScreen::readText(shown).toStdString();
    screen.keep(shown, QStringLiteral("host-request-window"));
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Outpost")));
    // The host's case is there: Connect at once. The key comes in the
    // chat text of the customer's language.
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("1234567"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-case")).toStdString();
    screen.keep(shown, QStringLiteral("host-console"));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Connect")));
    const bool chat = screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("the session key 482913775"));
    }, &shown);
    screen.keep(shown, QStringLiteral("chat-key"));
    ASSERT_TRUE(chat) << AdvisorScreen::readText(shown).toStdString();
    const qsizetype before = suite.host().messageCount();
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Add to Chat")));
    const auto shared = suite.host().waitForEvent(QStringLiteral("SHARE_SESSION_KEY"), before);
    ASSERT_TRUE(shared) << suite.transcript().toStdString();
    const QVariantMap parameter = shared->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap();
    EXPECT_EQ(parameter.value(QStringLiteral("SESSION_KEY")).toString(), SessionKey);
    // The web service's chat text of the customer's language, its parts joined and the key in it.
    EXPECT_EQ(parameter.value(QStringLiteral("SESSION_KEY_MSG")).toString(),
              QStringLiteral("Your advisor is ready to see your screen. [Session key: Enter the session key 482913775 in the support console.] "
                             "Thank you."));
    EXPECT_EQ(shared->value(QStringLiteral("INTERACTION_ID")).toString(), interaction);
    // The host takes the key: its answer to the event.
    suite.host().command(QStringLiteral("ack"));
    // The host took the key: the steps wait for the customer.
    const bool steps = screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Key shared"));
    }, &shown);
    screen.keep(shown, QStringLiteral("chat-shared"));
    EXPECT_TRUE(steps) << AdvisorScreen::readText(shown).toStdString();
}


// Each screen of the console's segment, as a screen reader hears it: the
// case, the key and the steps.
TEST_F(Console, EveryControlOfTheConsolesScreensIsHeardByWhatItDoes) {
    const auto window = requestWindow({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(window);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    const QString title = suite.text(QStringLiteral("LOC_ScreenSharingRequest"));
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Outpost")));
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Enter the case"));
    }));
    expectHeardByName(reader, *application, QStringLiteral("the console's case"), title);
    ASSERT_TRUE(connectTheConsole(*window));
    expectHeardByName(reader, *application, QStringLiteral("the console's key"), title);
    // The key read on the phone, then Done: the steps.
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_OutpostVerbalTitle"))));
    const QString done = suite.text(QStringLiteral("LOC_DoneTitle"));
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return AdvisorScreen::readText(picture).contains(done); }));
    expectHeardByName(reader, *application, QStringLiteral("the key read on the phone"), title);
    const auto now = screen.refreshed(*window);
    ASSERT_TRUE(now);
    ASSERT_TRUE(screen.clickText(*now, done, QRect(now->frame.width() / 2, 0, now->frame.width() / 2, now->frame.height())));
    expectTheStepsAfterTheKey(*window, QStringLiteral("steps"));
    expectHeardByName(reader, *application, QStringLiteral("the console's steps"), title);
}

} // namespace
