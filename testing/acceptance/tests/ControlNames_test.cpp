// Every window the advisor reaches, as a screen reader hears it: each control
// a person can focus or press is read out by a name that says what it does,
// never by nothing, by the toolkit's kind of control or by a name from the
// code (camelCase, an underscore, "LOC_").

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/ScreenReader.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using namespace acceptance;

// The roles of what takes the keyboard or a press.
bool interactive(const QString& role) {
    static const QStringList roles{QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
                                   QStringLiteral("radio button"), QStringLiteral("text"),          QStringLiteral("password text"),
                                   QStringLiteral("combo box"),    QStringLiteral("slider"),        QStringLiteral("spin button"),
                                   QStringLiteral("page tab"),     QStringLiteral("link"),          QStringLiteral("menu item"),
                                   QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("list item"),
                                   QStringLiteral("button menu")};
    return roles.contains(role);
}

// Why the name would not tell a listener what the control does; empty when it does.
QString fault(const QString& name) {
    static const QRegularExpression camel(QStringLiteral("^[a-z]+[A-Z][A-Za-z0-9]*$"));
    static const QRegularExpression toolkit(QStringLiteral("^Q[A-Z][A-Za-z]+$"));
    if (name.trimmed().isEmpty())
        return QStringLiteral("no name");
    if (camel.match(name).hasMatch() || toolkit.match(name).hasMatch() || name.contains(u'_'))
        return QStringLiteral("an identifier");
    if (std::count_if(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }) < 2)
        return QStringLiteral("a sign, not a name");
    if (name.contains(QStringLiteral("segmented control"), Qt::CaseInsensitive))
        return QStringLiteral("the kind of control");
    return QString();
}

void collect(const HeardElement& element, const QString& path, QStringList& faults) {
    const QString here = path + QStringLiteral(" > ") + (element.name.isEmpty() ? u'[' + element.role + u']' : element.name);
    if (interactive(element.role) && element.showing) {
        const QString why = fault(element.name);
        if (!why.isEmpty())
            faults << QStringLiteral("%1 (%2): %3").arg(here, element.role, why);
    }
    for (const HeardElement& child : element.children)
        collect(child, here, faults);
}

// The names of the combo boxes on the screen.
void comboBoxes(const HeardElement& element, QStringList& names) {
    if (element.role == QStringLiteral("combo box") && element.showing)
        names << element.name;
    for (const HeardElement& child : element.children)
        comboBoxes(child, names);
}

class ControlNames : public AcceptanceTest {
protected:
    // Every control of every window the program shows now is heard by a good name.
    void expectNamed(const ScreenReader& reader, const QString& shown, const QString& window) {
        SCOPED_TRACE(shown.toStdString());
        std::optional<HeardElement> tree;
        // The tree is read once the window is on the bus.
        testing_support::waitUntil([&] {
            tree = reader.tree(*application);
            return tree && std::any_of(tree->children.begin(), tree->children.end(),
                                       [&](const HeardElement& each) { return each.name == window; });
        }, std::chrono::seconds(10));
        ASSERT_TRUE(tree) << "nothing heard of " << shown.toStdString();
        QStringList windows;
        for (const HeardElement& each : tree->children)
            windows << each.name;
        ASSERT_TRUE(windows.contains(window)) << "no window " << window.toStdString() << " heard among " << windows.join(QStringLiteral(", ")).toStdString();
        QStringList faults;
        collect(*tree, QString(), faults);
        faults.removeDuplicates();
        EXPECT_TRUE(faults.isEmpty()) << "with " << shown.toStdString() << " open:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    }

    // The combo boxes on the screen are heard by the labels of their rows.
    void expectComboBoxesHeardBy(const ScreenReader& reader, const QStringList& labelKeys) {
        QStringList labels;
        for (const QString& key : labelKeys)
            labels << suite.text(key);
        labels.sort();
        QStringList heard;
        testing_support::waitUntil([&] {
            heard.clear();
            if (const auto tree = reader.tree(*application))
                comboBoxes(*tree, heard);
            heard.sort();
            return heard == labels;
        }, std::chrono::seconds(10));
        EXPECT_EQ(heard.join(QStringLiteral(", ")).toStdString(), labels.join(QStringLiteral(", ")).toStdString());
    }

    // The window the menu item opens, heard, then closed with its key.
    // `heard` is the window's name on the bus where it differs from its title.
    void fromMenu(const ScreenReader& reader, const XWindow& from, const QString& menu, const QString& item, const QString& title,
                  const QString& heard, const QString& closingKey) {
        SCOPED_TRACE(item.toStdString());
        const auto opened = openFromMenu(from, menu, item, title);
        ASSERT_TRUE(opened) << "no " << title.toStdString() << " window";
        screen.keep(screen.grab(*opened), item.toLower().replace(u' ', u'-'));
        expectNamed(reader, title, heard);
        screen.key(closingKey);
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*opened); }, Long)) << closingKey.toStdString();
    }
};

