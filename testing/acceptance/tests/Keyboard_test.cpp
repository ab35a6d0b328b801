// The advisor's windows from the keyboard alone, as a screen reader hears
// them: the request window opens with the keyboard in its field, Tab goes
// round every control, each with a name that says what it is, Space chooses Outpost and back, Alt with a menu's
// letter and F10 open the menus and Escape closes them; a menu item's letter
// opens the shared-settings window, where Tab reaches its field and Return
// verifies the customer typed in it.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/ScreenReader.h"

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
}

} // namespace
