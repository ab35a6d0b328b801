// The whole suite on an X server without a screen: the stand-ins, the
// simulated customer device, the real agent and the real application, which
// the agent starts for an independent host application in Python
// (testing/host_peer.py). The host's START opens an advisor window that shows
// the customer's desktop, captured from the X server; the host's STOP ends
// the session, and the host's leaving ends the application.

#include "platform/gui/X11WindowCapture.h"
#include "testing/BuildPaths.h"
#include "testing/SuiteProcesses.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testing_support::applicationProcess;
using testing_support::besideProgram;
using testing_support::shareOfColour;
using testing_support::waitUntil;

// Starting the application, signing in and connecting take a while on a loaded machine.
constexpr std::chrono::milliseconds Long = 90s;
const QString Customer = QStringLiteral("customer@corvana.example");

TEST(SuiteEndToEnd, AHostsStartShowsTheCustomersDesktopAndItsStopEndsTheSession) {
    testing_support::TemporaryHome home;
    testing_support::SuiteRun suite;
    ASSERT_TRUE(suite.start({home.path(), besideProgram(QStringLiteral(TESSERA_TESTING_DIR)),
                             besideProgram(QStringLiteral(TESSERA_BUILD_ROOT)), besideProgram(QStringLiteral(TESSERA_STANDINS)), {}},
                            {QStringLiteral("--account"), Customer, QStringLiteral("--run"), QStringLiteral("fill #2a6f97")}))
        << suite.problem.toStdString();
    auto& standIns = suite.standIns;
    auto& device = suite.device;
    auto& agent = suite.agent;
    auto& host = suite.host;
    const QString application = suite.application;
    const auto signedIn = host.waitFor(QStringLiteral("\"MESSAGE_ID\": \"2001\""));
    ASSERT_TRUE(signedIn) << host.transcript().toStdString() << agent.transcript().toStdString();
    EXPECT_TRUE(signedIn->contains(QStringLiteral("\"RESPONSE_CODE\": \"0\""))) << signedIn->toStdString();
    const auto started = applicationProcess(application);
    ASSERT_TRUE(started) << "the agent started the installed application";

    host.write(QStringLiteral("start ") + Customer);
    const auto status = host.waitFor(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status) << host.transcript().toStdString() << standIns.transcript().toStdString();
    EXPECT_TRUE(status->contains(Customer)) << status->toStdString();
    ASSERT_TRUE(device.waitFor(QStringLiteral("connected")));

    // The advisor window shows the customer's desktop, and follows it.
    const auto capture = platform::X11WindowCapture::connect();
    ASSERT_TRUE(capture);
    QImage shown;
    const auto showsColour = [&](const QColor& colour) {
        return waitUntil(
            [&] {
                const auto content = capture->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
                if (!content)
                    return false;
                for (const platform::ShareableWindow& window : content->windows) {
                    if (!window.owningApplication || window.owningApplication->processIdentifier != *started)
                        continue;
                    const QImage picture = capture->captureWindow(window.windowID);
                    if (shareOfColour(picture, colour) > 0.2) {
                        shown = picture;
                        return true;
                    }
                }
                return false;
            },
            Long);
    };
    ASSERT_TRUE(showsColour(QColor(0x2a, 0x6f, 0x97))) << "the customer's desktop in the advisor window";
    const QString kept = QDir(besideProgram(QStringLiteral("."))).filePath(QStringLiteral("suite-advisor-window.png"));
    EXPECT_TRUE(shown.save(kept)) << kept.toStdString();
    device.command(QStringLiteral("fill #ffcc00"));
    EXPECT_TRUE(showsColour(QColor(0xff, 0xcc, 0x00))) << "the customer's new screen";

    // The host's STOP ends the session on the device; the host's leaving ends the application.
    host.write(QStringLiteral("stop"));
    EXPECT_TRUE(device.waitFor(QStringLiteral("invitation-ended"), Long)) << device.lines().join(u'\n').toStdString();
    host.write(QStringLiteral("quit"));
    EXPECT_TRUE(waitUntil([&] { return !applicationProcess(application); }, Long)) << "the application quits with its host";
}

} // namespace
