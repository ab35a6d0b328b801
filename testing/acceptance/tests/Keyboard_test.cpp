// The advisor's windows from the keyboard alone, as a screen reader hears
// them: the request window opens with the keyboard in its field, Tab goes
// round every control, each with a name that says what it is, Space chooses Outpost and back, Alt with a menu's
// letter and F10 open the menus and Escape closes them; a menu item's letter
// opens the shared-settings window, where Tab reaches its field and Return
// verifies the customer typed in it; from there a training sheet, where
// Return presses Connect; Return in the console's case field connects it,
// and Return on the diagnostics window's Begin Test starts it. In the
// advisor window a click gives the customer's screen the keyboard, F6 takes
// it round the panes: the side panel, where Tab reaches each of its
// controls, the toolbar, where Tab goes along it and round, Return opens
// Message's popover and Escape closes it, and the customer's screen again;
// Shift+F6 goes back. No F6 and no Tab reaches the customer. While a card is
// masked the mask's bar is a pane too, and Return on its Unmask asks why.
// The side panel's New Session opens the connection sheet with the keyboard
// in its field, where Return presses Connect.

#include "testing/BuildPaths.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/Contrast.h"
#include "testing/acceptance/ScreenReader.h"

#include <QDir>

namespace {

using namespace acceptance;

class KeyboardOnly : public AcceptanceTest {
protected:
    // What the screen reader says has the keyboard once it is not `before`
    // (the same again when the key moved nothing).
    QString focusAfter(const ScreenReader& reader, const QString& before) {
        QString now;
        testing_support::waitUntil([&] {
            const auto tree = reader.tree(*application);
            const auto focused = tree ? ScreenReader::focused(*tree) : std::nullopt;
            now = focused ? focused->name + QStringLiteral(" (") + focused->role + u')' : QString();
            return !now.isEmpty() && now != before;
        }, std::chrono::seconds(5));
        return now;
    }
    // Tab pressed until the element of that name has the keyboard, at most
    // `most` times; every element passed on the way.
    QStringList tabTo(const ScreenReader& reader, const QString& name, int most, QString& last) {
        QStringList passed;
        for (int tab = 0; tab < most && !last.startsWith(name + QStringLiteral(" (")); ++tab) {
            screen.key(QStringLiteral("Tab"));
            last = focusAfter(reader, last);
            passed << last;
        }
        return passed;
    }
    // The toolbar's controls as the reader hears them, in its order: what Tab
    // reaches along it.
    static void toolbarControls(const HeardElement& element, bool inToolbar, QStringList& into) {
        const bool here = inToolbar || (element.role == QStringLiteral("tool bar") && element.showing);
        static const QStringList roles{QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
                                       QStringLiteral("radio button"), QStringLiteral("combo box"), QStringLiteral("slider"),
                                       QStringLiteral("button menu")};
        if (here && element.showing && roles.contains(element.role))
            into << element.name + QStringLiteral(" (") + element.role + u')';
        for (const HeardElement& child : element.children)
            toolbarControls(child, here, into);
    }
    // A window other than those known opens showing the text; Escape closes it.
    void menuOpensAndEscapeClosesIt(const XWindow& window, const QString& keys, const QString& showing) {
        SCOPED_TRACE(keys.toStdString());
        screen.key(keys);
        const auto menu = screen.waitForOtherWindow(*application, {window.id}, showing, std::chrono::seconds(10));
        ASSERT_TRUE(menu) << keys.toStdString() << " opens no menu";
        screen.keep(screen.grab(*menu), keys.toLower().replace(u'+', u'-') + QStringLiteral("-menu"));
        screen.key(QStringLiteral("Escape"));
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*menu); }, Long)) << "Escape leaves the menu";
        ASSERT_TRUE(screen.refreshed(window)) << "Escape closed the window behind the menu";
    }
};

