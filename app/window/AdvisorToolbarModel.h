#pragma once

// The advisor window's toolbar decisions, apart from its widgets: which items
// a toolbar shows by default and allows, which items follow the selected
// session's connection and pause, and the pause and resume texts.

#include <QString>
#include <QStringList>

#include <optional>

namespace tessera::toolbar {

inline const QString ProductsItem = QStringLiteral("customToolbarProductsItemID");
inline const QString AnnotationWithoutOptionsItem = QStringLiteral("customToolbarAnnotationItemIDWithoutOptions");
inline const QString AnnotationItem = QStringLiteral("customToolbarAnnotationItemID");
inline const QString CustomItem = QStringLiteral("customToolbarItemId");
inline const QString StatusImageItem = QStringLiteral("customToolbarStatusImageViewItemID");
inline const QString PauseResumeItem = QStringLiteral("CustomToolbarPauseResumeID");
inline const QString ManualMaskingItem = QStringLiteral("CustomManualMaskingID");
inline const QString SessionActionsItem = QStringLiteral("customToolbarForSessionActionsItemID");
inline const QString ZoomItem = QStringLiteral("CustomToolbarZoomInZoomOutID");
inline const QString DisplaysItem = QStringLiteral("customToolbarDisplaysArrayItemID");
inline const QString QualityItem = QStringLiteral("customToolbarForSlideBarItemId");
inline const QString ScreenShotItem = QStringLiteral("CustomToolbarScreenShotID");
inline const QString MessageItem = QStringLiteral("CustomToolbarMessageID");
inline const QString AddNewDeviceItem = QStringLiteral("CustomToolbarAddNewDeviceID");
inline const QString SpaceItem = QStringLiteral("customerToolbarSpaceItemID");
inline const QString DrawingAnnotationItem = QStringLiteral("customToolbarDrawingAnnotationItemID");
inline const QString FlexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");

// What the default and allowed sets depend on.
struct Profile {
    bool messageAccess = false;
    bool ocrAccess = false;
    bool manualMaskingEnabled = false;
    bool pointerColorDirectionEnabled = true;
    bool handheldToolbar = false;
};

QStringList defaultItemIdentifiers(const Profile& profile);
QStringList allowedItemIdentifiers(const Profile& profile);

// The enabled state of an item after the selected session's change: none
// keeps the item's state. The items that act on the customer's screen are
// off while it is not connected, and but for the pause item (which resumes)
// while it is paused.
std::optional<bool> enabledState(const QString& identifier, bool connected, std::optional<bool> paused, bool enabled);

// The pause and resume texts (localisation keys); a tool tip of none leaves it.
struct PauseResumeTexts {
    QString itemLabel;
    QString menuTitle;
    std::optional<QString> toolTip;
};
PauseResumeTexts pauseResumeTexts(bool sessionCanPause, std::optional<bool> paused);

} // namespace tessera::toolbar
