// A host's screen-sharing session in the running suite: the host starts it,
// the advisor sees the customer's desktop, a card on it is masked, and the
// host ends it.

#include "testing/BuildPaths.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/CustomerDesktop.h"
#include "testing/acceptance/KelvaneReading.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>

namespace {

using namespace acceptance;

const QColor& Desktop = DesktopColour;
const QString CardNumber = QStringLiteral("4111 1111 1111 1111");

QString fixture(const QString& name) {
    return QDir(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR))).filePath(name);
}

// The part of the picture that shows the colour: the rows of which it fills
// a quarter at least, so that a focus ring of a like colour on a button
// (the selection's, close to the desktop's) is no part of it.
QRect boundsOfColour(const QImage& picture, const QColor& colour) {
    QRect bounds;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qRed(row[x]) - colour.red()) < 8 && std::abs(qGreen(row[x]) - colour.green()) < 8
                && std::abs(qBlue(row[x]) - colour.blue()) < 8) {
                first = first < 0 ? x : first;
                last = x;
                ++count;
            }
        if (count * 4 >= image.width())
            bounds |= QRect(first, y, last - first + 1, 1);
    }
    return bounds;
}

// The largest step of grey between pixels side by side in the part of the
// picture: text, even faint, steps by tens of levels; under the mask's blur
// the customer's screen steps by one or two.
int sharpestStep(const QImage& picture, const QRect& part) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QRect area = part & grey.rect();
    int sharpest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = area.left(); x < area.right(); ++x)
            sharpest = std::max(sharpest, std::abs(int(row[x + 1]) - int(row[x])));
    }
    return sharpest;
}

// The stand-ins' command that has the advisor's profile ask for the explicit-content check.
const QString ExplicitContentProfile = QStringLiteral(R"(profile screenSharingProfile {"humanMappingEnabled":true})");

// The same within the pixel or two that smooth scaling blurs at the edges.
bool sameRectangle(const QRect& a, const QRect& b) {
    return std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 && std::abs(a.right() - b.right()) <= 2
           && std::abs(a.bottom() - b.bottom()) <= 2;
}

