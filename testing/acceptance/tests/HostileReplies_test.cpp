// The stand-ins made hostile (scripts/run --stand-ins "reply ..." or
// "hostile ..."): replies that lie about their kinds, stall a byte a second
// or overflow every limit. Each is a clear error for the advisor and the host
// in the time a user waits, a retry at its own pace, and nothing lost.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QDir>

namespace {

using namespace acceptance;

class HostileReplies : public AcceptanceTest {
protected:
    // A window of Tessera that reads the text, once one does; kept either way.
    std::optional<XWindow> windowReading(const QString& text, const QString& picture) {
        std::optional<XWindow> found;
        QImage shown;
        testing_support::waitUntil([&] {
            for (const XWindow& each : screen.windows(*application)) {
                const QImage look = screen.grab(each);
                if (AdvisorScreen::readText(look).contains(text, Qt::CaseInsensitive)) {
                    found = each;
                    shown = look;
                    return true;
                }
                shown = look;
            }
            return false;
        }, Long);
        screen.keep(shown, picture);
        return found;
    }

    // Whether a log line of the run holds the text, once one does.
    bool logged(const QString& text) {
        return testing_support::waitUntil([&] { return !suite.logLinesWith(text).isEmpty(); }, Long);
    }

    // The authentication reply the host heard, from the application or the agent.
    QString hostsAuthenticationCode() {
        const auto reply = suite.host().waitForAuthentication();
        return reply ? reply->value(QStringLiteral("RESPONSE_CODE")).toString() : QStringLiteral("(none)");
    }
};

// A sign-in reply whose code is "zero": no success. Tessera ends with its
// launch error, as at any sign-in that does not reach the service, and
// nothing logs a success; the host hears no "0" but the agent's 9.
TEST_F(HostileReplies, ASignInReplyWhoseCodeIsNoNumberIsAFailedSignIn) {
    EXPECT_FALSE(suite.start({QStringLiteral("--stand-ins"),
                              QStringLiteral(R"(reply 500 {"api":500,"responseCode":"zero","responseMessage":"Success",)"
                                             R"("returnParams":{"tesseraId":"4242"}})")}));
    EXPECT_EQ(hostsAuthenticationCode(), QStringLiteral("9"));
    EXPECT_TRUE(logged(QStringLiteral("the reply's responseCode is not a number")));
    EXPECT_TRUE(logged(QStringLiteral("Application launch error")));
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("Authenticate API Success")).isEmpty());
}

// A sign-in reply of code 0 without the advisor's session in it: no
// success either. Nothing logs one, and the host hears the agent's 9, not
// a "0" with an empty advisor.
TEST_F(HostileReplies, ASignInReplyWithoutTheAdvisorsIdIsAFailedSignIn) {
    EXPECT_FALSE(suite.start({QStringLiteral("--stand-ins"),
                              QStringLiteral(R"(reply 500 {"api":500,"responseCode":0,"responseMessage":"Success","returnParams":{}})")}));
    EXPECT_EQ(hostsAuthenticationCode(), QStringLiteral("9"));
    EXPECT_TRUE(logged(QStringLiteral("the reply of operation 500 has no usable returnParams.tesseraId")));
    EXPECT_TRUE(logged(QStringLiteral("Application launch error")));
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("Authenticate API Success")).isEmpty());
}

// A sign-in reply that comes a byte a second: the call ends at its deadline
// (20 s) with Tessera's launch error; the host hears the agent's 9.
TEST_F(HostileReplies, ASignInReplyThatStallsFailsAtItsDeadline) {
    EXPECT_FALSE(suite.start({QStringLiteral("--stand-ins"), QStringLiteral("hostile 500 stall")}));
    EXPECT_EQ(hostsAuthenticationCode(), QStringLiteral("9"));
    EXPECT_TRUE(logged(QStringLiteral("operation 500 had no reply within 20 s")));
    EXPECT_TRUE(logged(QStringLiteral("Application launch error")));
}

