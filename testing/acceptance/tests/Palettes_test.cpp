// Every window of the advisor in the desktop's light and dark palettes, kept
// as pictures (<window>-light.png, <window>-dark.png): the advisor window with
// its session, its pointer and its message popover, the windows its menus
// open with each of their pages and the shared-settings window's choice of
// system; the request window of a Tessera started from the desktop and the
// console's steps. Each
// word a person reads in them stands out of what lies under it at 4.5:1 at
// least.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/Contrast.h"

#include <functional>

namespace {

using namespace acceptance;

class Palettes : public AcceptanceTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString palette() const { return QString::fromLatin1(GetParam()); }

    // The window's picture once it reads the text, kept; its words below 4.5:1 reported.
    QImage check(const XWindow& window, const QString& name, const QString& reads) {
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
        return shown;
    }

    // Each page of the window's list, chosen by a click on its name and checked.
    void checkPages(const XWindow& window, const QStringList& pages, const QString& name) {
        for (const QString& page : pages) {
            SCOPED_TRACE(page.toStdString());
            ASSERT_TRUE(screen.clickText(window, page)) << "no page " << page.toStdString();
            check(window, name + u'-' + page.toLower(), QString());
        }
    }

    // The window the menu item opens, checked, then closed with its key.
    void checkFromMenu(const XWindow& from, const QString& menu, const QString& item, const QString& title, const QString& reads,
                       const QString& name, const QString& closingKey, const std::function<void(const XWindow&)>& more = {}) {
        SCOPED_TRACE(item.toStdString());
        const auto opened = openFromMenu(from, menu, item, title);
        ASSERT_TRUE(opened) << "no " << name.toStdString() << " window";
        check(*opened, name, reads);
        if (more)
            more(*opened);
        screen.key(closingKey);
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*opened); }, Long)) << closingKey.toStdString();
    }
};

TEST_P(Palettes, EveryWindowReadsAtFourAndAHalfToOneAtLeast) {
    const auto window = startSession({QStringLiteral("--palette"), palette()});
    ASSERT_TRUE(window);
    const QImage advisor = check(*window, QStringLiteral("advisor-window"), QString());

    // The pointer's arrow on its segment, above the control's name.
    const auto pointer = AdvisorScreen::find(AdvisorScreen::read(advisor), QStringLiteral("Pointer"));
    ASSERT_TRUE(pointer) << "no Pointer in the toolbar";
    const QRect arrow(QPoint(pointer->left() - 6, pointer->top() - 20), QPoint(pointer->center().x(), pointer->top() - 6));
    const WordContrast onSegment = contrastOf(advisor.convertToFormat(QImage::Format_RGB32), Word{QString(), arrow});
    EXPECT_GE(onSegment.ratio, 4.5) << "the pointer's arrow " << onSegment.letters.name().toStdString() << " on "
                                    << onSegment.background.name().toStdString();

    // The message popover with its counter.
    screen.focus(*window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Message"), toolbar(*window)));
    const auto popover = screen.waitForOtherWindow(*application, {window->id}, QStringLiteral("Cancel"));
    ASSERT_TRUE(popover) << "the message popover opens";
    check(*popover, QStringLiteral("message-popover"), QStringLiteral("Cancel"));
    screen.key(QStringLiteral("Escape"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*popover); }, Long)) << "Escape leaves the popover";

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
                  QStringLiteral("Begin Test"), QStringLiteral("diagnostics"), QStringLiteral("ctrl+w"), [&](const XWindow& diagnostics) {
                      checkPages(diagnostics, {suite.text(QStringLiteral("LOC_Logs")), suite.text(QStringLiteral("LOC_Feedback")),
                                               suite.text(QStringLiteral("LOC_Resources"))},
                                 QStringLiteral("diagnostics"));
                  });

    // The shared-settings window, and its choice of system once the customer is verified.
    ASSERT_TRUE(chooseFromTheFileMenu(*window, QStringLiteral("Shared"))) << "File > New Shared Settings Window";
    const auto settings = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
    ASSERT_TRUE(settings) << "no shared-settings window";
    check(*settings, QStringLiteral("shared-settings"), QStringLiteral("verify"));
    screen.focus(*settings);
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    // Once the tiles are filled with the customer's devices: before, a busy bar runs.
    check(*settings, QStringLiteral("shared-settings-system-choice"), QStringLiteral("iPad"));
}

// The request window of a Tessera started from the desktop: its field, its
// choice of system with one tile chosen and one not, and the console's
// segment, whose error links to the console (none is installed).
TEST_P(Palettes, TheRequestWindowAndTheConsoleReadAtFourAndAHalfToOneAtLeast) {
    const auto request = startStandalone({QStringLiteral("--palette"), palette(), QStringLiteral("--without-console")});
    ASSERT_TRUE(request);
    check(*request, QStringLiteral("request-window"), QStringLiteral("verify"));
    screen.focus(*request);
    ASSERT_TRUE(screen.clickFirstText(*request, {QStringLiteral("Corvana ID or phone"), QStringLiteral("phone")}));
    screen.type(Customer);
    screen.key(QStringLiteral("Return"));
    // Once the tiles are filled with the customer's devices: before, a busy
    // bar runs, whose stripes the reader takes for a word.
    check(*request, QStringLiteral("request-system-choice"), QStringLiteral("iPad"));
    ASSERT_TRUE(screen.clickText(*request, QStringLiteral("Outpost")));
    check(*request, QStringLiteral("console-not-installed"), QStringLiteral("not installed"));
}

// The console's steps once the key is read to the customer: the captions of
// the steps done and of those to come.
TEST_P(Palettes, TheConsolesStepsReadAtFourAndAHalfToOneAtLeast) {
    const auto request = startStandalone({QStringLiteral("--palette"), palette()});
    ASSERT_TRUE(request);
    ASSERT_TRUE(connectTheConsole(*request));
    ASSERT_TRUE(screen.clickText(*request, suite.text(QStringLiteral("LOC_OutpostVerbalTitle"))));
    const QString done = suite.text(QStringLiteral("LOC_DoneTitle"));
    ASSERT_TRUE(screen.waitForPicture(*request, [&](const QImage& picture) { return AdvisorScreen::readText(picture).contains(done); }));
    const auto now = screen.refreshed(*request);
    ASSERT_TRUE(now);
    ASSERT_TRUE(screen.clickText(*now, done, QRect(now->frame.width() / 2, 0, now->frame.width() / 2, now->frame.height())));
    check(*request, QStringLiteral("console-steps"), suite.text(QStringLiteral("LOC_OutpostEndSessionTitle")));
}

INSTANTIATE_TEST_SUITE_P(, Palettes, ::testing::Values("light", "dark"), [](const auto& info) { return std::string(info.param); });

} // namespace