std::string rectangle(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The reply to a host's STOP (message 1001).
bool isStopReply(const QVariantMap& message) {
    return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1001" && message.contains(QStringLiteral("RESPONSE_CODE"));
}

using ScreenSharing = AcceptanceTest;

TEST_F(ScreenSharing, TheCustomersCardIsMaskedWhileItShowsAndTheHostsStopEndsTheSession) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    suite.device().command(DesktopFill);
    ASSERT_TRUE(screen.connected());
    const auto application = suite.applicationProcess();
    ASSERT_TRUE(application) << "the agent started Tessera";

    // The host's START: the customer's desktop in the advisor window.
    HostProcess& host = suite.host();
    host.start(Customer);
    const auto status = host.waitForEvent(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status) << suite.transcript().toStdString();
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long));
    const auto window = screen.waitForWindow(*application, MaskedCustomer);
    ASSERT_TRUE(window) << "an advisor window for the customer";
    // The title, which a task bar shows too, names the customer masked.
    for (const XWindow& each : screen.windows(*application))
        EXPECT_FALSE(each.title.contains(Customer)) << "a title names the customer in clear: " << each.title.toStdString();
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, Desktop) > 0.2; }, &shown))
        << screen.keep(shown, "no-desktop").toStdString();
    screen.keep(shown, QStringLiteral("customer-desktop"));
    const QSize unmaskedSize = screen.refreshed(*window)->frame.size();
    const QRect view = boundsOfColour(shown, Desktop);

    // The customer shows a card: the view is masked, and nothing of the card can be read.
    suite.device().command(QStringLiteral("load ") + fixture(QStringLiteral("checkout.png")));
    QImage masked;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &masked))
        << "the mask's bar names where the card is: " << screen.keep(masked, "not-masked").toStdString();
    screen.keep(masked, QStringLiteral("card-masked"));
    // The bar keeps the window's size, and its button's title shows whole.
    EXPECT_EQ(masked.size(), unmaskedSize);
    const QString unmask = suite.text(QStringLiteral("LOC_KelvaneAdvisorFeedbackButtonTitle"));
    EXPECT_TRUE(AdvisorScreen::find(AdvisorScreen::read(masked, QRect(0, 60, masked.width(), 50)), unmask))
        << unmask.toStdString() << " is cut";
    EXPECT_FALSE(holdsDigitsOf(kelvaneLines(masked), CardNumber)) << "the card can be read through the mask";
    // What the device shows, at the size the window shows it, is legible to that reader.
    const QString snapshot = QDir(suite.home()).filePath(QStringLiteral("device-card.png"));
    suite.device().command(QStringLiteral("snapshot ") + snapshot);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("snapshot")));
    const QImage unmasked = QImage(snapshot).scaled(view.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EXPECT_TRUE(holdsDigitsOf(kelvaneLines(unmasked), CardNumber)) << "the card, unmasked at the window's size, is legible";

    // The session switcher over the masked screen: held up by Ctrl, its
    // plate names the customer masked, as the window does everywhere else;
    // it goes when Ctrl is let go, and on Escape.
    // The strip of one item stands in the middle of the customer's screen,
    // where nothing else changes while the card shows.
    const QImage before = screen.grab(*window);
    const QRect middle = QRect(0, 0, 200, 120).translated(view.center() - QPoint(100, 60));
    const auto showsSwitcher = [&](const QImage& picture) {
        const QImage now = picture.convertToFormat(QImage::Format_RGB32), was = before.convertToFormat(QImage::Format_RGB32);
        if (now.size() != was.size())
            return false;
        int changed = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) {
                const QRgb a = now.pixel(x, y), b = was.pixel(x, y);
                changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
            }
        return changed > middle.width() * middle.height() / 3;
    };
    const auto switcherGone = [&](const QImage& picture) { return !showsSwitcher(picture); };
    const auto holdSwitcher = [&](const char* name) {
        screen.keyDown(QStringLiteral("ctrl"));
        screen.key(QStringLiteral("Tab"));
        QImage plate;
        EXPECT_TRUE(screen.waitForPicture(*window, showsSwitcher, &plate, 20s))
            << "no switcher: " << screen.keep(plate, QStringLiteral("no-switcher")).toStdString();
        screen.keep(plate, QString::fromLatin1(name));
        return plate;
    };
    screen.focus(*window);
    screen.key(QStringLiteral("F6"));
    const QImage plate = holdSwitcher("switcher-held");
    const QString named = AdvisorScreen::readText(plate, middle.adjusted(-20, -10, 20, 10)).simplified();
    EXPECT_TRUE(named.contains(QStringLiteral("xxxxxx"), Qt::CaseInsensitive) && named.contains(QStringLiteral("orvana.example")))
        << "the switcher names no customer: " << named.toStdString();
    EXPECT_FALSE(named.contains(QStringLiteral("customer@"))) << "the switcher shows the customer in clear: " << named.toStdString();
    screen.keyUp(QStringLiteral("ctrl"));
    EXPECT_TRUE(screen.waitForPicture(*window, switcherGone, &shown, 10s))
        << "the switcher stays once Ctrl is let go: " << screen.keep(shown, QStringLiteral("switcher-stays")).toStdString();
    holdSwitcher("switcher-held-again");
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(screen.waitForPicture(*window, switcherGone, &shown, 10s))
        << "the switcher stays after Escape: " << screen.keep(shown, QStringLiteral("switcher-stays-escape")).toStdString();
    screen.keep(shown, QStringLiteral("switcher-escaped"));
    screen.keyUp(QStringLiteral("ctrl"));
    EXPECT_TRUE(showsAutomaticMask(screen.grab(*window))) << "the mask went with the switcher";

    // The card leaves: the mask comes down, the window has its size again,
    // and the customer's screen is drawn where it was, whole. On a busy
    // machine a picture may come while the view is still drawing itself
    // again: the screen must settle where it was.
    suite.device().command(QStringLiteral("fill #2a6f97"));
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return !showsAutomaticMask(picture) && shareOfColour(picture, Desktop) > 0.2 && picture.size() == unmaskedSize;
    }, &shown)) << screen.keep(shown, "still-masked").toStdString();
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return !showsAutomaticMask(picture) && sameRectangle(boundsOfColour(picture, Desktop), view);
    }, &shown)) << "drawn at " << rectangle(boundsOfColour(shown, Desktop)) << ", before the card at " << rectangle(view) << ": "
                << screen.keep(shown, "drawn-elsewhere").toStdString();
    screen.keep(shown, QStringLiteral("card-gone"));

    // The host's STOP ends the session once (the advisor lets the question's
    // count-down run out), and is answered.
    host.stop();
    EXPECT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED")));
    const auto answered = host.waitForMessage(isStopReply);
    ASSERT_TRUE(answered) << "no reply to the STOP";
    EXPECT_EQ(answered->value(QStringLiteral("RESPONSE_CODE")).toString(), u"0");
    EXPECT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "the advisor window closes";
    int ended = 0;
    for (const QVariantMap& message : host.messages())
        ended += message.value(QStringLiteral("EVENT_TYPE")).toString() == u"SS_ENDED";
    EXPECT_EQ(ended, 1);
}

TEST_F(ScreenSharing, WithTheExplicitContentCheckOnAnOrdinaryDesktopStaysClearAndACardIsStillMasked) {
    // The advisor's profile asks for the explicit-content check.
    ASSERT_TRUE(suite.start({QStringLiteral("--stand-ins"), ExplicitContentProfile})) << suite.problem().toStdString();
    suite.device().command(DesktopFill);
    const auto application = suite.applicationProcess();
    ASSERT_TRUE(application);
    suite.host().start(Customer);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    const auto window = screen.waitForWindow(*application, MaskedCustomer);
    ASSERT_TRUE(window);

    // The classifier, read from Kelvane's resources inside the sandbox, judges the samples.
    const QString judged = QStringLiteral("processImageForExplicitContent");
    ASSERT_TRUE(testing_support::waitUntil([&] { return suite.logLinesWith(judged).size() >= 10; }, Long))
        << suite.transcript().toStdString();
    EXPECT_FALSE(suite.logLinesWith(QStringLiteral("Human Mapping Detection Enabled")).isEmpty());
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("Unable to create SensitiveContentInterface")).isEmpty())
        << suite.logLinesWith(QStringLiteral("sensitive content")).join(u'\n').toStdString();
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, Desktop) > 0.2; }, &shown));
    EXPECT_FALSE(showsAutomaticMask(shown)) << screen.keep(shown, "ordinary-desktop-masked").toStdString();
    screen.keep(shown, QStringLiteral("ordinary-desktop"));

    suite.device().command(QStringLiteral("load ") + fixture(QStringLiteral("checkout.png")));
    QImage masked;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &masked))
        << screen.keep(masked, "not-masked").toStdString();
    screen.keep(masked, QStringLiteral("card-masked"));
    suite.device().command(QStringLiteral("fill #2a6f97"));
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return !showsAutomaticMask(picture) && shareOfColour(picture, Desktop) > 0.2;
    }, &shown)) << screen.keep(shown, "still-masked").toStdString();
    screen.keep(shown, QStringLiteral("card-gone"));
    suite.host().stop();
    EXPECT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
}

