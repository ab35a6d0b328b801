#pragma once

// The main menu's rules: whether each entry is enabled, shown, titled or
// checked, as functions over the state the menu reads. The state is taken
// at once from the main view controller, the advisor's profile, the server
// configuration and the window in front (TSMainViewController::menuState);
// the rules themselves touch nothing, so they run without widgets.

#include "app/views/TSBaseAdvisorWindowController.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera::menu {

// The tags that the main menu and this code share.
namespace Tag {
constexpr int AccountMenu = 100;        // its submenu holds 300, 904 and 905
constexpr int EndSession = 300;
constexpr int ResetOutpostPassword = 904;
constexpr int OutpostAccount = 905;
constexpr int ViewMenu = 400;           // its submenu holds 500
constexpr int ShowDevices = 500;
constexpr int HelpMenu = 900;           // its submenu holds a second 904
constexpr int Feedback = 904;
constexpr int NewiOSSession = 1001;     // in the submenu of the File entry
constexpr int NewSharedSettingsWindow = 201;
constexpr int NewVisionOSSession = 901;
constexpr int DebugLogging = 613;
constexpr int JoinTessera = 801;
constexpr int JoinOutpost = 802;
} // namespace Tag

// The actions of the entries whose enabling depends on state.
enum class Action {
    NewWindow,
    NewSharedSettingsWindow,
    NewMacSession,
    NewiOSSession,
    NewVisionOSSession,
    CaptureScreenShot,
    JoinSession,
    ShowTraining,
    PauseResume,
    CloseRequestWindow,
    CloseAllActiveSessionsAndWindow,
    LaunchPlexaOrWindlass,
    Other,
};

struct FrontWindow {
    AdvisorWindowKind kind = AdvisorWindowKind::Classic;
    // Of the kind's own class, not a specialisation of it.
    bool exactClass = true;
    WindowMenuFacts facts;
    // The information of the window's request; none without a request.
    std::optional<QVariantMap> request;
};

struct State {
    int appState = 0;  // 0 online, 1 and 2 offline, 3 launching
    bool standalone = false;
    bool maxRequestConstraint = false;
    bool samlUser = false;
    // Listed classic advisor and request windows, and all listed windows.
    int advisorAndRequestWindows = 0;
    int listedWindows = 0;
    std::optional<FrontWindow> front;
    // The signed-in advisor's information.
    QVariantMap advisorInfo;
    bool retailUnit = false;
    // Restricted access: the application profile's flag, and per kind.
    bool userRestricted = false;
    bool screenSharingRestricted = false;
    bool sharedSettingsRestricted = false;
    bool liveMonitoring = false;
    bool trainingRunning = false;
    bool trainingAccess = false;
    // The shared-settings session's grants.
    bool sharedSettingsStandaloneAccess = false;
    bool sharedSettingsAccess = false;
    bool sharedSettingsRestrictedFlag = false;
    bool sharedSettingsDisplayMenu = false;
    // Stored joins of type "TS" and "RA".
    bool joinTessera = false;
    bool joinOutpost = false;
    bool messagesWindowOpen = false;
    bool debugProfileInstalled = false;
    // The share type of the last window request.
    QString shareType;
    // Major * 10000 + minor * 100 + patch; taken only where a rule reads it.
    int osVersion = 0;
    // A server value when it is there at once (the configuration loaded and
    // holding the name); none otherwise.
    std::function<std::optional<QVariant>(const QString& name)> configuration;

    std::optional<QVariant> configValue(const QString& name) const {
        return configuration ? configuration(name) : std::nullopt;
    }
    bool frontIs(AdvisorWindowKind kind) const { return front && front->kind == kind; }
    bool frontIsExactly(AdvisorWindowKind kind) const { return frontIs(kind) && front->exactClass; }
};

// The new screen-sharing window rule and its lasting effect: the standalone
// access flag to store, none when it stays.
struct StandaloneRule {
    bool enabled = false;
    std::optional<bool> standaloneAccess;
};
StandaloneRule newScreenSharingWindowRule(const State& state);

bool enableDisableMenuItemForWindowFullScreen(const State& state);
bool enableDisableNewSharedSettingsWindowMenuItem(const State& state);
bool enableDisableNewProductMenuItem(const State& state);
bool enableDisableCaptureScreenShotMenuItem(const State& state);
bool enableDisableJoinTesseraSessionMenuItem(const State& state);
bool enableDisableJoinOutpostSessionMenuItem(const State& state);
bool enableDisableTrainingModeMenuItem(const State& state);
bool enableDisablePauseResumeMenuItem(const State& state);
bool enableDisablePauseResumeMenuItemBasedOnTWSResponse(const State& state);
bool enableDisableEndCurrentSessionMenuItem(const State& state);
bool enableDisableCloseWindowMenuItem(const State& state);
bool enableDisableMessagesMenuItemBasedOnTWSResponse(const State& state);
// The delegate's shared condition of the new-session entries.
bool enableDisableViewMenuItems(const State& state);

// Whether the entry of an action is enabled, with the standalone access flag
// the new window rule leaves.
StandaloneRule validate(Action action, const State& state);

// What a menu that is about to open changes.
struct MenuWillOpen {
    bool show201 = false;
    bool show901 = false;
    bool check613 = false;
    // The steps for an advisor restricted for the current share type; none
    // otherwise.
    struct Restricted {
        bool hide904 = false;
        std::optional<bool> enable300;  // none: left as it is
        enum class DevicesItem { Retitle, ValidateByWindow, Leave } devicesItem = DevicesItem::Leave;
    };
    std::optional<Restricted> restricted;
};
MenuWillOpen menuWillOpen(const State& state);

// Item 1001 of the second entry's submenu: shown when the advisor's profile
// supports handhelds and the system is 10.12 or later.
bool isAddiOSDeviceSupported(const State& state);
// The console items 904 and 905 of entry 100 are hidden for SAML advisors;
// the feedback item 904 of entry 900 for retail advisors.
bool hideOutpostAccountItems(const State& state);
bool hideFeedback(const State& state);

} // namespace tessera::menu
