// A supervisor's live monitoring in the running suite: Tessera started with a
// launch link watches the advisor's screen (the simulated device stands for
// the advisor's Mac) until the web service says the advisor left work.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

namespace {

using namespace acceptance;

using LiveMonitoring = AcceptanceTest;

TEST_F(LiveMonitoring, ALaunchLinkOpensTheMonitoringAndTheAdvisorsLeavingWorkEndsIt) {
    // Tessera started by a launch link, as the supervisor's browser starts it.
    ASSERT_TRUE(suite.start({QStringLiteral("--launch-link"), QStringLiteral("tesseralm://live-monitoring-token-7")}))
        << suite.problem().toStdString();
    suite.device().command(DesktopFill);
    application = suite.waitForApplication();
    ASSERT_TRUE(application);

    // The web service validates the token and names the advisor: the
    // advisor's screen shows, in a window that names the advisor.
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1020")));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    const auto window = screen.waitForWindow(*application, QStringLiteral("Avery Advisor"));
    ASSERT_TRUE(window) << "the monitoring window names the advisor";
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }, &shown))
        << screen.keep(shown, QStringLiteral("no-screen")).toStdString();
    screen.keep(shown, QStringLiteral("monitoring"));

    // The advisor goes on a break: at the next state poll the monitoring ends.
    const qsizetype before = suite.standIns().lineCount();
    suite.standIns().write(QStringLiteral(
        R"(answer 1023 {"QuilletAuxState": {"responseBody": {"advisorStates": [{"stateType": "break"}]}}})"));
    ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken"), before));
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1023"), before, std::chrono::seconds(45))) << "the state is polled";
    EXPECT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long)) << "the monitoring ends on the advisor's Mac";
    // The window says why.
    const QString why = suite.text(QStringLiteral("LOC_LMProductiveAuxStateErrorMessage")).section(u' ', 0, 2);
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return AdvisorScreen::find(AdvisorScreen::read(picture), why).has_value(); },
                                      &shown))
        << why.toStdString();
    screen.keep(shown, QStringLiteral("monitoring-ended"));
}

} // namespace