TEST_F(ScreenSharing, EachPauseOfTheCustomerMasksTheViewAndEachResumeGivesItBackAtTheSameSize) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const QSize size = screen.refreshed(*window)->frame.size();
    const QString paused = suite.text(QStringLiteral("LOC_SessionMasked_Pause"));
    const QString checking = suite.text(QStringLiteral("LOC_kSessionCheckingPII"));
    // The mask's bar, below the toolbar, and its grey.
    const QRect bar(0, 60, window->frame.width(), 50);
    const QColor BarGrey(0x4d, 0x4d, 0x4d);
    const auto barSays = [](const QImage& look, const QString& text) {
        return AdvisorScreen::readText(look).contains(text.section(u' ', 0, 1));
    };
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        suite.device().command(QStringLiteral("pause"));
        QImage shown;
        ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return barSays(picture.copy(bar), paused); }, &shown))
            << screen.keep(shown, QStringLiteral("not-paused")).toStdString();
        if (round == 1)
            screen.keep(shown, QStringLiteral("paused"));
        // After the resume the bar and the plate say that the screen is
        // checked, with nothing to click, until, nothing to mask on the
        // customer's desktop, the mask comes down.
        suite.device().command(QStringLiteral("resume"));
        // (The bar goes with the mask, and the window keeps its size throughout.)
        const QList<QImage> looks = screen.watchUntil(*window, QRect(), [&](const QImage& picture) {
            return shareOfColour(picture.copy(QRect(0, 70, picture.width(), 20)), BarGrey) < 0.5;
        }, &shown);
        ASSERT_EQ(shown.size(), size) << screen.keep(shown, QStringLiteral("still-masked")).toStdString();
        EXPECT_GT(shareOfColour(shown, Desktop), 0.2) << "the customer's desktop";
        const auto saidChecking = std::find_if(looks.cbegin(), looks.cend(), [&](const QImage& look) { return barSays(look.copy(bar), checking); });
        ASSERT_NE(saidChecking, looks.cend()) << "the checking text in " << looks.size() << " looks of the bar";
        const QString read = AdvisorScreen::readText(*saidChecking);
        EXPECT_FALSE(read.contains(paused.section(u' ', 0, 2))) << "the plate still says paused: " << screen.keep(*saidChecking, QStringLiteral("paused-while-checking")).toStdString();
        EXPECT_FALSE(AdvisorScreen::find(AdvisorScreen::read(saidChecking->copy(bar)), suite.text(QStringLiteral("LOC_ResumeTitle"))))
            << "a Resume button while the screen is checked";
        if (round == 1)
            screen.keep(*saidChecking, QStringLiteral("checking-after-resume"));
    }
    screen.keep(screen.grab(*window), QStringLiteral("after-five-pauses"));
}

