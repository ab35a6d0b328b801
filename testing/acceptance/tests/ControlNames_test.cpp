// Every window the advisor reaches, as a screen reader hears it: each control
// a person can focus or press is read out by a name that says what it does,
// never by nothing, by the toolkit's kind of control or by a name from the
// code (camelCase, an underscore, "LOC_").

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/HeardNames.h"
#include "testing/acceptance/ScreenReader.h"

#include <algorithm>

namespace {

using namespace acceptance;

// The names of the combo boxes on the screen.
void comboBoxes(const HeardElement& element, QStringList& names) {
    // A box that is not showing is left out, but the walk still goes on into its children, so a
    // box is judged by its own state and not by its parent's.
    if (element.role == QStringLiteral("combo box") && element.showing)
        names << element.name;
    // The names are added to the caller's list, which is not emptied here; a caller that reads
    // more than one tree has to clear it in between.
    for (const HeardElement& child : element.children)
        comboBoxes(child, names);
}

// The helpers dereference `application`, so a test calls them only after startSession or
// startStandalone has given it a window.
class ControlNames : public AcceptanceTest {
protected:
    void expectNamed(const ScreenReader& reader, const QString& shown, const QString& window, const QList<ExpectedControl>& expected = {}) {
        expectHeardByName(reader, *application, shown, window, expected);
    }

    // The combo boxes on the screen are heard by the labels of their rows.
    void expectComboBoxesHeardBy(const ScreenReader& reader, const QStringList& labelKeys) {
        // The expected names are looked up by their keys, so the test holds no copy of the labels'
        // wording.
        QStringList labels;
        for (const QString& key : labelKeys)
            labels << suite.text(key);
        // Both lists are sorted because the tree may give the boxes in another order than the
        // keys. Duplicates stay in, so two boxes heard by one label do not pass for one.
        labels.sort();
        QStringList heard;
        // A page may still be changing after a click, so the tree is read anew on each attempt.
        // The result of the wait is not used: `heard` keeps the last reading, and the comparison
        // below decides.
        testing_support::waitUntil([&] {
            // Without this, a second attempt would add to the first: three boxes read twice make
            // six names, which can never equal three labels.
            heard.clear();
            // When no tree can be read the list stays empty, which differs from the labels, and
            // the wait tries again.
            if (const auto tree = reader.tree(*application))
                comboBoxes(*tree, heard);
            heard.sort();
            return heard == labels;
        }, std::chrono::seconds(10));
        // Joined into one string each, so that a failure prints both lists whole and shows which
        // box lacks its label.
        EXPECT_EQ(heard.join(QStringLiteral(", ")).toStdString(), labels.join(QStringLiteral(", ")).toStdString());
    }

