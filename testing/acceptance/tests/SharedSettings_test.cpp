// Shared settings as the advisor goes through them in the running suite: the
// host asks for the customer's settings, the advisor verifies the customer,
// picks the Mac and connects, the customer's device shares its settings, and
// the result shows in the window. From the menu: the system choice takes the
// customer's only device, the Mac; the customer declines, then accepts and
// ends the session, then lets an invitation go unanswered until it times out,
// and lets one go until the service ends it; each shows its screen, with its
// recovery in one place beside End Session, and each recovery invites again.

#include "testing/BuildPaths.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/Contrast.h"
#include "testing/acceptance/ScreenReader.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

using namespace acceptance;

// The colour of a chosen item in the application's style: the light
// palette's selection, darkened so that white reads on it.
const QColor SelectionColour(0x26, 0x70, 0x9e);

class SharedSettings : public AcceptanceTest {
protected:
    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(SHARED_SETTINGS_FIXTURES)) + QLatin1Char('/') + QLatin1String(name);
    }
    // Waits until the window reads the text; keeps the picture either way.
    bool shows(const XWindow& window, const QString& text, const QString& picture) {
        QImage shown;
        const bool found = screen.waitForPicture(window, [&](const QImage& image) {
            // Text recognition reads an "x" beside a capital as a capital now and then.
            return AdvisorScreen::readText(image).contains(text, Qt::CaseInsensitive);
        }, &shown);
        screen.keep(shown, picture);
        return found;
    }

    // Whether the system choice shows the Mac chosen: its card, at the
    // right end, takes the selection's colour, and the iPhone's card, in the
    // middle, does not. The picture is kept.
    bool showsTheMacChosen(const XWindow& window) {
        QImage chosen;
        const bool macChosen = screen.waitForPicture(window, [](const QImage& picture) {
            const int width = picture.width();
            const QImage mac = picture.copy(width * 7 / 10, 0, width * 3 / 10, picture.height());
            const QImage phone = picture.copy(width * 3 / 10, 0, width * 3 / 10, picture.height());
            return shareOfColour(mac, SelectionColour) > 0.05 && shareOfColour(phone, SelectionColour) < 0.01;
        }, &chosen);
        screen.keep(chosen, QStringLiteral("mac-chosen"));
        return macChosen;
    }
    // Connect on the system choice; true once the device is invited.
    bool connect(const XWindow& window) {
        return clickConnectBesideBack(window) && suite.device().waitFor(QStringLiteral("invited shared-settings"), Long);
    }
    // The customer's Mac, then Connect, on the system choice.
    bool chooseTheMacAndConnect(const XWindow& window) {
        if (!screen.clickText(window, QStringLiteral("Mac")))
            return false;
        const bool macChosen = showsTheMacChosen(window);
        EXPECT_TRUE(macChosen) << "the Mac is not chosen";
        return macChosen && connect(window);
    }
    // Whether the error screen's recovery stands left of End Session, as
    // on every error screen.
    bool recoveryBesideEndSession(const XWindow& window, const QString& recovery) {
        const QList<Word> words = AdvisorScreen::read(screen.grab(window));
        const auto recover = AdvisorScreen::find(words, recovery);
        const auto end = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_EndSession")));
        return recover && end && recover->right() < end->left() && std::abs(recover->center().y() - end->center().y()) < 10;
    }

    // Clicks the error screen's button and waits for the device's next invitation.
    bool recoverWith(const XWindow& window, const QString& button) {
        return screen.clickText(window, button) && suite.device().waitFor(QStringLiteral("invited shared-settings"), Long);
    }
};