TEST_F(ControlNames, EveryControlOfTheAdvisorsWindowsIsHeardByWhatItDoes) {
    const auto window = startSession({QStringLiteral("--screen-reader")});
    ASSERT_TRUE(window);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    expectNamed(reader, QStringLiteral("the advisor window"), Customer);
    // The pointer's switch and the segment that opens its menu are told apart.
    if (const auto tree = reader.tree(*application)) {
        const auto controls = [](const QList<HeardElement>& elements) {
            return std::count_if(elements.begin(), elements.end(), [](const HeardElement& each) { return each.showing && interactive(each.role); });
        };
        EXPECT_EQ(controls(ScreenReader::named(*tree, QStringLiteral("Pointer"))), 1) << "the switch alone";
        EXPECT_EQ(controls(ScreenReader::named(*tree, suite.text(QStringLiteral("LOC_PointerMenuToolTip")))), 1) << "the menu's segment";
    }

    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Message"), toolbar(*window)));
    const auto popover = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("Cancel"));
    ASSERT_TRUE(popover) << "the message popover opens";
    expectNamed(reader, QStringLiteral("the message popover"), Customer);
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*popover); }, Long)) << "Escape leaves the popover";

    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+comma"));
    const auto preferences = screen.waitForWindow(*application, QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << "Ctrl+comma opens no preferences";
    screen.keep(screen.grab(*preferences), QStringLiteral("preferences"));
    expectNamed(reader, QStringLiteral("Preferences"), QStringLiteral("Preferences"));
    expectComboBoxesHeardBy(reader, {QStringLiteral("LOC_PreferencesPointerDirection"), QStringLiteral("LOC_PreferencesPointerColor"),
                                     QStringLiteral("LOC_PreferencesScreenQuality")});
    ASSERT_TRUE(screen.clickText(*preferences, suite.text(QStringLiteral("LOC_PreferencesSound")))) << "no Sound page";
    expectComboBoxesHeardBy(reader, {QStringLiteral("LOC_PreferencesNotificationSound"), QStringLiteral("LOC_PreferencesPrivacyMaskSound")});
    screen.keep(screen.grab(*preferences), QStringLiteral("preferences-sound"));
    expectNamed(reader, QStringLiteral("Preferences' Sound page"), QStringLiteral("Preferences"));
    screen.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*preferences); }, Long)) << "Ctrl+W";

    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("About Tessera"),
             QStringLiteral("Escape"));
    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Keyboard Shortcuts"),
             QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Escape"));
    fromMenu(reader, *window, QStringLiteral("Help"), QStringLiteral("Diagnostics"), suite.text(QStringLiteral("LOC_Testing")),
             suite.text(QStringLiteral("LOC_Testing")), QStringLiteral("ctrl+w"));

    ASSERT_TRUE(chooseFromTheFileMenu(*window, QStringLiteral("Shared"))) << "File > New Shared Settings Window";
    const auto settings = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(settings) << "no shared-settings window";
    expectNamed(reader, QStringLiteral("the shared-settings window"), suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    screen.focus(*settings);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*settings, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("shared-settings-system-choice"));
    expectNamed(reader, QStringLiteral("the shared-settings window's choice of system"), suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
}

// The request window of a Tessera started from the desktop, its choice of
// system and the console's segment.
TEST_F(ControlNames, EveryControlOfTheRequestWindowIsHeardByWhatItDoes) {
    const auto request = startStandalone({QStringLiteral("--screen-reader"), QStringLiteral("--without-console")});
    ASSERT_TRUE(request);
    ScreenReader reader(suite.environment());
    ASSERT_EQ(reader.problem().toStdString(), std::string());
    expectNamed(reader, QStringLiteral("the request window"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    screen.focus(*request);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Back"));
    }, &shown)) << screen.keep(shown, QStringLiteral("not-verified")).toStdString();
    screen.keep(shown, QStringLiteral("request-system-choice"));
    expectNamed(reader, QStringLiteral("the request window's choice of system"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(screen.clickText(*request, QStringLiteral("Outpost")));
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("not installed"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-console")).toStdString();
    screen.keep(shown, QStringLiteral("console-not-installed"));
    expectNamed(reader, QStringLiteral("the console's segment"), suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
}

} // namespace
