// Every window of the advisor in the desktop's light and dark palettes, kept
// as pictures (<window>-light.png, <window>-dark.png): the advisor window with
// its session, its pointer and its message popover, the windows its menus
// open with each of their pages and the shared-settings window's choice of
// system; the request window of a Tessera started from the desktop and the
// console's steps. Each
// word a person reads in them stands out of what lies under it at 4.5:1 at
// least, and what shows that a control is chosen or has the keyboard stands
// out of what is beside it at 3:1: the toolbar's Products once F6 gives it
// the keyboard, the device not chosen in the shared-settings window, and the
// training sheet's Connect and Cancel as Tab goes between them.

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

    // F6 takes the keyboard from the side panel to the toolbar's first item,
    // Products, whose ring shows where it is.
    const auto products = AdvisorScreen::find(AdvisorScreen::read(advisor), suite.text(QStringLiteral("LOC_TSSProductsLabelTitle")));
    ASSERT_TRUE(products) << "no Products in the toolbar";
    const QRect productsButton(QPoint(products->left() - 4, products->top() - 32), QPoint(products->right() + 4, products->top() - 2));
    screen.focus(*window);
    const QImage beforeF6 = screen.grab(*window);
    screen.key(QStringLiteral("F6"));
    QImage afterF6;
    EXPECT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return strongestChange(beforeF6, picture, productsButton) >= 3.0;
    }, &afterF6)) << "Products shows no ring after F6: " << strongestChange(beforeF6, afterF6, productsButton) << ":1";
    screen.keep(afterF6, QStringLiteral("products-after-f6-") + palette());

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
    const QImage choice = check(*settings, QStringLiteral("shared-settings-system-choice"), QStringLiteral("iPad"));
    // The customer has no iPhone or iPad: its radio button, above its caption
    // and below its picture, is the one not chosen.
    const auto handheld = AdvisorScreen::find(AdvisorScreen::read(choice), QStringLiteral("iPhone"));
    ASSERT_TRUE(handheld) << "no iPhone or iPad to choose";
    const QRect radio(QPoint(handheld->left() - 2, handheld->top() - 34), QPoint(handheld->left() + 20, handheld->top() - 10));
    EXPECT_GE(strongestAgainstItsBackground(choice, radio), 3.0) << "the radio button not chosen";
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

    // The training sheet from the File menu: as Tab takes the keyboard
    // between its two buttons, each of them shows it.
    screen.focus(*request);
    screen.key(QStringLiteral("alt+f"));
    ASSERT_TRUE(screen.waitForOtherWindow(*application, {request->id}, QStringLiteral("Training"), std::chrono::seconds(10)));
    screen.key(QStringLiteral("t"));
    const auto training = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_TrainingModeTitle")));
    ASSERT_TRUE(training) << "no training sheet";
    const QImage sheet = check(*training, QStringLiteral("training-sheet"), suite.text(QStringLiteral("LOC_TSSConnectTitle")));
    const QList<Word> words = AdvisorScreen::read(sheet);
    for (const QString& key : {QStringLiteral("LOC_TSSConnectTitle"), QStringLiteral("LOC_TSSCancelLabelTitle")}) {
        SCOPED_TRACE(key.toStdString());
        const auto label = AdvisorScreen::find(words, suite.text(key));
        ASSERT_TRUE(label) << "no button";
        // The button is wider than its word: its ring runs at its edges.
        const QRect button(QPoint(label->center().x() - 110, label->top() - 10), QPoint(label->center().x() + 110, label->bottom() + 10));
        QImage before = screen.grab(*training);
        double strongest = 1;
        for (int tab = 0; tab < 2; ++tab) {
            screen.key(QStringLiteral("Tab"));
            QImage after;
            screen.waitForPicture(*training, [&](const QImage& picture) { return picture != before; }, &after, std::chrono::seconds(5));
            strongest = std::max(strongest, strongestChange(before, after, button));
            before = after;
        }
        EXPECT_GE(strongest, 3.0) << "the keyboard on the button";
    }
    screen.keep(screen.grab(*training), QStringLiteral("training-sheet-focus-") + palette());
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