// The host's STOP asks the advisor: Continue declines it and the host hears
// so; End Session ends it and the host hears that. A host that sends its STOP
// again while the question is up gets no second question over the first, and
// each of its STOPs is answered once, with the advisor's answer. Asked again
// after a Continue, the question says what is so.
TEST_F(ScreenSharing, TheHostsStopIsAnsweredWithTheAdvisorsAnswer) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    HostProcess& host = suite.host();
    const QString endSession = suite.text(QStringLiteral("LOC_TSEndSessionTitle"));
    // The STOPs sent, one after another, and the question they bring.
    const auto question = [&](int stops) -> std::optional<XWindow> {
        const qsizetype asked = suite.logLinesWith(QStringLiteral("terminateSessionFromQuilletWithHandler")).size();
        for (int each = 0; each < stops; ++each)
            host.stop();
        const auto shown = screen.waitForOtherWindow(*application, {window->id}, endSession);
        EXPECT_TRUE(shown) << "no question after the host's STOP";
        // Every STOP has reached the window before the advisor answers.
        EXPECT_TRUE(testing_support::waitUntil([&] {
            return suite.logLinesWith(QStringLiteral("terminateSessionFromQuilletWithHandler")).size() >= asked + stops;
        }, Long)) << "the STOPs did not reach the window";
        return shown;
    };
    const auto stopReplies = [&](qsizetype from) {
        QList<QVariantMap> replies;
        for (const QVariantMap& message : host.messages().mid(from))
            if (isStopReply(message))
                replies.append(message);
        return replies;
    };
    const auto questionsShown = [&] {
        int shown = 0;
        for (const XWindow& each : screen.windows(*application))
            shown += each.id != window->id && AdvisorScreen::readText(screen.grab(each)).contains(endSession);
        return shown;
    };

    // Two STOPs during one question, and Continue: two declines.
    qsizetype from = host.messageCount();
    auto asked = question(2);
    ASSERT_TRUE(asked);
    screen.keep(screen.grab(*asked), QStringLiteral("stop-question"));
    // (Continue Session is the default button, whose framed title the reader misses: Return presses it.)
    screen.focus(*asked);
    screen.key(QStringLiteral("Return"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return stopReplies(from).size() >= 2; }, Long))
        << "two STOPs, " << stopReplies(from).size() << " replies";
    for (const QVariantMap& declined : stopReplies(from)) {
        EXPECT_EQ(declined.value(QStringLiteral("RESPONSE_CODE")).toString(), u"1");
        EXPECT_EQ(declined.value(QStringLiteral("REASON")).toString(), suite.text(QStringLiteral("Advisor Declined")));
    }
    EXPECT_EQ(questionsShown(), 0) << "a second question waits behind the answered one";
    EXPECT_TRUE(screen.refreshed(*window)) << "the session goes on";
    for (const QVariantMap& message : host.messages().mid(from))
        EXPECT_NE(message.value(QStringLiteral("EVENT_TYPE")).toString(), u"SS_ENDED");

    // Three STOPs soon after the Continue: the question says the host still
    // asks (not that minutes have passed), and End Session answers all three.
    from = host.messageCount();
    asked = question(3);
    ASSERT_TRUE(asked);
    QImage shown = screen.grab(*asked);
    screen.keep(shown, QStringLiteral("stop-question-again"));
    const QString again = AdvisorScreen::readText(shown).simplified();
    EXPECT_FALSE(again.contains(QStringLiteral("after you continued"))) << "the question counts time that has not passed: " << again.toStdString();
    EXPECT_TRUE(again.contains(suite.text(QStringLiteral("LOC_TSSCloseAllSessionsForQuilletAfterContinue")).section(u' ', 0, 4)))
        << again.toStdString();
    EXPECT_EQ(questionsShown(), 1) << "one question for the three STOPs";
    ASSERT_TRUE(screen.clickText(*asked, endSession));
    EXPECT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED"), from));
    EXPECT_TRUE(testing_support::waitUntil([&] { return stopReplies(from).size() >= 3; }, Long))
        << "three STOPs, " << stopReplies(from).size() << " replies";
    for (const QVariantMap& ended : stopReplies(from))
        EXPECT_EQ(ended.value(QStringLiteral("RESPONSE_CODE")).toString(), u"0");
    // One end, one reply each, once the session is over at the customer's.
    EXPECT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long));
    int ends = 0;
    for (const QVariantMap& message : host.messages().mid(from))
        ends += message.value(QStringLiteral("EVENT_TYPE")).toString() == u"SS_ENDED";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(stopReplies(from).size(), 3);
}

// A still desktop with nothing to read after a card: bands of colour, or
// one colour with a single 1-px line across it near the top (which the frame
// classifier takes for a screen to read). The mask comes down as it does for
// a plain desktop. (Five cards in a row: the most that the flicker guard lets
// come and go before it turns masking off.)
TEST_F(ScreenSharing, AStillDesktopOfColouredBandsOrOneLineAfterACardIsUnmasked) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const QColor colours[] = {QColor(0x2a, 0x6f, 0x97), QColor(0xe0, 0x8a, 0x3c), QColor(0x3d, 0x7a, 0x2e),
                              QColor(0x8a, 0x3b, 0x12), QColor(0xd9, 0xd2, 0x4b), QColor(0x6b, 0x4c, 0x9a)};
    // The device's commands that show each desktop.
    const auto bandsOf = [&](int bands, Qt::Orientation orientation) {
        QImage desktop(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&desktop);
        for (int i = 0; i < bands; ++i) {
            const int length = orientation == Qt::Vertical ? desktop.height() : desktop.width();
            const int from = length * i / bands, to = length * (i + 1) / bands;
            painter.fillRect(orientation == Qt::Vertical ? QRect(0, from, desktop.width(), to - from)
                                                         : QRect(from, 0, to - from, desktop.height()),
                             colours[i]);
        }
        painter.end();
        const QString path = QDir(suite.home()).filePath(QStringLiteral("bands-%1-%2.png").arg(bands).arg(int(orientation)));
        EXPECT_TRUE(desktop.save(path));
        return QStringList{QStringLiteral("load ") + path};
    };
    const QList<std::pair<QString, QStringList>> desktops{
        {QStringLiteral("three bands across"), bandsOf(3, Qt::Vertical)},
        {QStringLiteral("six bands across"), bandsOf(6, Qt::Vertical)},
        {QStringLiteral("six bands down"), bandsOf(6, Qt::Horizontal)},
        {QStringLiteral("a white line at the top"), {DesktopFill, QStringLiteral("line 2 #ffffff")}},
        {QStringLiteral("a black line near the top"), {DesktopFill, QStringLiteral("line 10 #000000")}},
    };
    for (const auto& [name, commands] : desktops) {
        SCOPED_TRACE(name.toStdString());
        suite.device().command(QStringLiteral("load ") + fixture(QStringLiteral("checkout.png")));
        QImage shown;
        ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &shown))
            << screen.keep(shown, QStringLiteral("not-masked")).toStdString();
        for (const QString& command : commands)
            suite.device().command(command);
        QElapsedTimer unmasked;
        unmasked.start();
        EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
            return !showsAutomaticMask(picture) && shareOfColour(picture, colours[0]) > 0.03;
        }, &shown, 20s)) << screen.keep(shown, QStringLiteral("still-masked")).toStdString();
        EXPECT_LT(unmasked.elapsed(), 6000) << "the mask stays over a desktop with nothing on it";
        screen.keep(shown, QString(name).replace(u' ', u'-') + QStringLiteral("-unmasked"));
    }
    for (const QString& request : suite.webServiceRequests())
        EXPECT_FALSE(request.contains(QStringLiteral("event 6011"))) << "masking was turned off: " << request.toStdString();
}

