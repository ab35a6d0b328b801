#include "app/window/AdvisorToolbarState.h"

namespace tessera {

QString AdvisorToolbarState::toolbarIdentifier(const QString& prefix, int number) {
    return QStringLiteral("%1_%2").arg(prefix).arg(number);
}

bool AdvisorToolbarState::isHandheldToolbar(const QString& identifier) const {
    return identifier == toolbarIdentifier(QStringLiteral("iOSDeviceSessionToobarIdentifier"), toolbarNumber);
}

QString AdvisorToolbarState::pointerTitleKey(bool pointerSelected) {
    return pointerSelected ? QStringLiteral("LOC_PointerOff") : QStringLiteral("LOC_PointerOn");
}

bool AdvisorToolbarState::arrowIsWhite(bool pointerSelected, bool darkMode) {
    return pointerSelected || darkMode;
}

AdvisorToolbarState::PointerMenu AdvisorToolbarState::pointerMenu(bool headsetInFront, bool activeWindow, bool connected,
                                                                   bool pausedAndConnected, bool pointerSelected) {
    PointerMenu menu{!headsetInFront && activeWindow && connected && !pausedAndConnected, std::nullopt};
    if (activeWindow && connected)
        menu.titleKey = pointerTitleKey(pointerSelected);
    return menu;
}

AdvisorToolbarState::Zoom AdvisorToolbarState::zoom(bool scalePressed) {
    if (scalePressed)
        return {true, 2029, "Scaled Display Off", "TSSAdvisorWindowController.Scaling_Disabled", "Scaling Disabled", false};
    return {false, 2028, "Scaled Display On", "TSSAdvisorWindowController.Scaling_Enabled", "Scaling Enabled", true};
}

bool AdvisorToolbarState::qualityItemChecked(int tag, int position, bool handheld, bool connected) {
    return !handheld && connected && tag == position + 811;
}

AdvisorToolbarState::DrawerTexts AdvisorToolbarState::drawerTexts(bool shown) {
    if (shown)
        return {QStringLiteral("LOC_HideProducts"), QStringLiteral("LOC_HideDevices")};
    return {QStringLiteral("LOC_ShowProducts"), QStringLiteral("LOC_ShowDevices")};
}

std::optional<AdvisorToolbarState::Explained> AdvisorToolbarState::explainedOn(ServerFeature feature, bool enabled) {
    if (enabled)
        return std::nullopt;
    switch (feature) {
    case ServerFeature::Messages:
        return Explained::MessageToolTip;
    case ServerFeature::PauseResume:
        return Explained::PauseResumeToolTip;
    case ServerFeature::PointerColorDirection:
        return std::nullopt;
    }
    return std::nullopt;
}

void AdvisorToolbarState::setServerFeature(ServerFeature feature, bool enabled) {
    mainQueue_.check("the advisor window's toolbar");
    switch (feature) {
    case ServerFeature::Messages:
        messages_ = enabled;
        return;
    case ServerFeature::PointerColorDirection:
        pointerColorDirection_ = enabled;
        return;
    case ServerFeature::PauseResume:
        pauseResume_ = enabled;
        return;
    }
}

bool AdvisorToolbarState::serverFeature(ServerFeature feature) const {
    switch (feature) {
    case ServerFeature::Messages:
        return messages_;
    case ServerFeature::PointerColorDirection:
        return pointerColorDirection_;
    case ServerFeature::PauseResume:
        return pauseResume_;
    }
    return false;
}

std::optional<QString> AdvisorToolbarState::pauseResumeToolTip(const std::optional<QString>& toolTipKey) const {
    if (!toolTipKey || !pauseResume_)
        return std::nullopt;
    return toolTipKey;
}

void AdvisorToolbarState::putBackSessionPointer(const std::function<void()>& putBack) {
    mainQueue_.check("the advisor window's toolbar");
    puttingBackSessionPointer_ = true;
    putBack();
    puttingBackSessionPointer_ = false;
}

void AdvisorToolbarState::notePointerMenuItem(bool connected) {
    mainQueue_.check("the advisor window's toolbar");
    if (pointerColorDirection_ && connected)
        pointerMenuItemEnabled_ = true;
}

void AdvisorToolbarState::moveSliderByCode(const std::function<void()>& move) {
    mainQueue_.check("the advisor window's toolbar");
    movingSlider_ = true;
    move();
    movingSlider_ = false;
}

void AdvisorToolbarState::noteSliderValue(int value) {
    mainQueue_.check("the advisor window's toolbar");
    minQuality_ = value == 0;
    maxQuality_ = value == 3;
}

} // namespace tessera