TEST_F(KeyboardOnly, TheRequestWindowItsMenusAndTheSharedSettingsWindowFromTheKeyboard) {
    const auto request = startStandalone({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(request);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    screen.focus(*request);
    QImage shown;

    // The window opens with the keyboard in the field; once the customer is
    // typed its verify button shows. Tab goes round the window, Outpost too,
    // and comes back to where it began; each control it reaches has a name.
    QString last = focusAfter(reader, QString());
    ASSERT_TRUE(last.startsWith(suite.text(QStringLiteral("LOC_ConnectTo")) + QStringLiteral(" ("))) << last.toStdString();
    screen.type(Customer);
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("corvana.example"));
    }, &shown)) << "typed into nothing: " << screen.keep(shown, QStringLiteral("not-typed")).toStdString();
    const QString first = last;
    QStringList round{first};
    for (int tab = 0; tab < 12; ++tab) {
        screen.key(QStringLiteral("Tab"));
        last = focusAfter(reader, last);
        if (last == first)
            break;
        round << last;
    }
    EXPECT_EQ(last, first) << "Tab does not come round: " << round.join(QStringLiteral(", ")).toStdString();
    for (const QString& each : round)
        EXPECT_FALSE(each.startsWith(QStringLiteral(" ("))) << "a control without a name: " << round.join(QStringLiteral(", ")).toStdString();
    for (const QString& name : {suite.text(QStringLiteral("LOC_ConnectTo")), suite.text(QStringLiteral("LOC_Verify")), QStringLiteral("Tessera"),
                               QStringLiteral("Outpost")})
        EXPECT_TRUE(round.join(u'\n').contains(name + QStringLiteral(" ("))) << name.toStdString() << " is not reached by Tab: "
                                                                            << round.join(QStringLiteral(", ")).toStdString();

    // Space on Outpost shows the console's view; Tessera's comes back the same way.
    tabTo(reader, QStringLiteral("Outpost"), 12, last);
    ASSERT_TRUE(last.startsWith(QStringLiteral("Outpost ("))) << last.toStdString();
    screen.key(QStringLiteral("space"));
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Case ID"));
    }, &shown)) << "Space on Outpost: " << screen.keep(shown, QStringLiteral("not-outpost")).toStdString();
    screen.keep(shown, QStringLiteral("outpost-by-keyboard"));
    screen.key(QStringLiteral("shift+Tab"));
    last = focusAfter(reader, last);
    ASSERT_TRUE(last.startsWith(QStringLiteral("Tessera ("))) << "Shift+Tab from Outpost: " << last.toStdString();
    screen.key(QStringLiteral("space"));
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << "Space on Tessera: " << screen.keep(shown, QStringLiteral("not-tessera")).toStdString();

    // The menus: Alt with the title's letter, and F10 for the first.
    menuOpensAndEscapeClosesIt(*request, QStringLiteral("alt+f"), QStringLiteral("Training"));
    menuOpensAndEscapeClosesIt(*request, QStringLiteral("F10"), QStringLiteral("Training"));
    menuOpensAndEscapeClosesIt(*request, QStringLiteral("alt+h"), QStringLiteral("About"));

    // File > New Shared Settings Window by its letters; the window's field
    // takes what is typed once Tab reaches it, and Return verifies it.
    screen.key(QStringLiteral("alt+f"));
    ASSERT_TRUE(screen.waitForOtherWindow(*application, {request->id}, QStringLiteral("Training"), std::chrono::seconds(10)));
    screen.key(QStringLiteral("s"));
    const QString title = suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle"));
    const auto settings = screen.waitForWindow(*application, title);
    ASSERT_TRUE(settings) << "Alt+F, S opens no shared-settings window";
    ASSERT_TRUE(screen.waitForPicture(*settings, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-settings-field")).toStdString();
    screen.keep(shown, QStringLiteral("shared-settings-by-keyboard"));
    last = focusAfter(reader, QString());
    const QStringList passed = tabTo(reader, suite.text(QStringLiteral("LOC_ConnectTo")), 12, last);
    ASSERT_TRUE(last.startsWith(suite.text(QStringLiteral("LOC_ConnectTo")) + QStringLiteral(" (")))
        << "Tab does not reach the field: " << passed.join(QStringLiteral(", ")).toStdString();
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(screen.waitForPicture(*settings, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << "Return does not verify: " << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("shared-settings-system-choice"));

    // From there File > Training Session by its letters; Tab to Connect, Return.
    screen.key(QStringLiteral("alt+f"));
    ASSERT_TRUE(screen.waitForOtherWindow(*application, {request->id, settings->id}, QStringLiteral("Training"), std::chrono::seconds(10)));
    screen.key(QStringLiteral("t"));
    const auto training = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_TrainingModeTitle")));
    ASSERT_TRUE(training) << "Alt+F, T opens no training sheet";
    const QString connect = suite.text(QStringLiteral("LOC_TSSConnectTitle"));
    last = focusAfter(reader, QString());
    const QStringList toConnect = tabTo(reader, connect, 12, last);
    ASSERT_TRUE(last.startsWith(connect + QStringLiteral(" ("))) << "Tab does not reach Connect: " << toConnect.join(QStringLiteral(", ")).toStdString();
    const qsizetype before = suite.standIns().lineCount();
    screen.key(QStringLiteral("Return"));
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1065"), before)) << "Return on the training sheet's Connect asks for no account";
    screen.keep(screen.grab(*training), QStringLiteral("training-by-return"));
}

TEST_F(KeyboardOnly, TheAdvisorWindowsToolbarFromTheKeyboard) {
    const auto window = startSession({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(window);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    screen.focus(*window);

    // A click on the customer's screen gives it the keyboard.
    screen.click(*window, QPoint(window->frame.width() / 2, window->frame.height() / 2));
    const QString customersScreen = focusAfter(reader, QString());
    ASSERT_TRUE(customersScreen.startsWith(suite.text(QStringLiteral("LOC_SharedScreenAccessibleName")) + QStringLiteral(" (")))
        << "the click gave the keyboard to " << customersScreen.toStdString();
    const auto tree = reader.tree(*application);
    ASSERT_TRUE(tree);
    QStringList controls;
    toolbarControls(*tree, false, controls);
    ASSERT_GE(controls.size(), 3) << "the toolbar's controls: " << controls.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(controls.contains(customersScreen)) << customersScreen.toStdString();
    const qsizetype deviceLinesBefore = suite.device().lines().size();

    // F6: the side panel, where Tab reaches the system report, the
    // session's details and a new session.
    screen.key(QStringLiteral("F6"));
    QString last = focusAfter(reader, customersScreen);
    QStringList side{last};
    side << tabTo(reader, suite.text(QStringLiteral("LOC_NewProductTitle")), 4, last);
    for (const QString& key : {QStringLiteral("LOC_RequestSystemInfo"), QStringLiteral("LOC_SessionInfoTooltip"), QStringLiteral("LOC_NewProductTitle")})
        EXPECT_TRUE(side.join(u'\n').contains(suite.text(key) + QStringLiteral(" ("))) << "the side panel after F6: " << side.join(QStringLiteral(", ")).toStdString();
    screen.keep(screen.grab(*window), QStringLiteral("keyboard-in-the-side-panel"));

    // F6 again: the first of the toolbar; Tab goes along it, each control
    // once in its order, and comes round to the first.
    screen.key(QStringLiteral("F6"));
    last = focusAfter(reader, last);
    ASSERT_EQ(last.toStdString(), controls.first().toStdString()) << "F6 from the side panel";
    QStringList walked{last};
    for (int tab = 0; tab < controls.size(); ++tab) {
        screen.key(QStringLiteral("Tab"));
        last = focusAfter(reader, last);
        walked << last;
    }
    EXPECT_EQ(walked.join(QStringLiteral(", ")).toStdString(), (controls + QStringList{controls.first()}).join(QStringLiteral(", ")).toStdString())
        << "Tab along the toolbar";
    for (const QString& each : walked)
        EXPECT_FALSE(each.startsWith(QStringLiteral(" ("))) << "a control without a name: " << walked.join(QStringLiteral(", ")).toStdString();

    // Shift+F6 goes back round the panes: the side panel, the customer's
    // screen and the toolbar.
    screen.key(QStringLiteral("shift+F6"));
    last = focusAfter(reader, last);
    EXPECT_EQ(last.toStdString(), side.first().toStdString()) << "Shift+F6 from the toolbar";
    screen.key(QStringLiteral("shift+F6"));
    last = focusAfter(reader, last);
    EXPECT_EQ(last.toStdString(), customersScreen.toStdString()) << "Shift+F6 from the side panel";
    screen.key(QStringLiteral("shift+F6"));
    last = focusAfter(reader, last);
    EXPECT_EQ(last.toStdString(), controls.first().toStdString()) << "Shift+F6 from the customer's screen";

    // Return on Message opens its popover; Escape closes it and the keyboard
    // is back on Message.
    const QString message = QStringLiteral("Message");
    const QStringList toMessage = tabTo(reader, message, int(controls.size()), last);
    ASSERT_TRUE(last.startsWith(message + QStringLiteral(" ("))) << "Tab does not reach Message: " << toMessage.join(QStringLiteral(", ")).toStdString();
    const QString onMessage = last;
    screen.key(QStringLiteral("Return"));
    const auto popover = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("Cancel"), std::chrono::seconds(10));
    ASSERT_TRUE(popover) << "Return on Message opens no popover";
    screen.keep(screen.grab(*popover), QStringLiteral("message-popover-by-keyboard"));
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*popover); }, Long)) << "Escape leaves the popover";
    EXPECT_EQ(focusAfter(reader, QString()).toStdString(), onMessage.toStdString()) << "the keyboard after Escape";

    // F6 from the toolbar: the customer's screen again.
    screen.key(QStringLiteral("F6"));
    last = focusAfter(reader, onMessage);
    EXPECT_EQ(last.toStdString(), customersScreen.toStdString()) << "F6 from the toolbar";
    screen.keep(screen.grab(*window), QStringLiteral("keyboard-back-on-the-customers-screen"));

    // The device heard none of those keys: F6 (0xffc3) and Tab (0xff09). (The
    // run's sessions observe, so it hears no key at all; the window's unit
    // test sends keys to a device that is controlled.)
    const QStringList heard = suite.device().lines().mid(deviceLinesBefore);
    for (const QString& line : heard)
        EXPECT_FALSE(line.startsWith(QStringLiteral("key 65475 ")) || line.startsWith(QStringLiteral("key 65289 ")))
            << "the customer got " << line.toStdString();

    // A card masks the customer's screen: the mask's bar is a pane between
    // the toolbar and the screen, and Return on its Unmask asks why.
    suite.device().command(QStringLiteral("load ") + QDir(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)))
                                                         .filePath(QStringLiteral("checkout.png")));
    QImage masked;
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return showsAutomaticMask(picture); }, &masked))
        << screen.keep(masked, QStringLiteral("not-masked")).toStdString();
    screen.key(QStringLiteral("shift+F6"));
    last = focusAfter(reader, last);
    const QString unmask = suite.text(QStringLiteral("LOC_KelvaneAdvisorFeedbackButtonTitle"));
    ASSERT_EQ(last.toStdString(), (unmask + QStringLiteral(" (push button)")).toStdString()) << "Shift+F6 from the customer's screen while masked";
    // Unmask shows that it has the keyboard: 3:1 against what it showed before.
    const auto unmaskWord = AdvisorScreen::find(AdvisorScreen::read(masked), unmask);
    ASSERT_TRUE(unmaskWord) << "no Unmask on the bar";
    const QRect unmaskButton = unmaskWord->adjusted(-30, -8, 12, 8);
    QImage onUnmask;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) { return strongestChange(masked, picture, unmaskButton) >= 3.0; },
                                      &onUnmask, std::chrono::seconds(10)))
        << "Unmask shows no ring: " << strongestChange(masked, onUnmask, unmaskButton) << ":1";
    screen.keep(onUnmask, QStringLiteral("keyboard-on-unmask"));
    screen.key(QStringLiteral("Return"));
    const QString why = suite.text(QStringLiteral("LOC_SessionOverrideConfirmationMessage")).section(u' ', 0, 2);
    QImage asked;
    EXPECT_TRUE(testing_support::waitUntil([&] {
        for (const XWindow& each : screen.windows(*application))
            if (AdvisorScreen::readText(asked = screen.grab(each)).contains(why))
                return true;
        return false;
    }, Long)) << "Return on Unmask asks nothing";
    screen.keep(asked, QStringLiteral("unmask-by-return"));
}