    // The window the menu item opens, heard, then closed with its key.
    // `heard` is the window's name on the bus where it differs from its title.
    void fromMenu(const ScreenReader& reader, const XWindow& from, const QString& menu, const QString& item, const QString& title,
                  const QString& heard, const QString& closingKey) {
        // The helper runs for several menu items in one test; the trace tells which of them a
        // failure belongs to.
        SCOPED_TRACE(item.toStdString());
        const auto opened = openFromMenu(from, menu, item, title);
        // This leaves only the helper: the test marks itself failed and goes on with its next menu
        // item.
        ASSERT_TRUE(opened) << "no " << title.toStdString() << " window";
        // The picture takes its name from the item: "Keyboard Shortcuts" is kept as
        // "keyboard-shortcuts".
        screen.keep(screen.grab(*opened), item.toLower().replace(u' ', u'-'));
        expectNamed(reader, title, heard);
        screen.key(closingKey);
        // The window has to be gone before the next menu is opened from `from`, or it could still
        // be in front and take the click or the key.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*opened); }, Long)) << closingKey.toStdString();
    }
};

TEST_F(ControlNames, EveryControlOfTheAdvisorsWindowsIsHeardByWhatItDoes) {
    const auto window = startSession({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(window);
    // Built from the suite's environment, so it comes after the start of the session.
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    // The side panel's row of the device (a group, which the bus calls a
    // panel) and the panel's buttons.
    expectNamed(reader, QStringLiteral("the advisor window"), MaskedCustomer,
                {{QStringLiteral("Simulated customer device"), QStringLiteral("panel")},
                 {suite.text(QStringLiteral("LOC_SessionInfoTooltip")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_NewProductTitle")), QStringLiteral("button menu")},
                 {suite.text(QStringLiteral("LOC_RequestSystemInfo")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_TSSQualityLowerToolTip")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_TSSQualityLabelTitle")), QStringLiteral("slider")},
                 {suite.text(QStringLiteral("LOC_TSSQualityHigherToolTip")), QStringLiteral("push button")}});
    // The pointer's switch and the segment that opens its menu are told apart.
    if (const auto tree = reader.tree(*application)) {
        // Elements that cannot be pressed or focused may share a control's name, so only those
        // that are showing and interactive count.
        const auto controls = [](const QList<HeardElement>& elements) {
            return std::count_if(elements.begin(), elements.end(), [](const HeardElement& each) { return each.showing && interactive(each.role); });
        };
        // None would mean that the switch is not heard by this name, two that another control,
        // such as the segment beside it, is heard by it as well.
        EXPECT_EQ(controls(ScreenReader::named(*tree, QStringLiteral("Pointer"))), 1) << "the switch alone";
        EXPECT_EQ(controls(ScreenReader::named(*tree, suite.text(QStringLiteral("LOC_PointerMenuToolTip")))), 1) << "the menu's segment";
    }

    screen.focus(*window);
    // The search is kept to the toolbar, so the same word elsewhere in the window is not clicked.
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Message"), toolbar(*window)));
    // The popover is a window of its own, told from the advisor window by its id and by the text
    // it shows.
    const auto popover = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("Cancel"));
    ASSERT_TRUE(popover) << "the message popover opens";
    // On the bus the popover's controls are looked for under the same name as the advisor
    // window's.
    expectNamed(reader, QStringLiteral("the message popover"), MaskedCustomer,
                {{suite.text(QStringLiteral("LOC_TSSend")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_TSSCancelLabelTitle")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_SeeAllMessages")), QStringLiteral("push button")},
                 {suite.text(QStringLiteral("LOC_MessagePlaceholderMessage")), QStringLiteral("text")}});
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*popover); }, Long)) << "Escape leaves the popover";

    // The shortcut goes to the window that has the keyboard, which was the popover until now.
    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+comma"));
    const auto preferences = screen.waitForWindow(*application, QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << "Ctrl+comma opens no preferences";
    screen.keep(screen.grab(*preferences), QStringLiteral("preferences"));
    expectNamed(reader, QStringLiteral("Preferences"), QStringLiteral("Preferences"));
    // The lists must be equal, so a box of another page that counted as showing would fail this.
    expectComboBoxesHeardBy(reader, {QStringLiteral("LOC_PreferencesPointerDirection"), QStringLiteral("LOC_PreferencesPointerColor"),
                                     QStringLiteral("LOC_PreferencesScreenQuality")});
    ASSERT_TRUE(screen.clickText(*preferences, suite.text(QStringLiteral("LOC_PreferencesSound")))) << "no Sound page";
    // This also waits for the page to change: the first page's three names must have given way to
    // these two before the picture is taken and the controls are heard.
    expectComboBoxesHeardBy(reader, {QStringLiteral("LOC_PreferencesNotificationSound"), QStringLiteral("LOC_PreferencesPrivacyMaskSound")});
    screen.keep(screen.grab(*preferences), QStringLiteral("preferences-sound"));
    expectNamed(reader, QStringLiteral("Preferences' Sound page"), QStringLiteral("Preferences"));
    screen.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*preferences); }, Long)) << "Ctrl+W";

    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("About Tessera"),
             QStringLiteral("Escape"));
    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Keyboard Shortcuts"),
             QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Escape"));
    // Here the two names differ: the window is found by its title alone, but heard as the title, "
    // - " and a second text.
    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("Diagnostics"), suite.text(QStringLiteral("LOC_Testing")),
             suite.text(QStringLiteral("LOC_Testing")) + QStringLiteral(" - ") + suite.text(QStringLiteral("LOC_DiagnosticsWindowTitle")),
             QStringLiteral("ctrl+w"));

    ASSERT_TRUE(chooseFromTheFileMenu(*window, QStringLiteral("Shared"))) << "File > New Shared Settings Window";
    const auto settings = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(settings) << "no shared-settings window";
    expectNamed(reader, QStringLiteral("the shared-settings window"), suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    screen.focus(*settings);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    QImage shown;
    // "Back" tells that the entry was taken and the next step is shown. The picture under
    // "not-verified" is kept only on failure, since the streamed part of an assertion runs only
    // then.
    ASSERT_TRUE(screen.waitForPicture(*settings, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("shared-settings-system-choice"));
    expectNamed(reader, QStringLiteral("the shared-settings window's choice of system"), suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
}

// The request window of a Tessera started from the desktop, its choice of
// system and the console's segment.
TEST_F(ControlNames, EveryControlOfTheRequestWindowIsHeardByWhatItDoes) {
    // Started without the console, so that choosing Outpost at the end of the test leads to the
    // notice that it is not installed.
    const auto request = startStandalone({QStringLiteral("--screen-reader"), QStringLiteral("--without-console")});
    ASSERT_TRUE(request);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    // One of the two products is chosen.
    expectNamed(reader, QStringLiteral("the request window"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")),
                {{QStringLiteral("Tessera"), QStringLiteral("radio button")}, {QStringLiteral("Outpost"), QStringLiteral("radio button")}});
    // Nothing is clicked first: the typed text relies on the entry field having the keyboard once
    // the window has it.
    screen.focus(*request);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("request-system-choice"));
    // One of the customer's kinds of device is chosen.
    expectNamed(reader, QStringLiteral("the request window's choice of system"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")),
                {{suite.text(QStringLiteral("LOC_macOSDeviceValidVersion")), QStringLiteral("radio button")},
                 {suite.text(QStringLiteral("LOC_iOSDeviceValidVersion")), QStringLiteral("radio button")}});
    ASSERT_TRUE(screen.clickText(*request, QStringLiteral("Outpost")));
    // Waiting for the notice makes sure that the controls heard next are those of the console's
    // segment and not of the choice before it.
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("not installed"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-console")).toStdString();
    screen.keep(shown, QStringLiteral("console-not-installed"));
    // The segment belongs to the same request window, so the name on the bus is the one used for
    // the two earlier steps.
    expectNamed(reader, QStringLiteral("the console's segment"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
}

} // namespace