// Whether the picture lets the card through: its number or its holder's name.
bool showsTheCard(const QImage& picture) {
    const QStringList lines = kelvaneLines(picture.copy(0, 60, picture.width() * 7 / 10, picture.height() - 60));
    return holdsDigitsOf(lines, CardNumber) || lines.join(u' ').contains(QStringLiteral("Lopez"));
}

// Three sessions of the customer in one window, the card on the device's
// screen: at each of twenty switches between the side panel's rows, the tab
// brought to the front is masked from the first picture the window shows of
// it, and switching never turns masking off.
TEST_F(ScreenSharing, ACardOnATabBroughtToTheFrontIsNeverShownAndSwitchingNeverTurnsMaskingOff) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    // Two more Macs of the customer, from the side panel's add button.
    for (int more = 0; more < 2; ++more) {
        SCOPED_TRACE(more);
        const XWindow now = screen.refreshed(*window).value_or(*window);
        screen.click(now, QPoint(now.frame.width() - 22, now.frame.height() - 21));
        const auto menu = screen.waitForOtherWindow(*application, {window->id}, suite.text(QStringLiteral("LOC_AddMacComputer")));
        ASSERT_TRUE(menu) << "no add menu: " << screen.keep(screen.grab(*window), QStringLiteral("no-add-menu")).toStdString();
        ASSERT_TRUE(screen.clickText(*menu, suite.text(QStringLiteral("LOC_AddMacComputer"))));
        const auto sheet = screen.waitForOtherWindow(*application, {window->id, menu->id}, QStringLiteral("Case"));
        ASSERT_TRUE(sheet) << "no connection sheet";
        const QImage sheetShown = screen.grab(*sheet);
        if (more == 0)
            screen.keep(sheetShown, QStringLiteral("connection-sheet"));
        // The customer's identifier is filled in. Connect is the default
        // button, whose framed title the reader misses: it is the button of
        // Cancel's size on Cancel's left.
        const auto cancel = AdvisorScreen::find(AdvisorScreen::read(sheetShown), QStringLiteral("Cancel"));
        ASSERT_TRUE(cancel) << "no Cancel in the sheet";
        screen.click(*sheet, cancel->center() - QPoint(86, 0));
        ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    }
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return sessionRows(picture).size() == 3; }, &shown))
        << screen.keep(shown, QStringLiteral("not-three-rows")).toStdString();
    screen.keep(shown, QStringLiteral("three-sessions"));

    // The card shows on the device, so on every tab; the tab in front masks it.
    const qsizetype from = suite.standIns().lineCount();
    suite.device().command(QStringLiteral("load ") + fixture(QStringLiteral("checkout.png")));
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &shown))
        << screen.keep(shown, QStringLiteral("not-masked")).toStdString();

    bool keptChecking = false;
    for (int switched = 1; switched <= 20; ++switched) {
        SCOPED_TRACE(switched);
        const QList<SessionRow> rows = sessionRows(shown);
        ASSERT_EQ(rows.size(), 3) << screen.keep(shown, QStringLiteral("rows-lost")).toStdString();
        qsizetype selected = 0;
        while (selected < rows.size() && !rows[selected].selected)
            ++selected;
        const qsizetype next = (selected + 1) % rows.size();
        // Every look of the window from the click on, for the moment a
        // session's analysis takes, then the tab in front masked again.
        QElapsedTimer since;
        screen.click(*window, rows[next].bubble.center());
        since.start();
        const QList<QImage> looks = screen.watchUntil(*window, QRect(), [&](const QImage&) { return since.elapsed() >= 600; });
        if (switched == 1 && !looks.isEmpty())
            screen.keep(looks.first(), QStringLiteral("first-look-after-a-switch"));
        for (const QImage& look : looks)
            EXPECT_FALSE(showsTheCard(look)) << "the card shows " << screen.keep(look, QStringLiteral("card-shown")).toStdString();
        if (!keptChecking) {
            const QString checking = suite.text(QStringLiteral("LOC_kSessionCheckingPII")).section(u' ', 0, 2);
            for (const QImage& look : looks)
                if (!keptChecking && AdvisorScreen::readText(look, QRect(0, 60, look.width(), 50)).contains(checking)) {
                    screen.keep(look, QStringLiteral("checking-after-switch"));
                    keptChecking = true;
                }
        }
        ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
            const QList<SessionRow> now = sessionRows(picture);
            return now.size() == 3 && now[next].selected && showsAutomaticMask(picture);
        }, &shown, 20s)) << "the tab in front is not masked: " << screen.keep(shown, QStringLiteral("not-masked-after-switch")).toStdString();
    }
    screen.keep(shown, QStringLiteral("after-twenty-switches"));
    for (const QString& request : suite.webServiceRequests(from))
        EXPECT_FALSE(request.contains(QStringLiteral("event 6011"))) << "switching turned masking off: " << request.toStdString();

    // Session > End Current Session of one tab of three says what happens:
    // that customer's session ends, the window and its other sessions stay.
    ASSERT_TRUE(chooseFromMenu(*window, QStringLiteral("Session"), QStringLiteral("End Current Session")));
    const auto question =
        screen.waitForOtherWindow(*application, {window->id}, suite.text(QStringLiteral("LOC_TSSAlertEndScreenSharing")).section(u' ', 0, 1));
    ASSERT_TRUE(question) << "no question";
    const QImage asked = screen.grab(*question);
    screen.keep(asked, QStringLiteral("end-one-of-three"));
    const auto plain = [](QString text) { return text.replace(QChar(0x2019), u'\'').simplified(); };
    const QString says = plain(AdvisorScreen::readText(asked));
    EXPECT_FALSE(says.contains(QStringLiteral("Closing this window"))) << "only one tab ends: " << says.toStdString();
    EXPECT_TRUE(says.contains(plain(suite.text(QStringLiteral("LOC_TSSWindowClosingAlertMessage")).section(u' ', 0, 4)))) << says.toStdString();
    const QList<Word> words = AdvisorScreen::read(asked);
    const auto end = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_EndSession")));
    const auto cancel = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_TSSCancelLabelTitle")));
    ASSERT_TRUE(end || cancel) << says.toStdString();
    screen.click(*question, end ? end->center() : QPoint(cancel->left() - 60, cancel->center().y()));
    EXPECT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return sessionRows(picture).size() == 2; }, &shown))
        << "not one tab fewer: " << screen.keep(shown, QStringLiteral("not-two-rows")).toStdString();
    screen.keep(shown, QStringLiteral("two-sessions-left"));
}