// During a session the side panel's New Session, Return, opens its menu;
// Return on Add a Mac opens the connection sheet with the keyboard in its
// field (its fields were off while the session connected, which left the
// keyboard on Cancel), and Return there presses Connect, which starts the
// session.
TEST_F(KeyboardOnly, TheConnectionSheetFromTheSidePanelConnectsOnReturn) {
    const auto window = startSession({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(window);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    screen.focus(*window);
    QString last = focusAfter(reader, QString());
    const QString report = suite.text(QStringLiteral("LOC_RequestSystemInfo"));
    const QString about = suite.text(QStringLiteral("LOC_SessionInfoTooltip"));
    const QString newSession = suite.text(QStringLiteral("LOC_NewProductTitle"));
    const QString addMac = suite.text(QStringLiteral("LOC_AddMacComputer"));
    const QString cancel = suite.text(QStringLiteral("LOC_TSSCancelLabelTitle"));
    const auto on = [&](const QString& name) { return last.startsWith(name + QStringLiteral(" (")); };
    // F6 to the side panel, Tab to its New Session, Return; Return on the
    // menu's first item, below its picture: the sheet, found by its Cancel.
    const auto openTheSheet = [&]() -> std::optional<XWindow> {
        QStringList passed{last};
        for (int f6 = 0; f6 < 5 && !on(report) && !on(about) && !on(newSession); ++f6) {
            screen.key(QStringLiteral("F6"));
            last = focusAfter(reader, last);
            passed << last;
        }
        passed << tabTo(reader, newSession, 4, last);
        EXPECT_TRUE(on(newSession)) << "no New Session: " << passed.join(QStringLiteral(", ")).toStdString();
        screen.key(QStringLiteral("Return"));
        const auto menu = screen.waitForOtherWindow(*application, {window->id}, addMac, std::chrono::seconds(10));
        EXPECT_TRUE(menu) << "Return on New Session opens no menu";
        if (!menu)
            return std::nullopt;
        screen.key(QStringLiteral("Down"));
        screen.key(QStringLiteral("Down"));
        screen.keep(screen.grab(*menu), QStringLiteral("new-session-menu"));
        screen.key(QStringLiteral("Return"));
        std::optional<XWindow> sheet;
        EXPECT_TRUE(testing_support::waitUntil([&] {
            for (const XWindow& each : screen.windows(*application))
                if (each.id != window->id && AdvisorScreen::readText(screen.grab(each)).contains(cancel))
                    sheet = each;
            return sheet.has_value();
        }, Long)) << "Add a Mac opens no connection sheet";
        return sheet;
    };

    // Opened: the keyboard in the customer's field, where Return (the
    // customer typed, the case the session's) starts a session.
    const QString field = suite.text(QStringLiteral("LOC_TSSEnterCorvanaCustomerId")) + QStringLiteral(" (text)");
    const auto connectFromTheSheet = [&](const XWindow& sheet, const QString& name) {
        const QString inSheet = focusAfter(reader, last);
        screen.keep(screen.grab(sheet), name);
        EXPECT_FALSE(inSheet.startsWith(cancel + QStringLiteral(" ("))) << "the sheet opens with the keyboard on Cancel";
        EXPECT_EQ(inSheet.toStdString(), field.toStdString()) << "the sheet opens with the keyboard elsewhere than in the customer's field";
        last = inSheet;
        screen.key(QStringLiteral("ctrl+a"));
        screen.type(Customer);
        const qsizetype before = suite.standIns().lineCount();
        screen.key(QStringLiteral("Return"));
        EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1001"), before)) << "Return in the sheet's field starts no session";
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(sheet); }, Long)) << "the sheet stays";
        last = focusAfter(reader, last);
    };
    const auto first = openTheSheet();
    ASSERT_TRUE(first);
    connectFromTheSheet(*first, QStringLiteral("connection-sheet-by-keyboard"));

    // Opened again once that session connected, and left with Escape.
    const auto again = openTheSheet();
    ASSERT_TRUE(again);
    const QString inSheet = focusAfter(reader, last);
    screen.keep(screen.grab(*again), QStringLiteral("connection-sheet-again"));
    EXPECT_EQ(inSheet.toStdString(), field.toStdString()) << "the sheet opened again has the keyboard elsewhere than in the customer's field";
    last = inSheet;
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*again); }, Long)) << "Escape leaves the sheet";
    last = focusAfter(reader, last);
    EXPECT_FALSE(last.isEmpty()) << "the keyboard is in no window once the sheet ends";
    screen.keep(screen.grab(*window), QStringLiteral("after-return-in-the-sheet"));
}

