// Shared settings as the advisor goes through them in the running suite: the
// host asks for the customer's settings, the advisor verifies the customer,
// picks the Mac and connects, the customer's device shares its settings, and
// the result shows in the window.

#include "testing/BuildPaths.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

namespace {

using namespace acceptance;

// The colour of a chosen item in the application's style.
const QColor SelectionColour(48, 140, 198);

class SharedSettings : public AcceptanceTest {
protected:
    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(SHARED_SETTINGS_FIXTURES)) + QLatin1Char('/') + QLatin1String(name);
    }
    // Waits until the window reads the text; keeps the picture either way.
    bool shows(const XWindow& window, const QString& text, const QString& picture) {
        QImage shown;
        const bool found = screen.waitForPicture(window, [&](const QImage& image) {
            return AdvisorScreen::readText(image).contains(text);
        }, &shown);
        screen.keep(shown, picture);
        return found;
    }
};

TEST_F(SharedSettings, AHostsRequestGoesFromTheCustomerToTheSettingsOfTheirMac) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    // The newer protocol's START of shared settings (message 2000).
    suite.host().send({{"MESSAGE_ID", 2000}, {"TXN_GUID", "TXN-SST-1"}, {"INTERACTION_ID", "INT-SST-1"}, {"SS_ORIGIN", "QUILLET"},
                       {"CUSTOMER_CORVANA_ID", Customer}, {"CASEID", "1234567"}, {"COMMUNICATION_TYPE", "PHONE"},
                       {"SHARE_TYPE", "SST"}});
    const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(window) << "no shared-settings window";
    ASSERT_TRUE(shows(*window, QStringLiteral("corvana.example"), QStringLiteral("launch"))) << "the host's customer is in the field";

    // The advisor verifies the customer: Return in the field.
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, Customer));
    screen.key(QStringLiteral("End"));
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(*window, QStringLiteral("Back"), QStringLiteral("system-choice"))) << "the operating-system choice";

    // The customer's Mac, then Connect.
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Mac")));
    // (The chosen card, on the right, takes the selection's colour.)
    QImage chosen;
    const bool macChosen = screen.waitForPicture(*window, [](const QImage& picture) {
        const QImage right = picture.copy(picture.width() / 2, 0, picture.width() / 2, picture.height());
        return shareOfColour(right, SelectionColour) > 0.05;
    }, &chosen);
    screen.keep(chosen, QStringLiteral("mac-chosen"));
    ASSERT_TRUE(macChosen) << "the Mac is not chosen";
    ASSERT_TRUE(clickConnectBesideBack(*window));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("invited shared-settings"), Long)) << "the device was not invited";
    shows(*window, QStringLiteral("Customer"), QStringLiteral("progress"));

    // The customer accepts and shares the settings.
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        suite.device().command(QStringLiteral("message ") + QLatin1String(state));
    suite.device().command(QStringLiteral("settings ") + fixture("settings-macos.json"));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("settings-sent")));
    ASSERT_TRUE(shows(*window, suite.text(QStringLiteral("LOC_SharedSettingsMacOS")), QStringLiteral("result"))) << "the result screen";

    // The host stops the interaction (message 2003): the host hears the end.
    const qsizetype before = suite.host().messageCount();
    suite.host().send({{"MESSAGE_ID", 2003}, {"TXN_GUID", "TXN-SST-2"}, {"INTERACTION_ID", "INT-SST-1"}});
    EXPECT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED"), before)) << "the host heard no end";
}

} // namespace
