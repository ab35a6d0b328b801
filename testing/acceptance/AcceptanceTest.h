#pragma once

// The fixture of the acceptance tests: one suite, what the advisor sees of it,
// and the step most roads begin with, a host's session with the customer's
// desktop in the advisor window. After each test the logs of the run are
// read for what must never be in them.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"
#include "testing/acceptance/Layout.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <cstdlib>

#include <gtest/gtest.h>

namespace acceptance {

// The customer's desktop of the roads: a colour that nothing else in the window has.
inline const QColor DesktopColour(0x2a, 0x6f, 0x97);
inline const QString DesktopFill = QStringLiteral("fill #2a6f97");
// The session key the stand-ins' web service gives the console.
inline const QString ConsoleSessionKey = QStringLiteral("482913775");

// A row of the side panel: its bubble, and whether it is the selected one.
struct SessionRow {
    QRect bubble;
    bool selected = false;
};

// The side panel's rows, top to bottom: the bubbles, grey or (selected)
// blue, that a column just inside the panel's left edge crosses.
inline QList<SessionRow> sessionRows(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int x = image.width() - 265, right = image.width() - 14;
    QList<SessionRow> rows;
    int top = -1;
    bool blue = false;
    for (int y = 60; y <= image.height(); ++y) {
        const QColor c = y < image.height() && x >= 0 ? image.pixelColor(x, y) : QColor();
        const bool grey = c.red() >= 200 && c.red() <= 222 && std::abs(c.red() - c.blue()) < 10 && std::abs(c.red() - c.green()) < 10;
        const bool selected = c.blue() > c.red() + 80;
        if ((grey || selected) && top < 0) {
            top = y;
            blue = selected;
        } else if (!(grey || selected) && top >= 0) {
            if (y - top >= 40)
                rows.append({QRect(QPoint(x, top), QPoint(right, y - 1)), blue});
            top = -1;
        }
    }
    return rows;
}

class AcceptanceTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(suite.logProblems().toStdString(), std::string()) << "in the logs of " << suite.home().toStdString();
        if (HasFailure())
            std::fprintf(stderr, "%s\n", qPrintable(suite.transcript()));
    }

    // The suite run with these options of scripts/run, the device showing
    // the desktop colour, then the host's START: the advisor window, once it
    // shows the customer's desktop.
    std::optional<XWindow> startSession(const QStringList& options = {}, const QVariantMap& startFields = {}) {
        if (!suite.start(options)) {
            ADD_FAILURE() << suite.problem().toStdString();
            return std::nullopt;
        }
        suite.device().command(DesktopFill);
        application = suite.applicationProcess();
        if (!application) {
            ADD_FAILURE() << "the agent started no Tessera";
            return std::nullopt;
        }
        suite.host().start(Customer, startFields);
        if (!suite.host().waitForEvent(QStringLiteral("SESSION_STATUS")) || !suite.device().waitFor(QStringLiteral("connected"), Long)) {
            ADD_FAILURE() << "the session did not open";
            return std::nullopt;
        }
        const auto window = screen.waitForWindow(*application, MaskedCustomer);
        if (!window) {
            ADD_FAILURE() << "no advisor window for the customer";
            return std::nullopt;
        }
        QImage shown;
        if (!screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }, &shown)) {
            ADD_FAILURE() << "the customer's desktop does not show: " << screen.keep(shown, QStringLiteral("no-desktop")).toStdString();
            return std::nullopt;
        }
        screen.keep(shown, QStringLiteral("customer-desktop"));
        return window;
    }

    // The suite run standalone (Tessera started as an advisor starts it),
    // with these options of scripts/run besides, the device showing the
    // desktop colour: the request window, once the advisor is signed in and
    // the identifier field asks to verify.
    std::optional<XWindow> startStandalone(const QStringList& options = {}) {
        if (!suite.start(QStringList{QStringLiteral("--standalone")} + options)) {
            ADD_FAILURE() << suite.problem().toStdString();
            return std::nullopt;
        }
        suite.device().command(DesktopFill);
        if (!(application = suite.waitForApplication())) {
            ADD_FAILURE() << "Tessera did not start";
            return std::nullopt;
        }
        const auto request = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
        QImage shown;
        if (!request || !screen.waitForPicture(*request, [](const QImage& picture) {
                return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
            }, &shown)) {
            ADD_FAILURE() << "no request window with its field: " << screen.keep(shown, QStringLiteral("no-request-window")).toStdString();
            return std::nullopt;
        }
        screen.keep(shown, QStringLiteral("request-window"));
        return request;
    }

    // The suite run with these options of scripts/run, then the host's
    // request of the customer's shared settings: the shared-settings window.
    std::optional<XWindow> startSharedSettings(const QStringList& options = {}) {
        if (!suite.start(options)) {
            ADD_FAILURE() << suite.problem().toStdString();
            return std::nullopt;
        }
        if (!(application = suite.applicationProcess())) {
            ADD_FAILURE() << "the agent started no Tessera";
            return std::nullopt;
        }
        suite.host().command(QStringLiteral("settings ") + Customer);
        const auto window = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_SharedSettingsWindowTitle")));
        if (!window)
            ADD_FAILURE() << "no shared-settings window";
        return window;
    }

    // Chooses the item of the window's File menu: the menu's window, kept.
    std::optional<XWindow> chooseFromTheFileMenu(const XWindow& window, const QString& item) {
        return chooseFromMenu(window, QStringLiteral("File"), item);
    }
    // Chooses the item of the menu of the window's menu bar: the menu's window, kept.
    std::optional<XWindow> chooseFromMenu(const XWindow& window, const QString& menuTitle, const QString& item) {
        if (!screen.clickText(window, menuTitle, QRect(0, 0, 300, 24)))
            return std::nullopt;
        const auto menu = screen.waitForOtherWindow(*application, {window.id}, item);
        if (!menu)
            return std::nullopt;
        screen.keep(screen.grab(*menu), menuTitle.toLower() + QStringLiteral("-menu"));
        return screen.clickText(*menu, item) ? menu : std::nullopt;
    }
    // The window the item of the menu opens, with that title. A click while
    // the window behind takes the keyboard back opens nothing: a person
    // clicks again.
    std::optional<XWindow> openFromMenu(const XWindow& window, const QString& menuTitle, const QString& item, const QString& title) {
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
            chosen = chooseFromMenu(window, menuTitle, item).has_value();
            if (!chosen)
                screen.key(QStringLiteral("Escape"));
        }
        if (!chosen) {
            ADD_FAILURE() << "no " << menuTitle.toStdString() << " > " << item.toStdString();
            return std::nullopt;
        }
        return screen.waitForWindow(*application, title);
    }

    // Chooses the first item of the menu of the window's menu bar from the
    // keyboard, as a person does in a menu too short to read twice (Edit,
    // which holds Preferences alone): the menu's window, kept.
    std::optional<XWindow> chooseFirstOfMenu(const XWindow& window, const QString& menuTitle) {
        if (!screen.clickText(window, menuTitle, QRect(0, 0, 300, 24)))
            return std::nullopt;
        const auto menu = screen.waitForOtherWindow(*application, {window.id});
        if (!menu)
            return std::nullopt;
        screen.keep(screen.grab(*menu), menuTitle.toLower() + QStringLiteral("-menu"));
        screen.key(QStringLiteral("Down"));
        screen.key(QStringLiteral("Return"));
        return menu;
    }

    // The application's window that shows the customer's desktop, once one
    // does, with what it showed.
    std::optional<XWindow> waitForWindowShowingTheDesktop(QImage* shown) {
        std::optional<XWindow> found;
        testing_support::waitUntil([&] {
            for (const XWindow& each : screen.windows(*application)) {
                const QImage picture = screen.grab(each);
                if (shareOfColour(picture, DesktopColour) > 0.2) {
                    found = each;
                    *shown = picture;
                    return true;
                }
            }
            return false;
        }, Long);
        return found;
    }

    // Whether the window shows the automatic mask: its bar names where on the
    // customer's screen the personal data lies, in the texts of Tessera's table.
    bool showsAutomaticMask(const QImage& picture) const {
        const QString bar = AdvisorScreen::readText(picture, QRect(0, 60, picture.width(), 50));
        for (const char* key : {"LOC_KelvaneTopLeftQuadrant", "LOC_KelvaneTopRightQuadrant", "LOC_KelvaneBottomLeftQuadrant",
                                "LOC_KelvaneBottomRightQuadrant", "LOC_KelvaneLeftHalfPortion", "LOC_KelvaneRightHalfPortion",
                                "LOC_KelvaneTopHalfPortion", "LOC_KelvaneBottomHalfPortion", "LOC_KelvaneCenterOfScreen"})
            // Where on the screen ("in the top left ..."), past the words every mask's text begins with.
            if (bar.contains(suite.text(QString::fromLatin1(key)).section(u' ', 3, 6), Qt::CaseInsensitive))
                return true;
        return false;
    }

    // Clicks Connect, which stands at the right end of Back's row on the
    // screens that choose the customer's system (the recognizer reads the
    // default button's title poorly); false when Back does not show.
    bool clickConnectBesideBack(const XWindow& window) {
        const auto shown = screen.refreshed(window);
        const auto back = shown ? AdvisorScreen::find(AdvisorScreen::read(screen.grab(*shown)), QStringLiteral("Back")) : std::nullopt;
        if (!back)
            return false;
        screen.click(*shown, QPoint(shown->frame.width() - 68, back->center().y()));
        return true;
    }

    // What keeps a sheet of the window from reading, as the window shows it
    // with the sheet over it (the picture kept): the sheet's text in a column
    // one word wide or drawn over itself, its button (by its title) above
    // its text, and the window's own lines in the rows the sheet takes.
    QStringList sheetLayoutFaults(const XWindow& window, const XWindow& sheet, const QString& button, const QString& picture) {
        const QImage shown = screen.grab(window);
        screen.keep(shown, picture);
        const QRect part = sheet.frame.translated(-window.frame.topLeft()).intersected(shown.rect());
        if (part.isEmpty())
            return {QStringLiteral("the sheet is not over its window")};
        const QList<Word> words = AdvisorScreen::read(shown);
        const QList<Word> onTheSheet = AdvisorScreen::read(shown, part);
        QStringList faults = layoutFaults(onTheSheet);
        auto pressed = AdvisorScreen::find(onTheSheet, button);
        // The reader takes a button's frame for letters now and then, and
        // misses its title in a large part: it is looked for again under
        // each line, from the last up.
        const QList<Line> lines = linesOf(onTheSheet);
        for (qsizetype index = lines.size() - 1; index >= 0 && !pressed; --index) {
            const QRect under(QPoint(part.left(), lines[index].box.bottom() + 1), part.bottomRight());
            if (under.isValid())
                pressed = AdvisorScreen::find(AdvisorScreen::read(shown, under), button);
        }
        if (!pressed)
            faults << QStringLiteral("no %1 on the sheet at (%2,%3) %4x%5").arg(button).arg(part.left()).arg(part.top()).arg(part.width()).arg(part.height());
        for (const Line& line : lines)
            if (pressed && !line.box.intersects(*pressed) && line.box.top() > pressed->bottom())
                faults << QStringLiteral("\"%1\" stands under the sheet's %2").arg(line.text(), button);
        for (const Line& line : linesBeside(words, part))
            faults << QStringLiteral("the sheet at (%1,%2) %3x%4 sits among the window's \"%5\" at (%6,%7)")
                          .arg(part.left())
                          .arg(part.top())
                          .arg(part.width())
                          .arg(part.height())
                          .arg(line.text())
                          .arg(line.box.left())
                          .arg(line.box.top());
        return faults;
    }

    // The console's segment, the case and Connect; true once the key shows.
    bool connectTheConsole(const XWindow& window) {
        screen.focus(window);
        if (!screen.clickText(window, QStringLiteral("Outpost"))) {
            ADD_FAILURE() << "no console segment";
            return false;
        }
        QImage shown;
        const bool launch = screen.waitForPicture(window, [](const QImage& picture) {
            return AdvisorScreen::readText(picture).contains(QStringLiteral("Enter the case"));
        }, &shown);
        screen.keep(shown, QStringLiteral("console-launch"));
        const auto label = AdvisorScreen::find(AdvisorScreen::read(shown), QStringLiteral("Case ID"));
        if (!launch || !label) {
            ADD_FAILURE() << "no case field: " << AdvisorScreen::readText(shown).toStdString();
            return false;
        }
        screen.click(window, label->center() + QPoint(0, 22));
        screen.type(QStringLiteral("1234567"));
        if (!screen.clickText(window, QStringLiteral("Connect"))) {
            ADD_FAILURE() << "no Connect";
            return false;
        }
        const bool keyShown = screen.waitForPicture(window, [](const QImage& picture) {
            return AdvisorScreen::readText(picture).remove(u' ').contains(ConsoleSessionKey);
        }, &shown);
        screen.keep(shown, QStringLiteral("session-key"));
        if (!keyShown)
            ADD_FAILURE() << "no key: " << AdvisorScreen::readText(shown).toStdString();
        return keyShown;
    }

    // The toolbar's band of the advisor window.
    static QRect toolbar(const XWindow& window) { return QRect(0, 18, window.frame.width(), 50); }

    Suite suite;
    AdvisorScreen screen{screensFolder()};
    std::optional<qint64> application;
};

} // namespace acceptance
