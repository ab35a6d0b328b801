// Saves the pictures that the X server holds for windows, as PNG: the way
// a person looks at the running suite from outside.
//
//   tessera_window_grab [--display :N] --window <id> <out.png>
//   tessera_window_grab [--display :N] --pid <pid> <folder>   (every mapped window of the process)
#include "platform/gui/X11WindowCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

// The exit code is 0 when at least one picture was saved, 2 when the arguments are wrong, and 1
// when the X server, the list of windows or the pictures fail.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString display;
    // The display is only looked for in front of the other arguments; once it is cut off, both
    // forms of the call have the same three words.
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--display")) {
        display = arguments[1];
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 3 || (arguments[0] != QLatin1String("--window") && arguments[0] != QLatin1String("--pid"))) {
        std::fprintf(stderr, "usage: tessera_window_grab [--display :N] --window <id> <out.png> | --pid <pid> <folder>\n");
        return 2;
    }
    const auto capture = platform::X11WindowCapture::connect(display);
    if (!capture) {
        std::fprintf(stderr, "tessera_window_grab: no X server answers\n");
        return 1;
    }
    bool number = false;
    // Base 0 lets the prefix decide, so 0x1e00007 and 31457287 name the same window.
    const qint64 value = arguments[1].toLongLong(&number, 0);
    if (!number) {
        std::fprintf(stderr, "tessera_window_grab: not a number: %s\n", qPrintable(arguments[1]));
        return 2;
    }
    if (arguments[0] == QLatin1String("--window")) {
        const QImage picture = capture->captureWindow(quint32(value));
        if (picture.isNull() || !picture.save(arguments[2])) {
            std::fprintf(stderr, "tessera_window_grab: no picture of window %s\n", qPrintable(arguments[1]));
            return 1;
        }
        return 0;
    }
    const auto content = capture->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
    if (!content) {
        std::fprintf(stderr, "tessera_window_grab: %s\n", qPrintable(content.error().localizedDescription()));
        return 1;
    }
    QDir().mkpath(arguments[2]);
    int saved = 0;
    for (const platform::ShareableWindow& window : content->windows) {
        // A window whose owner is not known cannot be matched to a process and is passed over.
        if (!window.owningApplication || window.owningApplication->processIdentifier != value)
            continue;
        const QImage picture = capture->captureWindow(window.windowID);
        // The file is named by the window's id in hexadecimal, for example 0x1e00007.png, and that
        // id can be given to --window as it stands.
        const QString path = QDir(arguments[2]).filePath(QStringLiteral("0x%1.png").arg(window.windowID, 0, 16));
        if (!picture.isNull() && picture.save(path)) {
            std::printf("%s %dx%d\n", qPrintable(path), picture.width(), picture.height());
            ++saved;
        }
    }
    // One failed picture does not spoil the others, but a process with no picture at all counts as
    // a failure.
    return saved > 0 ? 0 : 1;
}
