#include "app/window/AdvisorToolbarModel.h"

namespace tessera::toolbar {

QStringList defaultItemIdentifiers(const Profile& profile) {
    QStringList items{FlexibleSpace, ProductsItem, AddNewDeviceItem,
                      profile.pointerColorDirectionEnabled ? AnnotationItem : AnnotationWithoutOptionsItem,
                      DrawingAnnotationItem, PauseResumeItem};
    if (profile.ocrAccess && profile.manualMaskingEnabled)
        items << ManualMaskingItem;
    if (profile.messageAccess)
        items << MessageItem;
    items << ScreenShotItem << FlexibleSpace;
    if (!profile.handheldToolbar)
        items << DisplaysItem << FlexibleSpace << ZoomItem << QualityItem;
    return items;
}

QStringList allowedItemIdentifiers(const Profile& profile) {
    QStringList items;
    if (profile.pointerColorDirectionEnabled)
        items << AnnotationItem;
    items << AnnotationWithoutOptionsItem << DrawingAnnotationItem << ZoomItem << CustomItem << DisplaysItem << StatusImageItem
          << QualityItem;
    if (profile.ocrAccess && profile.manualMaskingEnabled)
        items << ManualMaskingItem;
    return items;
}

std::optional<bool> enabledState(const QString& identifier, bool connected, std::optional<bool> paused, bool enabled) {
    const auto is = [&](const QString& other) { return identifier.compare(other, Qt::CaseInsensitive) == 0; };
    if (is(ProductsItem))
        return true;
    const bool followsSession = is(ScreenShotItem) || is(PauseResumeItem) || is(ZoomItem) || is(DisplaysItem) ||
                                is(AnnotationItem) || is(AnnotationWithoutOptionsItem) || is(QualityItem) ||
                                is(DrawingAnnotationItem) || is(ManualMaskingItem);
    if (!followsSession)
        return std::nullopt;
    // Without the customer's screen (before it connects, after a drop) there
    // is nothing to pause, mask, draw on or point at.
    if (!connected)
        return false;
    bool state = enabled || connected;
    if (paused.value_or(false))
        state = false;
    // Paused, the pause item is what resumes.
    if (is(PauseResumeItem))
        state = true;
    if (is(ScreenShotItem) && paused && connected)
        state = !*paused;
    return state;
}

PauseResumeTexts pauseResumeTexts(bool sessionCanPause, std::optional<bool> paused) {
    if (!sessionCanPause)
        return {QStringLiteral("LOC_PauseTitle"), QStringLiteral("LOC_PauseCurrentSessionTitle"),
                QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage")};
    if (!paused)
        return {QStringLiteral("LOC_PauseTitle"), QStringLiteral("LOC_PauseCurrentSessionTitle"),
                QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage")};
    if (*paused)
        return {QStringLiteral("LOC_ResumeTitle"), QStringLiteral("LOC_ResumeCurrentSessionTitle"),
                QStringLiteral("LOC_PauseResumeToolTip")};
    return {QStringLiteral("LOC_PauseTitle"), QStringLiteral("LOC_PauseCurrentSessionTitle"), QStringLiteral("LOC_PauseResumeToolTip")};
}

} // namespace tessera::toolbar
