#pragma once

// What an advisor window's toolbars and their controls stand at, apart from
// the controls: the pointer and drawing selections, scaling, the quality
// slider's position and whether the code is moving it, where the displays
// item stood, the server's switches for messages, the pointer's colour and
// direction and the advisor's pause, the menus' titles and the tool tips.
// What the controls simply stand at is plain fields the window sets and
// reads; what keeps a rule (the server's switches, the pointer menu item that
// stays on, the slider moved by code, the session's pointer put back) is
// member functions. What is enabled, checked, titled or told for a state is
// decided by functions of it (tested as tables); the window sets its controls
// from them.
// Which items a toolbar holds is AdvisorToolbarModel's.
//
// Main queue: the part is the window's, and all of it lives there.

#include "platform/WeakPtr.h"

#include <QString>

#include <functional>
#include <optional>

namespace tessera {

class AdvisorToolbarState {
public:
    // --- the decisions ---------------------------------------------------------------------

    // A toolbar's identifier: the kind's prefix and the window's number.
    static QString toolbarIdentifier(const QString& prefix, int number);
    // The pointer menu item's title (a localisation key) for that selection.
    static QString pointerTitleKey(bool pointerSelected);
    // The pointer controls' arrow is white while the pointer is on or in dark
    // mode, grey otherwise.
    static bool arrowIsWhite(bool pointerSelected, bool darkMode);
    // The pointer menu item: whether it is enabled and, when the window shows
    // a connected session, its title.
    struct PointerMenu {
        bool enabled;
        std::optional<QString> titleKey;
        friend bool operator==(const PointerMenu&, const PointerMenu&) = default;
    };
    static PointerMenu pointerMenu(bool headsetInFront, bool activeWindow, bool connected, bool pausedAndConnected,
                                   bool pointerSelected);
    // A click on the scaling control: whether the view scales the screen then,
    // the event it reports and whether the control is pressed after.
    struct Zoom {
        bool viewScales;
        qint64 eventId;
        const char* eventMessage;
        const char* telemetryId;
        const char* telemetryValue;
        bool scalePressedAfter;
    };
    static Zoom zoom(bool scalePressed);
    // A quality menu item (tags 811 to 814, lowest first) is checked at the
    // slider's position for a computer's connected session.
    static bool qualityItemChecked(int tag, int position, bool handheld, bool connected);
    // The products drawer shown or hidden: the products button's tool tip and
    // the devices menu's title (localisation keys).
    struct DrawerTexts {
        QString toolTipKey;
        QString devicesMenuTitleKey;
        friend bool operator==(const DrawerTexts&, const DrawerTexts&) = default;
    };
    static DrawerTexts drawerTexts(bool shown);

    // What the server turns on or off; each is on until it answers.
    enum class ServerFeature { Messages, PointerColorDirection, PauseResume };
    // The control on which a feature the server turned off says why.
    enum class Explained { MessageToolTip, PauseResumeToolTip };
    static std::optional<Explained> explainedOn(ServerFeature feature, bool enabled);

    // --- what the window's controls stand at: set and read as they are -------------------------

    // The window's number in its toolbars' identifiers.
    int toolbarNumber = 0;
    bool manualMaskingSupported = false;
    // The server's scaling switch; on until it answers.
    bool zoomModeEnabled = true;
    // Where the displays item stood among the visible items when it was taken out.
    qint32 displaysItemIndex = 0;
    bool pointerSelected = false;
    bool drawingSelected = false;
    bool pointerSettingsMenuItemEnabled = true;
    bool scalePressed = false;
    // The quality slider's position, 0 to 3.
    int qualityPosition = 3;
    QString pauseResumeMenuTitle;
    QString devicesMenuTitle;
    QString annotationButtonToolTip;
    QString messageToolTip;

    // --- the toolbars ------------------------------------------------------------------------

    // The toolbar of that identifier is the handhelds' one.
    bool isHandheldToolbar(const QString& identifier) const;

    // --- the server's switches -----------------------------------------------------------------

    void setServerFeature(ServerFeature feature, bool enabled);
    bool serverFeature(ServerFeature feature) const;
    bool messagesEnabled() const { return messages_; }
    bool pointerColorDirectionEnabled() const { return pointerColorDirection_; }
    bool pauseResumeEnabled() const { return pauseResume_; }
    // The pause button's tool tip from the pause texts' one: none while the
    // server turned the advisor's pause off, which keeps its explanation.
    std::optional<QString> pauseResumeToolTip(const std::optional<QString>& toolTipKey) const;

    // --- the pointer and drawing -------------------------------------------------------------

    // While a session's own colour and direction are put back, the choices
    // are not sent to the server again.
    void putBackSessionPointer(const std::function<void()>& putBack);
    bool sendsPointerChoices() const { return !puttingBackSessionPointer_; }
    // The pointer menu item comes on once the server allows the pointer's
    // colour and direction and a session is connected, and stays on.
    void notePointerMenuItem(bool connected);
    bool isPointerMenuItemEnabled() const { return pointerMenuItemEnabled_; }

    // --- scaling and quality -------------------------------------------------------------------

    // The code moves the slider: the slider's change is not the advisor's.
    void moveSliderByCode(const std::function<void()>& move);
    bool isSliderMovedByAdvisor() const { return !movingSlider_; }
    // Whether the slider stood at an end when last noted.
    void noteSliderValue(int value);
    bool isMinQuality() const { return minQuality_; }
    bool isMaxQuality() const { return maxQuality_; }

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    bool messages_ = true;
    bool pointerColorDirection_ = true;
    bool pauseResume_ = true;

    bool puttingBackSessionPointer_ = false;
    bool pointerMenuItemEnabled_ = false;

    bool movingSlider_ = false;
    bool minQuality_ = false;
    bool maxQuality_ = false;
};

} // namespace tessera