// The configuration's reply stalls: its fetch ends at the deadline, nothing
// is taken as loaded, and the next need of it loads it again: the host's
// session opens once the service answers again.
TEST_F(HostileReplies, AConfigurationThatStallsIsFetchedAgainAtItsNextNeed) {
    ASSERT_TRUE(suite.start({QStringLiteral("--stand-ins"), QStringLiteral("hostile 1052 stall")})) << suite.problem().toStdString();
    ASSERT_TRUE(logged(QStringLiteral("operation 1052 had no reply within 20 s")));
    const qsizetype before = suite.standIns().lineCount();
    suite.standIns().write(QStringLiteral("hostile 1052 off"));
    ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken: hostile 1052"), before));
    suite.device().command(DesktopFill);
    suite.host().start(Customer);
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1052"), before)) << "the configuration is fetched again";
    EXPECT_TRUE(suite.host().waitForEvent(QStringLiteral("SESSION_STATUS"))) << "the session opens";
}

// The server events' long poll answers 40 MB: each such answer is an error,
// and the next poll waits for the retry's 60 s (not one poll after another).
TEST_F(HostileReplies, ALongPollThatOverflowsWaitsForItsRetry) {
    ASSERT_TRUE(suite.start({QStringLiteral("--stand-ins"), QStringLiteral("hostile poll overflow")})) << suite.problem().toStdString();
    const auto polls = [&] { return suite.logLinesWith(QStringLiteral("[LongPolling][Connection Request]")).size(); };
    ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.logLinesWith(QStringLiteral("[LongPolling][Error]")).isEmpty(); }, Long))
        << "no poll ended in an error";
    const qsizetype beforeRetry = polls();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.logLinesWith(QStringLiteral("conxnRetryAfterTimeout")).isEmpty(); },
                                           Long + 30s))
        << "no retry";
    EXPECT_EQ(beforeRetry, 1) << "polled again before the retry";
    // The answers as they are again: the retries poll as before.
    suite.standIns().write(QStringLiteral("hostile poll off"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return suite.logLinesWith(QStringLiteral("response didReceiveData")).size() > 0; },
                                           Long + 30s))
        << "the polls deliver again";
}

// A shared-settings sign-in whose code is "zero": the share flow's error, no session.
TEST_F(HostileReplies, ASharedSettingsSignInWhoseCodeIsNoNumberShowsItsError) {
    const auto window = startSharedSettings(
        {QStringLiteral("--stand-ins"), QStringLiteral(R"(reply 5001 {"responseCode":"zero","responseMessage":"Success","returnParams":{}})")});
    ASSERT_TRUE(window);
    EXPECT_TRUE(logged(QStringLiteral("the reply's responseCode is not a number")));
    const QString told = suite.text(QStringLiteral("LOC_SharedSettingsUnknownError")).section(u' ', 0, 0);
    EXPECT_TRUE(windowReading(told, QStringLiteral("shared-settings-refused"))) << "the advisor is told";
    // Told in a sheet that reads, clear of the window's controls.
    const auto sheet = screen.waitForOtherWindow(*application, {window->id}, told);
    ASSERT_TRUE(sheet) << "no sheet tells it";
    const QStringList faults = sheetLayoutFaults(*window, *sheet, QStringLiteral("OK"), QStringLiteral("sheet-over-the-window"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The storage answers 40 MB: the upload fails, the upload service tries again
// at its next scan, and once the storage answers as it should the screenshot
// is stored and its copy erased: nothing lost.
TEST_F(HostileReplies, AStorageThatOverflowsLosesNoScreenshot) {
    const auto window = startSession({QStringLiteral("--stand-ins"), QStringLiteral("hostile storage overflow")});
    ASSERT_TRUE(window);
    const QString metadata = suite.home() + QStringLiteral("/home/Library/Application Support/Tessera/Metadata");
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_TSSScreenShotLabelTitle")), toolbar(*window)));
    const auto dialog = screen.waitForWindow(*application, QStringLiteral("Save"));
    ASSERT_TRUE(dialog) << "the save dialog opens";
    screen.click(*dialog, QPoint(dialog->frame.width() / 2, 10));
    screen.key(QStringLiteral("Return"));
    const auto copies = [&] { return QDir(metadata).entryList({QStringLiteral("SCREENSHOT_4242_*.png")}, QDir::Files); };
    ASSERT_TRUE(testing_support::waitUntil([&] { return !copies().isEmpty(); }, Long)) << "the upload copy is written";
    // Two tries of the upload service answered with 40 MB each.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return suite.standIns().lines().filter(QStringLiteral("storage: ")).size() >= 2;
    }, Long));
    EXPECT_FALSE(copies().isEmpty()) << "the copy stays while the storage fails";
    suite.standIns().write(QStringLiteral("hostile storage off"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return copies().isEmpty(); }, Long)) << "stored and erased once the storage answers";
}

} // namespace