TEST_F(SharedSettings, AScreenReaderHearsTheWindowsTwoPanesAsGroupsNamedCustomerAndRequest) {
    const auto request = startStandalone({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(request);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    // The role the screen reader reads out for the pane of that name in the
    // window of that title ("panel" is a group on the accessibility bus).
    const auto heardRole = [&](const QString& window, const QString& pane) {
        QString role = QStringLiteral("nothing");
        testing_support::waitUntil([&] {
            const std::optional<HeardElement> tree = reader.tree(*application);
            const QList<HeardElement> windows = tree ? ScreenReader::named(*tree, window) : QList<HeardElement>();
            const QList<HeardElement> panes = windows.isEmpty() ? QList<HeardElement>() : ScreenReader::named(windows.first(), pane);
            if (!panes.isEmpty())
                role = panes.first().role;
            return !panes.isEmpty();
        }, Long);
        return role.toStdString();
    };
    const QString requestTitle = suite.text(QStringLiteral("LOC_ScreenSharingRequest"));
    EXPECT_EQ(heardRole(requestTitle, suite.text(QStringLiteral("LOC_CustomerDetailsGroup"))), "panel");
    EXPECT_EQ(heardRole(requestTitle, suite.text(QStringLiteral("LOC_RequestDetailsGroup"))), "panel");

    ASSERT_TRUE(chooseFromTheFileMenu(*request, QStringLiteral("Shared"))) << "File > New Shared Settings Window";
    const QString title = suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle"));
    const auto window = screen.waitForWindow(*application, title);
    ASSERT_TRUE(window) << "no shared-settings window";
    ASSERT_TRUE(shows(*window, QStringLiteral("verify"), QStringLiteral("launch")));
    EXPECT_EQ(heardRole(title, suite.text(QStringLiteral("LOC_CustomerGroup"))), "panel");
    EXPECT_EQ(heardRole(title, suite.text(QStringLiteral("LOC_RequestGroup"))), "panel");
}

TEST_F(SharedSettings, AHostsRequestGoesFromTheCustomerToTheSettingsOfTheirMac) {
    // The newer protocol's START of shared settings (message 2000).
    const auto window = startSharedSettings();
    ASSERT_TRUE(window);
    ASSERT_TRUE(shows(*window, QStringLiteral("corvana.example"), QStringLiteral("launch"))) << "the host's customer is in the field";

    // The advisor verifies the customer: Return in the field.
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, Customer));
    screen.key(QStringLiteral("End"));
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(*window, QStringLiteral("Back"), QStringLiteral("system-choice"))) << "the operating-system choice";

    ASSERT_TRUE(chooseTheMacAndConnect(*window));
    shows(*window, QStringLiteral("Customer"), QStringLiteral("progress"));

    // The customer accepts and shares the settings.
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        suite.device().command(QStringLiteral("message ") + QLatin1String(state));
    suite.device().command(QStringLiteral("settings ") + fixture("settings-macos.json"));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("settings-sent")));
    ASSERT_TRUE(shows(*window, suite.text(QStringLiteral("LOC_SharedSettingsMacOS")), QStringLiteral("result"))) << "the result screen";

    // The host stops the interaction (message 2003): the host hears the end.
    const qsizetype before = suite.host().messageCount();
    suite.host().command(QStringLiteral("end-interaction"));
    EXPECT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED"), before)) << "the host heard no end";
}

