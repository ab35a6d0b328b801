// The request window as the advisor uses it when Tessera is started from
// the desktop: an identifier that is not valid is refused with a message
// beside the field, the advisor goes on typing, the customer is verified,
// the Mac is chosen, and Connect opens the session with the device's desktop.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

namespace {

using namespace acceptance;

class RequestWindow : public AcceptanceTest {};

TEST_F(RequestWindow, AnAdvisorStartsTessera_VerifiesTheCustomerAndConnectsToTheirMac) {
    Suite::Options options;
    options.host = false;
    options.device << QStringLiteral("--run") << DesktopFill;
    ASSERT_TRUE(suite.start(options)) << suite.problem().toStdString();
    ASSERT_TRUE(suite.startApplication());
    application = suite.waitForApplication();
    ASSERT_TRUE(application);
    const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(window) << "no request window";
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-field")).toStdString();
    screen.keep(shown, QStringLiteral("sign-in"));

    // An account that nobody has: the message comes beside the field, and
    // what the advisor types next still goes into the field.
    screen.focus(*window);
    ASSERT_TRUE(screen.clickFirstText(*window, {QStringLiteral("Corvana ID or phone"), QStringLiteral("phone")}));
    screen.type(QStringLiteral("nobody@corvana.example"));
    screen.key(QStringLiteral("Return"));
    const auto message = screen.waitForOtherWindow(*application, {window->id});
    EXPECT_TRUE(message) << "no message beside the field";
    if (message)
        screen.keep(screen.grab(*message), QStringLiteral("invalid-message"));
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
    std::optional<XWindow> advisor;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        for (const XWindow& each : screen.windows(*application)) {
            const QImage picture = screen.grab(each);
            if (shareOfColour(picture, DesktopColour) > 0.2) {
                advisor = each;
                shown = picture;
                return true;
            }
        }
        return false;
    }, Long)) << "no window shows the customer's desktop";
    screen.keep(shown, QStringLiteral("customer-desktop"));
}

} // namespace
