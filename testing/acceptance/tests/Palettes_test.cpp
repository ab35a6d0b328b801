// Every window of the advisor in the desktop's light and dark palettes, kept
// as pictures (<window>-light.png, <window>-dark.png): the advisor window with
// its session, and the windows its menus open. Each word a person reads in
// them stands out of what lies under it at 4.5:1 at least.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/Contrast.h"

namespace {

using namespace acceptance;

class Palettes : public AcceptanceTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString palette() const { return QString::fromLatin1(GetParam()); }

    // The window's picture once it reads the text, kept; its words below 4.5:1 reported.
    void check(const XWindow& window, const QString& name, const QString& reads) {
        SCOPED_TRACE(name.toStdString());
        QImage shown;
        EXPECT_TRUE(screen.waitForPicture(window, [&](const QImage& picture) {
            return reads.isEmpty() || AdvisorScreen::readText(picture).contains(reads);
        }, &shown)) << name.toStdString() << " does not read " << reads.toStdString();
        const QString kept = screen.keep(shown, name + u'-' + palette());
        QStringList low;
        for (const WordContrast& each : wordsBelow(shown))
            low << QStringLiteral("\"%1\" at (%2,%3) %4:1 (%5 on %6)")
                       .arg(each.word.text)
                       .arg(each.word.box.x())
                       .arg(each.word.box.y())
                       .arg(each.ratio, 0, 'f', 2)
                       .arg(each.letters.name(), each.background.name());
        EXPECT_TRUE(low.isEmpty()) << "below 4.5:1 in " << kept.toStdString() << ":\n  " << low.join(QStringLiteral("\n  ")).toStdString();
    }

    // The window the menu item opens, checked, then closed with its key.
    void checkFromMenu(const XWindow& from, const QString& menu, const QString& item, const QString& title, const QString& reads,
                       const QString& name, const QString& closingKey) {
        SCOPED_TRACE(item.toStdString());
        // A click while the window behind takes the keyboard back opens
        // nothing: a person clicks again.
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
            chosen = chooseFromMenu(from, menu, item).has_value();
            if (!chosen)
                screen.key(QStringLiteral("Escape"));
        }
        ASSERT_TRUE(chosen) << menu.toStdString() << " > " << item.toStdString();
        const auto opened = screen.waitForWindow(*application, title);
        ASSERT_TRUE(opened) << "no " << name.toStdString() << " window";
        check(*opened, name, reads);
        screen.key(closingKey);
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*opened); }, Long)) << closingKey.toStdString();
    }
};

TEST_P(Palettes, EveryWindowReadsAtFourAndAHalfToOneAtLeast) {
    const auto window = startSession({QStringLiteral("--palette"), palette()});
    ASSERT_TRUE(window);
    check(*window, QStringLiteral("advisor-window"), QString());

    // The preferences by their keys, Ctrl+comma.
    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+comma"));
    const auto preferences = screen.waitForWindow(*application, QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << "Ctrl+comma opens no preferences";
    check(*preferences, QStringLiteral("preferences"), QString());
    screen.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*preferences); }, Long)) << "Ctrl+W";
    checkFromMenu(*window, QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("Version"),
                  QStringLiteral("about"), QStringLiteral("Escape"));
    checkFromMenu(*window, QStringLiteral("Help"), QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Keyboard Shortcuts"), QString(),
                  QStringLiteral("keyboard-shortcuts"), QStringLiteral("Escape"));
    checkFromMenu(*window, QStringLiteral("Help"), QStringLiteral("Diagnostics"), suite.text(QStringLiteral("LOC_Testing")),
                  QStringLiteral("Begin Test"), QStringLiteral("diagnostics"), QStringLiteral("ctrl+w"));

    ASSERT_TRUE(chooseFromTheFileMenu(*window, QStringLiteral("Shared"))) << "File > New Shared Settings Window";
    const auto settings = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(settings) << "no shared-settings window";
    check(*settings, QStringLiteral("shared-settings"), QStringLiteral("verify"));
}

INSTANTIATE_TEST_SUITE_P(, Palettes, ::testing::Values("light", "dark"), [](const auto& info) { return std::string(info.param); });

} // namespace