// The marker of a step of the invitation's progress, drawn above its title:
// "green" done, "red" failed, "" neither.
QString markerAbove(const QImage& picture, const QRect& title) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int red = 0, green = 0;
    const QRect part(title.center().x() - 15, title.top() - 40, 30, 36);
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
            green += c.green() > 140 && c.red() < 120 && c.blue() < 140;
        }
    return red > 30 ? QStringLiteral("red") : green > 30 ? QStringLiteral("green") : QString();
}

// The customer ends the session while its screen connection is being made:
// the advisor reads that the customer ended it, not that a connection failed,
// and the progress beside it shows what happened: the Mac found, invited and
// accepted, and the customer not joined.
TEST_F(ScreenSharing, ACustomerWhoEndsDuringTheConnectionIsSaidToHaveEndedIt) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    ASSERT_TRUE(suite.device().set(QStringLiteral("invite"), QStringLiteral("end-on-connect")));
    suite.host().start(Customer);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("ended"), Long)) << "the device did not end while connecting";
    const auto window = screen.waitForWindow(*application);
    ASSERT_TRUE(window);
    const QString ended = suite.text(QStringLiteral("LOC_TSEndedSSessionByCustomer")).section(u' ', 0, 3);
    QImage shown;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return AdvisorScreen::readText(picture).contains(ended); },
                                      &shown, 20s))
        << screen.keep(shown, QStringLiteral("not-ended")).toStdString() << ": " << AdvisorScreen::readText(shown).toStdString();
    screen.keep(shown, QStringLiteral("customer-ended"));
    const QString panel = AdvisorScreen::readText(shown).simplified();
    const auto says = [&](const char* key, qint64 count = -1) {
        QString text = suite.text(QString::fromLatin1(key));
        if (count >= 0)
            text.replace(QStringLiteral("%ld"), QString::number(count));
        return panel.contains(text.section(u' ', 0, 2));
    };
    EXPECT_TRUE(says("LOC_DeviceFound", 1)) << panel.toStdString();
    for (const char* untrue : {"LOC_NomacOSDeviceFound", "LOC_NoDeviceAssociated", "LOC_AllDeviceValidationFailed"})
        EXPECT_FALSE(says(untrue)) << untrue << " beside a device that accepted: " << panel.toStdString();
    EXPECT_FALSE(panel.contains(suite.text(QStringLiteral("LOC_UnreachableDevice")).section(u':', 0, 0))) << panel.toStdString();
    const QList<Word> words = AdvisorScreen::read(shown);
    const auto accepted = AdvisorScreen::find(words, QStringLiteral("Invitation and terms accepted"));
    const auto joined = AdvisorScreen::find(words, QStringLiteral("Customer joined"));
    ASSERT_TRUE(accepted && joined) << panel.toStdString();
    EXPECT_EQ(markerAbove(shown, *accepted), QStringLiteral("green")) << "the accepted step is not drawn as passed";
    EXPECT_EQ(markerAbove(shown, *joined), QStringLiteral("red")) << "the joined step is not drawn as failed";
}

