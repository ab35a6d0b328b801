// A host's remote-diagnostics request in the running suite: the host asks
// for a suite of tests on the customer's device (message 4000), the window
// follows the back end's session through its stages, and Show Diagnostics
// sends the result to the host (4004); a suite the back end does not support
// shows the not-eligible screen.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <gtest/gtest.h>

namespace {

using namespace acceptance;

class RemoteDiagnostics : public AcceptanceTest {
protected:
    // Starts the suite; without the advisor's access to remote diagnostics when asked.
    void startWithAccess(bool access) {
        const QStringList options = access ? QStringList()
                                           : QStringList{QStringLiteral("--stand-ins"),
                                                         QStringLiteral(R"(profile nativeBridgeProfile {"diagnosticsAccess":false})")};
        ASSERT_TRUE(suite.start(options)) << suite.problem().toStdString();
        application = suite.applicationProcess();
        ASSERT_TRUE(application);
        ASSERT_TRUE(suite.host().waitForAuthentication()) << suite.transcript().toStdString();
    }
    // The host's request (its "diagnose" command: the suite's tests on the
    // customer's iPhone, session Q-77), acknowledged with response code 0.
    void hostAsks(const QString& tabId, const QString& suiteId) {
        const qsizetype from = suite.host().messageCount();
        suite.host().command(QStringLiteral("diagnose %1 %2").arg(tabId, suiteId));
        const auto ack = suite.host().waitForMessage([&](const QVariantMap& m) {
            return m.value(QStringLiteral("MESSAGE_ID")).toString() == u"4000" && m.value(QStringLiteral("TAB_ID")).toString() == tabId;
        }, from);
        ASSERT_TRUE(ack) << suite.transcript().toStdString();
        EXPECT_EQ(ack->value(QStringLiteral("RESPONSE_CODE")).toString(), QStringLiteral("0"));
        EXPECT_EQ(ack->value(QStringLiteral("DIAGNOSTICS_SESSION_ID")).toString(), QStringLiteral("Q-77"));
    }
    std::optional<XWindow> windowReading(const QString& text, const char* picture, const QList<quint32>& known = {}) {
        const auto window = screen.waitForOtherWindow(*application, known, text);
        if (window) {
            QImage shown;
            screen.waitForPicture(*window, [&](const QImage& p) { return AdvisorScreen::readText(p).contains(text); }, &shown);
            screen.keep(shown, QString::fromLatin1(picture));
        }
        return window;
    }
};

TEST_F(RemoteDiagnostics, TheHostsRequestRunsOnTheCustomersDeviceAndItsResultGoesBackToTheHost) {
    ASSERT_NO_FATAL_FAILURE(startWithAccess(true));
    ASSERT_NO_FATAL_FAILURE(hostAsks(QStringLiteral("7"), QStringLiteral("12")));

    // The back end's session: invited, accepted, started, passed.
    const auto window = windowReading(QStringLiteral("Show Diagnostics"), "completed");
    ASSERT_TRUE(window) << "the window reaches the end of the run: " << suite.transcript().toStdString();
    const qsizetype from = suite.host().messageCount();
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Show Diagnostics")));
    const auto result = suite.host().waitForMessage(
        [](const QVariantMap& m) { return m.value(QStringLiteral("MESSAGE_ID")).toString() == u"4004"; }, from);
    ASSERT_TRUE(result) << "the result reaches the host";
    EXPECT_EQ(result->value(QStringLiteral("TAB_ID")).toString(), QStringLiteral("7"));
    EXPECT_EQ(result->value(QStringLiteral("SUITE_ID")).toString(), QStringLiteral("12"));
    EXPECT_EQ(result->value(QStringLiteral("MASKED_SERIAL_NO")).toString(), QStringLiteral("********HG7F"));
    EXPECT_EQ(result->value(QStringLiteral("DIAGNOSTICS_SESSION_ID")).toString(), QStringLiteral("Q-77"));
    EXPECT_EQ(result->value(QStringLiteral("RESPONSE_CODE")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "the window closes";

    // A suite the back end does not support.
    ASSERT_NO_FATAL_FAILURE(hostAsks(QStringLiteral("8"), QStringLiteral("99")));
    const auto notEligible = windowReading(QStringLiteral("Battery"), "not-eligible");
    ASSERT_TRUE(notEligible) << "the not-eligible screen names the suite";
}

// An advisor whose sign-in grants no access fetches no configuration: the
// request is acknowledged and waits for one, and no window opens for it.
TEST_F(RemoteDiagnostics, WithoutAccessTheRequestWaitsForAConfigurationThatNeverComes) {
    ASSERT_NO_FATAL_FAILURE(startWithAccess(false));
    ASSERT_NO_FATAL_FAILURE(hostAsks(QStringLiteral("9"), QStringLiteral("12")));
    const QString queued = QStringLiteral("NativeBridge config not ready, request: 9 will be queued.");
    EXPECT_TRUE(testing_support::waitUntil([&] { return !suite.logLinesWith(queued).isEmpty(); }, Long))
        << suite.transcript().toStdString();
    EXPECT_FALSE(suite.transcript().contains(QStringLiteral("diagnostics: configuration")))
        << "a sign-in without access asks for no configuration";
}

} // namespace