// Return presses a panel's default button from its field, and the button
// that has the keyboard outside dialogs too: the console's Connect from its
// case field and the diagnostics window's Begin Test, reached with Tab alone.
TEST_F(KeyboardOnly, ReturnConnectsTheConsoleAndBeginsTheDiagnosticsTests) {
    const auto request = startStandalone({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(request);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    screen.focus(*request);
    QString last = focusAfter(reader, QString());
    QImage shown;

    // The console: Outpost by Space, the case typed in its field, Return.
    const QStringList toOutpost = tabTo(reader, QStringLiteral("Outpost"), 12, last);
    ASSERT_TRUE(last.startsWith(QStringLiteral("Outpost ("))) << toOutpost.join(QStringLiteral(", ")).toStdString();
    screen.key(QStringLiteral("space"));
    const QString caseField = suite.text(QStringLiteral("LOC_TSSCaseIDLabelTitle"));
    const QStringList toCase = tabTo(reader, caseField, 12, last);
    ASSERT_TRUE(last.startsWith(caseField + QStringLiteral(" ("))) << "Tab does not reach the case: " << toCase.join(QStringLiteral(", ")).toStdString();
    screen.type(QStringLiteral("1234567"));
    screen.key(QStringLiteral("Return"));
    EXPECT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).remove(u' ').contains(ConsoleSessionKey);
    }, &shown)) << "Return in the case field: " << screen.keep(shown, QStringLiteral("console-not-connected")).toStdString();
    screen.keep(shown, QStringLiteral("console-by-return"));

    // Help > Diagnostics by its letters; Tab to Begin Test, Return.
    screen.key(QStringLiteral("alt+h"));
    const auto help = screen.waitForOtherWindow(*application, {request->id}, QStringLiteral("About"), std::chrono::seconds(10));
    ASSERT_TRUE(help) << "Alt+H opens no menu";
    screen.key(QStringLiteral("d"));
    const auto diagnostics = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_Testing")));
    ASSERT_TRUE(diagnostics) << "Alt+H, D opens no diagnostics window";
    const QString begin = suite.text(QStringLiteral("LOC_BeginTest"));
    last = focusAfter(reader, QString());
    const QStringList toBegin = tabTo(reader, begin, 20, last);
    ASSERT_TRUE(last.startsWith(begin + QStringLiteral(" ("))) << "Tab does not reach Begin Test: " << toBegin.join(QStringLiteral(", ")).toStdString();
    const qsizetype heardBefore = suite.diagnosticsAgent().lineCount();
    screen.key(QStringLiteral("Return"));
    EXPECT_TRUE(suite.diagnosticsAgent().waitFor(QStringLiteral("request 2 "), heardBefore)) << "Return on Begin Test starts no self-test";
    screen.keep(screen.grab(*diagnostics), QStringLiteral("diagnostics-by-return"));
    screen.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*diagnostics); }, Long)) << "Ctrl+W";

}

} // namespace
