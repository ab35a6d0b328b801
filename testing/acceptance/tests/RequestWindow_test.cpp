// The request window as the advisor uses it when Tessera is started from
// the desktop: an identifier that is not valid is refused with a message
// beside the field, which Escape puts away and which goes with the product's
// view; one of no valid form gets the field's hint on Return; the advisor goes
// on typing, the customer is verified, the Mac is chosen, and Connect opens
// the session with the device's desktop.
// An advisor with training access starts a training session from the File
// menu: the sheet waits in the training queue, then connects to the training
// account's Mac. Ending the training, the last window, brings the request
// window back, and a second start of Tessera shows it.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

namespace {

using namespace acceptance;

class RequestWindow : public AcceptanceTest {};

TEST_F(RequestWindow, AnAdvisorStartsTessera_VerifiesTheCustomerAndConnectsToTheirMac) {
    const auto window = startStandalone();
    ASSERT_TRUE(window);
    QImage shown;

    // An account that nobody has: the message comes beside the field, and
    // what the advisor types next still goes into the field.
    screen.focus(*window);
    ASSERT_TRUE(screen.clickFirstText(*window, {QStringLiteral("Corvana ID or phone"), QStringLiteral("phone")}));
    screen.type(QStringLiteral("nobody@corvana.example"));
    screen.key(QStringLiteral("Return"));
    const auto message = screen.waitForOtherWindow(*application, {window->id});
    EXPECT_TRUE(message) << "no message beside the field";
    if (message) {
        screen.keep(screen.grab(*message), QStringLiteral("invalid-message"));
        // Escape puts the message away; the keyboard stays in the field.
        screen.key(QStringLiteral("Escape"));
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*message); }, Long)) << "Escape leaves the message";
    }
    screen.key(QStringLiteral("ctrl+a"));
    screen.type(Customer);
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("corvana.example"));
    }, &shown)) << "the identifier typed after the message went nowhere: " << screen.keep(shown, QStringLiteral("typed")).toStdString();
    screen.keep(shown, QStringLiteral("typed"));

    // Verified: the operating-system choice; the Mac, then Connect.
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("system-choice"));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Mac")));
    ASSERT_TRUE(clickConnectBesideBack(*window));

    // The session opens in an advisor window with the customer's desktop.
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the device was not reached";
    ASSERT_TRUE(waitForWindowShowingTheDesktop(&shown)) << "no window shows the customer's desktop";
    screen.keep(shown, QStringLiteral("customer-desktop"));
}

TEST_F(RequestWindow, TheFieldsMessageGoesWithTheProductsViewAndReturnOnAMalformedIdentifierGivesTheFieldsHint) {
    const auto window = startStandalone();
    ASSERT_TRUE(window);
    QImage shown;
    screen.focus(*window);
    // The field, where its placeholder reads.
    const auto placeholder = AdvisorScreen::find(AdvisorScreen::read(screen.grab(*window)), QStringLiteral("phone"));
    ASSERT_TRUE(placeholder) << "no identifier field";
    const QPoint field = placeholder->center();
    screen.click(*window, field);

    // An account that nobody has: the message; then the keyboard goes to
    // the switch above (Shift+Tab from the field) and chooses Outpost.
    screen.type(QStringLiteral("nobody@corvana.example"));
    screen.key(QStringLiteral("Return"));
    const auto message = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("email address"));
    ASSERT_TRUE(message) << "no message beside the field";
    screen.key(QStringLiteral("shift+Tab"));
    screen.key(QStringLiteral("Right"));
    screen.key(QStringLiteral("space"));
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Case ID"));
    }, &shown)) << "the keyboard did not choose Outpost: " << screen.keep(shown, QStringLiteral("not-outpost")).toStdString();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*message); }, Long))
        << "the field's message stays over the console's view";
    screen.keep(screen.grab(*window), QStringLiteral("outpost"));

    // Back to the product's view and into the field; an identifier of no
    // form the field takes: Return brings the field's hint.
    screen.key(QStringLiteral("Left"));
    screen.key(QStringLiteral("space"));
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-back")).toStdString();
    screen.click(*window, field);
    screen.key(QStringLiteral("ctrl+a"));
    screen.type(QStringLiteral("nobody@x"));
    screen.key(QStringLiteral("Return"));
    const auto hint = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("email address"));
    ASSERT_TRUE(hint) << "Return on a malformed identifier says nothing";
    screen.keep(screen.grab(*hint), QStringLiteral("malformed-hint"));
}

