#pragma once

// Pictures of widgets that tests take for a person to look at: PNG files in
// the "screenshots" folder of the test's working directory.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QString>
#include <QWidget>

namespace testing_support {

// Where a picture of that name goes (the folder is made).
inline QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    return QDir(QStringLiteral("screenshots")).filePath(name + QStringLiteral(".png"));
}

// The widget as it shows now, laid out first; whether it was written.
inline bool saveScreenshot(QWidget* widget, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().save(screenshotPath(name));
}

} // namespace testing_support