TEST_F(SharedSettings, FromTheMenuTheOnlyDeviceIsTheChoice_EachEndShowsWithItsRecoveryInOnePlaceAndEachRecoveryInvitesAgain) {
    // The session's time-out shortened, so that the unanswered invitation
    // ends soon. The device's messages wait while it serves a viewer its first
    // frame: a small screen, which shared settings never look at, keeps that short.
    const auto request = startStandalone({QStringLiteral("--stand-ins"), QStringLiteral("config SS_SESSION_TIMEOUT 8"),
                                          QStringLiteral("--customer-size"), QStringLiteral("320x200")});
    ASSERT_TRUE(request);
    const auto menu = chooseFromTheFileMenu(*request, QStringLiteral("Shared"));
    ASSERT_TRUE(menu) << "File > New Shared Settings Window";
    const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(window) << "no shared-settings window";
    ASSERT_TRUE(shows(*window, QStringLiteral("verify"), QStringLiteral("launch")));
    EXPECT_FALSE(AdvisorScreen::readText(screen.grab(*window)).contains(suite.text(QStringLiteral("LOC_SelfsureVerifiedLabelText"))))
        << "a customer not yet entered shows as verified";
    screen.focus(*window);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(*window, QStringLiteral("Back"), QStringLiteral("system-choice"))) << "the typed customer was not verified";

    // The customer has a Mac and no iPhone: the Mac is the choice, and
    // Connect takes it. The customer declines: the error screen says so,
    // with Try Again.
    const bool preselected = showsTheMacChosen(*window);
    EXPECT_TRUE(preselected) << "the choice is not the customer's one device";
    if (!preselected) {
        ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Mac")));
    }
    ASSERT_TRUE(suite.device().set(QStringLiteral("invite"), QStringLiteral("decline")));
    ASSERT_TRUE(connect(*window));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("declined")));
    const QString tryAgain = suite.text(QStringLiteral("LOC_TSTryAgain"));
    ASSERT_TRUE(shows(*window, tryAgain, QStringLiteral("declined"))) << "no error screen after the decline";
    // It names the customer masked, as the rest of the window does.
    const QString declined = suite.text(QStringLiteral("LOC_RemoteDeniedRequest")).replace(QStringLiteral("%@"), MaskedCustomer).section(u' ', 0, 3);
    const QString declineShown = AdvisorScreen::readText(screen.grab(*window));
    EXPECT_TRUE(declineShown.contains(declined, Qt::CaseInsensitive)) << "the decline does not say who declined, masked: "
                                                                     << declineShown.toStdString();
    EXPECT_FALSE(declineShown.contains(Customer)) << "the customer's identifier in clear";
    EXPECT_TRUE(recoveryBesideEndSession(*window, tryAgain));

    // The customer accepts the next one, then ends the session. (The
    // time-out runs until the settings arrive: this comes well within it.)
    ASSERT_TRUE(suite.device().set(QStringLiteral("invite"), QStringLiteral("accept")));
    ASSERT_TRUE(recoverWith(*window, tryAgain)) << "Try Again invited nobody";
    // Ended once the session is there: an end in the middle of the screen
    // connection's handshake is a failed connection.
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the accepted invitation never connected";
    for (const char* state : {"InviteDisplayed", "InviteAccepted", "TCAccepted"})
        suite.device().command(QStringLiteral("message ") + QLatin1String(state));
    suite.device().command(QStringLiteral("end"));
    ASSERT_TRUE(shows(*window, suite.text(QStringLiteral("LOC_TSEndedSSessionByCustomer")).section(u' ', 0, 3), QStringLiteral("customer-ended")))
        << "the customer's end did not show";
    const QString reconnect = suite.text(QStringLiteral("LOC_TSReConnect"));
    EXPECT_TRUE(recoveryBesideEndSession(*window, reconnect)) << "Reconnect took End Session's place";

    // Reconnect; nobody answers this invitation: it times out.
    ASSERT_TRUE(suite.device().set(QStringLiteral("invite"), QStringLiteral("none")));
    ASSERT_TRUE(recoverWith(*window, reconnect)) << "Reconnect invited nobody";
    ASSERT_TRUE(shows(*window, suite.text(QStringLiteral("LOC_SharedSettingsInvitationTimedOut")).section(u' ', 0, 3), QStringLiteral("timed-out")))
        << "the unanswered invitation did not time out, or its end is not told by its name";
    EXPECT_TRUE(recoveryBesideEndSession(*window, reconnect));

    // Reconnect; the service ends the next invitation as unanswered: the
    // screen names the customer who did not answer.
    ASSERT_TRUE(suite.device().set(QStringLiteral("invite"), QStringLiteral("unanswered")));
    ASSERT_TRUE(recoverWith(*window, reconnect)) << "Reconnect invited nobody";
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("unanswered")));
    const QString unanswered = suite.text(QStringLiteral("LOC_RemoteUnanswered")).replace(QStringLiteral("%@"), MaskedCustomer).section(u' ', 0, 3);
    ASSERT_TRUE(shows(*window, unanswered, QStringLiteral("unanswered"))) << "the unanswered invitation does not name the customer, masked";
    EXPECT_FALSE(AdvisorScreen::readText(screen.grab(*window)).contains(Customer)) << "the customer's identifier in clear";

    // The error's help link opens the diagnostics window.
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_Here"))));
    const auto diagnostics = screen.waitForOtherWindow(*application, {request->id, window->id, menu->id}, QStringLiteral("Begin Test"));
    EXPECT_TRUE(diagnostics) << "the help link opened nothing";
    if (diagnostics)
        screen.keep(screen.grab(*diagnostics), QStringLiteral("help-link-diagnostics"));
}