TEST_F(RequestWindow, ATrainingSessionFromTheFileMenuWaitsInTheQueueConnectsToTheTrainingAccountAndItsEndBringsTheRequestWindowBack) {
    // Every training account is taken: the advisor stays second of three in the queue.
    const auto request = startStandalone(
        {QStringLiteral("--stand-ins"), QStringLiteral(R"(answer 1065 {"training":{"code":0,"queuePosition":2,"queueSize":3}})")});
    ASSERT_TRUE(request);
    // The window says how it was started: by the advisor, which is no fault.
    const QString status = AdvisorScreen::readText(screen.grab(*request)).simplified();
    EXPECT_FALSE(status.contains(QStringLiteral("not started"))) << status.toStdString();
    EXPECT_TRUE(status.contains(suite.text(QStringLiteral("LOC_TesseraNotInitiated")).section(u' ', 0, 3))) << status.toStdString();
    ASSERT_TRUE(chooseFromTheFileMenu(*request, QStringLiteral("Training"))) << "File > Training Session";
    const auto training = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_TrainingModeTitle")));
    ASSERT_TRUE(training) << "no training window";
    QImage shown;
    const QString choose = suite.text(QStringLiteral("LOC_SelectModeInTrainingRequest")).section(u' ', 0, 2);
    ASSERT_TRUE(screen.waitForPicture(*training, [&](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(choose);
    }, &shown)) << screen.keep(shown, QStringLiteral("no-training-sheet")).toStdString();
    screen.keep(shown, QStringLiteral("training-sheet"));
    // There is one kind of training session: the sheet asks no question.
    EXPECT_FALSE(AdvisorScreen::readText(shown).contains(QStringLiteral("Choose"))) << AdvisorScreen::readText(shown).toStdString();
    // A training session has no customer to enter: the panel for one is gone, heading and all.
    EXPECT_FALSE(AdvisorScreen::readText(shown).contains(suite.text(QStringLiteral("LOC_TSSEnterCorvanaCustomerId")).section(u' ', 0, 2)))
        << "the training window asks for a customer's identifier";

    // Connect: the queue's answer shows the advisor's place in it.
    const qsizetype before = suite.standIns().lineCount();
    ASSERT_TRUE(screen.clickText(*training, suite.text(QStringLiteral("LOC_TSSConnectTitle"))));
    ASSERT_TRUE(suite.waitForRequest(QStringLiteral("1065"), before)) << "the training queue was not asked";
    const QString position = suite.text(QStringLiteral("LOC_TrainingQueuePosition")).section(u':', 0, 0);
    ASSERT_TRUE(screen.waitForPicture(*training, [&](const QImage& picture) {
        const QString text = AdvisorScreen::readText(picture);
        return text.contains(position) && text.contains(u'2');
    }, &shown)) << screen.keep(shown, QStringLiteral("no-queue")).toStdString();
    screen.keep(shown, QStringLiteral("training-queue"));

    // An account comes free: the next look at the queue gets it, and after
    // its wait the sheet connects to the account's Mac.
    suite.standIns().write(QStringLiteral(R"(answer 1065 {"training":{"code":1,"NimbraId":"%1"}})").arg(Customer));
    ASSERT_TRUE(screen.waitForPicture(*training, [&](const QImage& picture) {
        return !AdvisorScreen::readText(picture).contains(position);
    }, &shown)) << screen.keep(shown, QStringLiteral("still-queued")).toStdString();
    screen.keep(shown, QStringLiteral("training-preparing"));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the training account's Mac was not reached";
    const auto session = waitForWindowShowingTheDesktop(&shown);
    ASSERT_TRUE(session) << "no window shows the training account's desktop";
    screen.keep(shown, QStringLiteral("training-session"));
    EXPECT_TRUE(testing_support::waitUntil([&] {
        for (const XWindow& each : screen.windows(*application))
            if (each.id == training->id)
                return false;
        return true;
    }, Long)) << "the training sheet stays open beside the session";

    // Session > End Current Session asks what happens: the one session ends
    // and its window closes.
    ASSERT_TRUE(chooseFromMenu(*session, QStringLiteral("Session"), QStringLiteral("End Current Session")));
    const auto question =
        screen.waitForOtherWindow(*application, {session->id}, suite.text(QStringLiteral("LOC_TSSAlertEndScreenSharing")).section(u' ', 0, 1));
    ASSERT_TRUE(question) << "no question";
    shown = screen.grab(*question);
    screen.keep(shown, QStringLiteral("end-training-question"));
    const auto plain = [](QString text) { return text.replace(QChar(0x2019), u'\'').simplified(); };
    const QString asked = plain(AdvisorScreen::readText(shown));
    EXPECT_TRUE(asked.contains(plain(suite.text(QStringLiteral("LOC_TSSCloseAllSessions")).section(u' ', 0, 4)))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(QStringLiteral("Closing this window"))) << "the advisor closes no window: " << asked.toStdString();
    // End Session, or where it stands left of Cancel when the reader misses
    // its framed title as the default button.
    const QList<Word> words = AdvisorScreen::read(shown);
    const auto end = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_EndSession")));
    const auto cancel = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_TSSCancelLabelTitle")));
    ASSERT_TRUE(end || cancel) << asked.toStdString();
    screen.click(*question, end ? end->center() : QPoint(cancel->left() - 60, cancel->center().y()));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long)) << "the training goes on at the account's Mac";

    // The last window gone, the request window is back.
    const auto back = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(back) << "no window after the training's end";
    EXPECT_TRUE(screen.waitForPicture(*back, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-request-window-back")).toStdString();
    screen.keep(shown, QStringLiteral("request-window-back"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*session); }, Long)) << "the training's window stays";

    // A second start of Tessera shows that window, and no second one.
    ASSERT_TRUE(suite.startApplication());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.application()->running(); }, Long)) << "the second start ended";
    EXPECT_EQ(suite.applicationProcess(), application) << "the running Tessera stays the one";
    const auto again = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(again) << "no window after a second start";
    EXPECT_EQ(screen.windows(*application).size(), 1) << "a second window";
    screen.keep(screen.grab(*again), QStringLiteral("request-window-after-second-start"));
}

} // namespace
