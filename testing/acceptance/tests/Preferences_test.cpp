// The advisor's preferences, as the advisor changes them in the running suite:
// the web service keeps them, and the next sign-in brings them back.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

namespace {

using namespace acceptance;

class Preferences : public AcceptanceTest {
protected:
    // Opens the preferences from the Edit menu of the advisor window.
    std::optional<XWindow> openPreferences(const XWindow& window) {
        // A click that comes while the window is still being laid out opens
        // nothing: a person clicks again.
        // Edit holds Preferences alone, chosen from the keyboard.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!chooseFirstOfMenu(window, QStringLiteral("Edit")))
                continue;
            if (const auto preferences = screen.waitForWindow(*application, QStringLiteral("Preferences"), std::chrono::seconds(10)))
                return preferences;
            screen.key(QStringLiteral("Escape"));
        }
        return std::nullopt;
    }

    // Whether the window shows the pointer direction.
    bool showsDirection(const XWindow& preferences, const QString& direction) {
        QImage shown;
        const bool shows = screen.waitForPicture(
            preferences, [&](const QImage& picture) { return AdvisorScreen::find(AdvisorScreen::read(picture), direction).has_value(); },
            &shown, std::chrono::seconds(20));
        screen.keep(shown, QStringLiteral("preferences-") + direction.toLower());
        return shows;
    }
};

TEST_F(Preferences, AChangedPreferenceReachesTheWebServiceAndComesBackAtTheNextSignIn) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    auto preferences = openPreferences(*window);
    ASSERT_TRUE(preferences) << "the preferences window opens";
    ASSERT_TRUE(showsDirection(*preferences, QStringLiteral("Right"))) << "the direction of the sign-in's preferences";

    // The advisor picks another direction and closes the window with Escape.
    ASSERT_TRUE(screen.clickText(*preferences, QStringLiteral("Right")));
    const auto list = screen.waitForOtherWindow(*application, {window->id, preferences->id}, QStringLiteral("Left"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(screen.clickText(*list, QStringLiteral("Left")));
    ASSERT_TRUE(showsDirection(*preferences, QStringLiteral("Left")));
    const qsizetype before = suite.standIns().lineCount();
    screen.click(*preferences, QPoint(preferences->frame.width() / 2, 8));
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*preferences); }, Long)) << "Escape closes the window";
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1053"), before)) << "the change reaches the web service";

    // The next sign-in: a new host, a new Tessera, which takes the
    // preferences from the web service's reply.
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd());
    HostProcess next(QStringLiteral("next host"));
    ASSERT_TRUE(next.start(Suite::testingFolder(), suite.home(), suite.environment()));
    ASSERT_TRUE(next.waitForAuthentication());
    application = suite.waitForApplication();
    ASSERT_TRUE(application);
    next.start(Customer);
    ASSERT_TRUE(next.waitForEvent(QStringLiteral("SESSION_STATUS")));
    const auto again = screen.waitForWindow(*application, MaskedCustomer);
    ASSERT_TRUE(again);
    ASSERT_TRUE(screen.waitForPicture(*again, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }));
    preferences = openPreferences(*again);
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(showsDirection(*preferences, QStringLiteral("Left")));
}

} // namespace