// The ways the shared-settings sign-in fails for a host's request, each made
// by the stand-ins' answer, and the text of the sheet that tells it.
const struct SignInFailure {
    const char* name;
    const char* standIns;
    const char* told;
    bool retries;  // whether the window offers Retry after it
} SignInFailures[] = {
    {"refused", R"(reply 5001 {"responseCode":1,"responseMessage":"Refused","returnParams":{}})", "LOC_SharedSettingsUnknownError", true},
    {"no-access", R"(profile sharedSettingsProfile {"sharedSettingsAccess":false})", "LOC_TSAccessDenied", false},
    {"system-too-old", R"(profile sharedSettingsProfile {"advisorOSSupported":false})", "LOC_SSTAdvisorOSNotSupportedAlertTitle", false},
};

class SharedSettingsSignInErrors : public AcceptanceTest, public ::testing::WithParamInterface<std::tuple<int, const char*>> {
protected:
    const SignInFailure& failure() const { return SignInFailures[std::get<0>(GetParam())]; }
    QString palette() const { return QString::fromLatin1(std::get<1>(GetParam())); }
};

// Each shows in a sheet over the window, in each palette: its text in lines
// that read at 4.5:1, its OK under the text, the window's controls clear of
// it; Return ends it, and Retry, where the window offers it, asks again.
TEST_P(SharedSettingsSignInErrors, EachShowsInASheetThatReadsClearOfTheWindowsControls) {
    const auto window = startSharedSettings({QStringLiteral("--stand-ins"), QLatin1String(failure().standIns), QStringLiteral("--palette"), palette()});
    ASSERT_TRUE(window);
    const QString told = suite.text(QLatin1String(failure().told)).section(u' ', 0, 1);
    const QString name = QLatin1String(failure().name) + u'-' + palette();
    const auto sheet = screen.waitForOtherWindow(*application, {window->id}, told);
    ASSERT_TRUE(sheet) << "no sheet says \"" << told.toStdString() << "\"";
    const QStringList faults = sheetLayoutFaults(*window, *sheet, QStringLiteral("OK"), name);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    QStringList low;
    for (const WordContrast& each : wordsBelow(screen.grab(*sheet)))
        low << QStringLiteral("\"%1\" %2:1").arg(each.word.text).arg(each.ratio, 0, 'f', 2);
    EXPECT_TRUE(low.isEmpty()) << "below 4.5:1: " << low.join(QStringLiteral(", ")).toStdString();

    screen.focus(*sheet);
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*sheet); }, Long)) << "Return left the sheet open";
    if (!failure().retries)
        return;
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_TSSRetryAppTitle")))) << "no Retry once the sheet ended";
    EXPECT_TRUE(screen.waitForOtherWindow(*application, {window->id}, told)) << "Retry did not sign in again";
}

INSTANTIATE_TEST_SUITE_P(, SharedSettingsSignInErrors, ::testing::Combine(::testing::Range(0, int(std::size(SignInFailures))),
                                                                          ::testing::Values("light", "dark")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                             std::string name = SignInFailures[std::get<0>(info.param)].name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + '_' + std::get<1>(info.param);
                         });

} // namespace