// The web service is gone when the host's STOP comes: the session ends all
// the same, and the host is answered.
TEST_F(ScreenSharing, AStopWhileTheWebServiceIsDownEndsTheSessionAndIsAnswered) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const auto standIns = suite.processOf(QStringLiteral("stand-ins"));
    ASSERT_TRUE(standIns);
    ::kill(pid_t(*standIns), SIGKILL);
    ASSERT_TRUE(suite.run().waitFor(QStringLiteral("stand-ins has ended"))) << "the stand-ins live on";

    HostProcess& host = suite.host();
    const qsizetype from = host.messageCount();
    host.stop();
    const auto asked = screen.waitForOtherWindow(*application, {window->id}, suite.text(QStringLiteral("LOC_TSEndSessionTitle")));
    ASSERT_TRUE(asked) << "no question after the host's STOP";
    ASSERT_TRUE(screen.clickText(*asked, suite.text(QStringLiteral("LOC_TSEndSessionTitle"))));
    const auto answered = host.waitForMessage(isStopReply, from);
    ASSERT_TRUE(answered) << "the STOP is not answered";
    EXPECT_EQ(answered->value(QStringLiteral("RESPONSE_CODE")).toString(), u"0");
    EXPECT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED"), from));
    EXPECT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long)) << "the session goes on at the customer's";
}

// The same on a real Linux desktop served by x11vnc: no screen-sharing
// extension, a terminal that shows the card.
TEST_F(ScreenSharing, TheCardOnARealLinuxDesktopIsMaskedWhileItShows) {
    CustomerDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.problem().toStdString();
    // The server does not answer the request for the device's details: the
    // session goes on without them after this time-out of the configuration.
    ASSERT_TRUE(suite.start({QStringLiteral("--customer-screen"), desktop.address(), QStringLiteral("--customer-password-file"),
                             desktop.passwordFile(), QStringLiteral("--stand-ins"), QStringLiteral("config SYSTEM_INFO_REQUEST_TIMEOUT 5")}))
        << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    suite.host().start(Customer);
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SESSION_STATUS")));
    const auto window = screen.waitForWindow(*application);
    ASSERT_TRUE(window);
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, Desktop) > 0.2; }, &shown))
        << screen.keep(shown, QStringLiteral("no-desktop")).toStdString();
    screen.keep(shown, QStringLiteral("linux-desktop"));
    const QSize unmaskedSize = screen.refreshed(*window)->frame.size();
    const QImage unmasked = shown;

    desktop.show(QStringLiteral("Card number: ") + CardNumber);
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &shown))
        << screen.keep(shown, QStringLiteral("not-masked")).toStdString();
    const QString masked = screen.keep(shown, QStringLiteral("card-masked"));
    EXPECT_FALSE(holdsDigitsOf(kelvaneLines(shown), CardNumber)) << "the card can be read through the mask";
    // A person reads more than the reader does: the terminal's first lines,
    // where the card is, show nothing sharp under the mask (the window grows
    // by the mask's bar, which moves the screen down).
    const QRect desktopArea = boundsOfColour(unmasked, Desktop);
    ASSERT_GT(desktopArea.width(), unmasked.width() / 2) << "the customer's screen is not found before the card";
    const QRect firstLines(desktopArea.left(), desktopArea.top() + shown.height() - unmasked.height(), desktopArea.width(), 100);
    ASSERT_TRUE(shown.rect().contains(firstLines)) << rectangle(firstLines) << " lies outside the window's picture";
    EXPECT_LT(sharpestStep(shown, firstLines), 8) << "the card's line shows sharp through the mask: " << masked.toStdString();

    desktop.clear();
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return !showsAutomaticMask(picture) && shareOfColour(picture, Desktop) > 0.2;
    }, &shown)) << screen.keep(shown, QStringLiteral("still-masked")).toStdString();
    screen.keep(shown, QStringLiteral("card-gone"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return screen.refreshed(*window)->frame.size() == unmaskedSize; }, Long));
    suite.host().stop();
    EXPECT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
}

// The darkest ink in a part of the picture: the drawn text of a control
// that is off is lighter than that of one that is on.
int inkIn(const QImage& picture, const QRect& part) {
    int darkest = 255;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (image.rect().contains(x, y))
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Where the toolbar's labels of the controls that act on the customer's
// screen stand, and that of Products, which is always on, read while the
// session shows.
struct ToolbarLabels {
    QRect products;
    std::map<QString, QRect> acting;
    static ToolbarLabels readIn(const QImage& picture, const QRect& band) {
        ToolbarLabels labels;
        const QList<Word> words = AdvisorScreen::read(picture, band);
        labels.products = AdvisorScreen::find(words, QStringLiteral("Products")).value_or(QRect());
        for (const QString& label : {QStringLiteral("Pause"), QStringLiteral("Mask"), QStringLiteral("Annotate"), QStringLiteral("Pointer")})
            labels.acting[label] = AdvisorScreen::find(words, label).value_or(QRect());
        return labels;
    }
    // Each label's control on (true) or off (false) in the picture, beside Products.
    std::map<QString, bool> on(const QImage& picture) const {
        std::map<QString, bool> states;
        const int products = inkIn(picture, this->products);
        for (const auto& [label, box] : acting)
            states[label] = inkIn(picture, box) <= products + 50;
        return states;
    }
};

// A screen server of this machine that greets the run's check once and goes
// away, as a desktop's server does that is stopped after the run started.
class ScreenServerThatGoes {
public:
    ScreenServerThatGoes() {
        // Not inherited by the run's programs, which would keep it listening.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0)
                ::close(listener);
            return;
        }
        listener_ = listener;
        port_ = ntohs(address.sin_port);
        greeter_ = std::thread([this, listener] {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer >= 0) {
                static const char greeting[] = "RFB 003.008\n";
                (void)::send(peer, greeting, sizeof(greeting) - 1, MSG_NOSIGNAL);
                ::close(peer);
            }
            if (const int open = listener_.exchange(-1); open >= 0)
                ::close(open);
        });
    }
    ~ScreenServerThatGoes() {
        // Never greeted (the run did not come up): it goes all the same.
        if (const int open = listener_.exchange(-1); open >= 0) {
            ::shutdown(open, SHUT_RDWR);
            ::close(open);
        }
        waitUntilGone();
    }
    // Once it greeted and went: nothing listens at its port any more.
    void waitUntilGone() {
        if (greeter_.joinable())
            greeter_.join();
    }
    quint16 port() const { return port_; }

