#pragma once

// Pictures of widgets that tests take for a person to look at: PNG files
// under the build folder's "screens" folder, one folder per window, each
// state in the light and in the dark palette:
//   <build>/screens/<window>/<state>-light.png, <state>-dark.png

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace testing_support {

// The build folder: the nearest folder above the test's working folder that
// holds the build's cache (the working folder itself when none does).
inline QString screensRoot() {
    QDir folder = QDir::current();
    do {
        if (folder.exists(QStringLiteral("CMakeCache.txt")))
            return folder.filePath(QStringLiteral("screens"));
    } while (folder.cdUp());
    return QDir::current().filePath(QStringLiteral("screens"));
}

// Where the picture of a state goes ("<window>/<state>" names both); the
// folder is made.
inline QString screenshotPath(const QString& name, const QString& appearance) {
    const QString path = QDir(screensRoot()).filePath(name + QLatin1Char('-') + appearance + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// A desktop's dark palette, as the desktops' dark themes give it.
inline QPalette darkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 32), text(232, 232, 235), disabled(128, 128, 132), accent(61, 174, 233);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(55, 55, 59));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, QColor(70, 70, 74));
    dark.setColor(QPalette::Midlight, QColor(60, 60, 64));
    dark.setColor(QPalette::Mid, QColor(40, 40, 43));
    dark.setColor(QPalette::Dark, QColor(25, 25, 27));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, accent);
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, accent);
    dark.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    return dark;
}

enum class Appearance { Light, Dark };

// The widget as it shows now, laid out first, in one palette: the
// application's (light) one or the dark one; whether it was written. The
// application's palette is back as it was afterwards.
inline bool saveScreenshot(QWidget* widget, const QString& name, Appearance appearance) {
    // The windows hear of a new palette through posted events.
    const auto usePalette = [](const QPalette& palette) {
        QApplication::setPalette(palette);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    };
    const QPalette original = QApplication::palette();
    if (appearance == Appearance::Dark)
        usePalette(darkPalette());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const bool written =
        widget->grab().save(screenshotPath(name, appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
    if (appearance == Appearance::Dark)
        usePalette(original);
    return written;
}

// The same in both palettes; whether both were written.
inline bool saveScreenshot(QWidget* widget, const QString& name) {
    const bool light = saveScreenshot(widget, name, Appearance::Light);
    return saveScreenshot(widget, name, Appearance::Dark) && light;
}

} // namespace testing_support
