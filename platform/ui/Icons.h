#pragma once

// The application's icons. The windows ask for them by the names their
// designs give: the system's symbol names ("camera", "sidebar.left"...) and
// freedesktop names ("list-add"...). Each is drawn from the Breeze icon
// theme, which comes with the application, light or dark as the palette is,
// so that the look does not depend on the desktop it runs on.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace platform::ui {

// The icon for a name; an empty icon only for a name that nothing maps.
QIcon icon(const QString& name);

// The theme's name that stands for a name of the designs (the name itself
// when it is already the theme's).
QString themeNameFor(const QString& name);

// Every name of the designs that the table maps.
QStringList mappedIconNames();

// Chooses the light or the dark theme for the application's palette; the
// first icon() does it, a change of the palette calls it again.
void useIconThemeForPalette();

} // namespace platform::ui