private:
    std::atomic<int> listener_{-1};
    quint16 port_ = 0;
    std::thread greeter_;
};

// The customer's screen named for the run answers nothing by the time the
// host starts (its server went away): the advisor reads that the customer's
// screen did not answer, not that the customer has no device or that a server
// was not found.
TEST_F(ScreenSharing, ACustomerScreenThatDoesNotAnswerIsSaidNotToHaveAnswered) {
    QTemporaryDir folder;
    QFile password(folder.filePath(QStringLiteral("rfb-password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly) && password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                && password.write("a-password\n") > 0);
    password.close();
    ScreenServerThatGoes server;
    ASSERT_NE(server.port(), 0);
    const quint16 port = server.port();
    ASSERT_TRUE(suite.start({QStringLiteral("--customer-screen"), QStringLiteral("127.0.0.1:%1").arg(port),
                             QStringLiteral("--customer-password-file"), password.fileName()}))
        << suite.problem().toStdString();
    server.waitUntilGone();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    suite.host().start(Customer);
    const auto window = screen.waitForWindow(*application);
    ASSERT_TRUE(window);
    QImage shown;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(suite.text(QStringLiteral("LOC_TSReConnect")));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-error")).toStdString();
    screen.keep(shown, QStringLiteral("screen-unanswered"));
    const QString panel = AdvisorScreen::readText(shown).replace(QChar(0x2019), u'\'').simplified();
    EXPECT_TRUE(panel.contains(QStringLiteral("did not answer"))) << panel.toStdString();
    EXPECT_FALSE(panel.contains(suite.text(QStringLiteral("LOC_NoDeviceAssociated")).section(u' ', 0, 3))) << panel.toStdString();
    EXPECT_FALSE(panel.contains(QStringLiteral("server not found"))) << panel.toStdString();
}

// The device drops while a card shows: within seconds the view says that the
// customer's screen is gone and offers to reconnect; the card shows at no
// moment in between, and the frame left behind is not shown as live. The
// toolbar's controls for the customer's screen go off with it.
TEST_F(ScreenSharing, ADroppedDeviceIsToldAtOnceAndItsLastFrameIsNeverShown) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const QImage live = screen.grab(*window);
    const ToolbarLabels labels = ToolbarLabels::readIn(live, toolbar(*window));
    ASSERT_FALSE(labels.products.isEmpty()) << "no Products in the toolbar";
    for (const auto& [label, box] : labels.acting)
        ASSERT_FALSE(box.isEmpty()) << "no " << label.toStdString() << " in the toolbar";
    for (const auto& [label, on] : labels.on(live))
        EXPECT_TRUE(on) << label.toStdString() << " is not on during the session";
    suite.device().command(QStringLiteral("load ") + fixture(QStringLiteral("checkout.png")));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &shown))
        << screen.keep(shown, "not-masked").toStdString();
    suite.device().command(QStringLiteral("disconnect"));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("client-gone"), Long));
    QElapsedTimer told;
    told.start();
    const QString reconnect = suite.text(QStringLiteral("LOC_TSReConnect"));
    const QList<QImage> looks = screen.watchUntil(*window, QRect(), [&](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(reconnect);
    }, &shown, 20s);
    ASSERT_TRUE(AdvisorScreen::readText(shown).contains(reconnect)) << screen.keep(shown, QStringLiteral("not-told")).toStdString();
    EXPECT_LT(told.elapsed(), 10000) << "the advisor is told of the drop within seconds";
    screen.keep(shown, QStringLiteral("dropped"));
    // Below the panel, where the customer's screen was, nothing of it is left.
    const QRect below(0, shown.height() / 3, shown.width() * 3 / 4, shown.height() / 2);
    const QColor background = shown.pixelColor(below.center());
    EXPECT_GT(shareOfColour(shown.copy(below), background), 0.95)
        << "the customer's last frame shows beside the panel: " << screen.keep(shown, QStringLiteral("frame-left")).toStdString();
    for (const QImage& look : looks)
        EXPECT_FALSE(holdsDigitsOf(kelvaneLines(look), CardNumber)) << screen.keep(look, QStringLiteral("card-shown")).toStdString();
    const auto allOff = [&](const QImage& picture) {
        for (const auto& [label, on] : labels.on(picture))
            if (on)
                return false;
        return true;
    };
    screen.waitForPicture(*window, allOff, &shown, 10s);
    screen.keep(shown, QStringLiteral("dropped-toolbar"));
    for (const auto& [label, on] : labels.on(shown))
        EXPECT_FALSE(on) << label.toStdString() << " stays on without the customer's screen";
}

} // namespace
