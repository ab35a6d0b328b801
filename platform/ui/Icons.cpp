/*
 * Looks up a design's name in a fixed table and asks Qt's icon theme for the result. The first
 * request for an icon picks the theme from the window colour, extends the search paths and
 * installs a filter on the application. From then on the filter picks the theme again at each
 * palette change, and a shared flag keeps the one-time setup from being repeated.
 */
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStandardPaths>

#include <map>

namespace platform::ui {

namespace {

// The designs' names and the theme's icons that draw them.
const std::map<QString, QString>& table() {
    static const std::map<QString, QString> names{
        // The advisor window's toolbar.
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-expand-left")},
        {QStringLiteral("scribble"), QStringLiteral("draw-freehand")},
        {QStringLiteral("manualMaskingIcon"), QStringLiteral("view-hidden")},
        {QStringLiteral("checkerboard.rectangle"), QStringLiteral("blurimage")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("arrow.right"), QStringLiteral("draw-arrow-forward")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        // The sessions summary's buttons and states.
        {QStringLiteral("xmark.circle"), QStringLiteral("window-close")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("bolt.horizontal.circle"), QStringLiteral("network-offline")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("list-add")},
        {QStringLiteral("list-add"), QStringLiteral("list-add")},
        {QStringLiteral("chevron.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("chevron.forward"), QStringLiteral("arrow-right")},
    };
    return names;
}

// True once the search paths and the filter are in place; later calls only choose the theme's name
// again.
bool themeChosen = false;

// Follows the application's palette: the desktop turning dark (or light)
// while the application runs brings the matching theme.
class PaletteWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too, so the check on
        // watched keeps this to the application's own event.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            useIconThemeForPalette();
        // The event is only observed and goes on to its receiver.
        return false;
    }
};

} // namespace

void useIconThemeForPalette() {
    if (!themeChosen) {
        // The themes' folders of the machine's data folders, whatever the
        // platform plugin offers (an offscreen one offers none).
        QStringList paths = QIcon::themeSearchPaths();
        // A data folder such as /usr/share adds /usr/share/icons. Added at the end, these folders
        // come after the paths Qt already had, and none is listed twice.
        for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            if (const QString icons = folder + QStringLiteral("/icons"); !paths.contains(icons))
                paths.append(icons);
        QIcon::setThemeSearchPaths(paths);
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(new PaletteWatch(application));
    }
    themeChosen = true;
    const QColor window = QApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and takes the dark theme,
    // #f0f0f0 has 240 and takes the light one.
    QIcon::setThemeName(window.lightness() < 128 ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QString themeNameFor(const QString& name) {
    const auto found = table().find(name);
    // "camera" becomes "camera-photo"; a name not in the table is passed through.
    return found == table().end() ? name : found->second;
}

QStringList mappedIconNames() {
    QStringList names;
    // The names come in the map's sorted order, not in the order written above.
    for (const auto& [name, theme] : table())
        names.append(name);
    return names;
}

QIcon icon(const QString& name) {
    // The theme has to be set before fromTheme looks anything up.
    if (!themeChosen)
        useIconThemeForPalette();
    return QIcon::fromTheme(themeNameFor(name));
}

} // namespace platform::ui
