#pragma once

// What an advisor window asks of the application it is part of, in small
// interfaces: how the application runs (ApplicationMode), its list of advisor
// windows, its main menu, the advisor's settings and the reachability it
// keeps, the application delegate's actions (the notifications of a pause),
// the request flow's joins (forgotten when the window closes) and training
// coordinator, and live monitoring. The composition root makes the window
// with them (app/Tessera/composition); tests hand a fake or the
// composition's adapters. Each is required: a window made without one
// refuses to be made. Main thread, unless a method says otherwise.

#include "app/foundation/ApplicationMode.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QWidget;

namespace tessera {

class ApplicationActions;
class JoinBookkeeping;
class LiveMonitoringSignIn;
class TrainingCoordinator;
class TSBaseAdvisorWindowController;

// The application's advisor windows.
class AdvisorWindowList {
public:
    virtual ~AdvisorWindowList() = default;
    // The window in front; none when no window is.
    virtual std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const = 0;
    // A window that closed leaves the list.
    virtual void removeWindow(const std::shared_ptr<TSBaseAdvisorWindowController>& window) = 0;
    virtual std::size_t windowCount() const = 0;
    // Whether a listed window still shows a request.
    virtual bool anyWindowShowsARequest() const = 0;
};

// The application's main menu as a window drives it.
class ApplicationMenu {
public:
    virtual ~ApplicationMenu() = default;
    // 1 while a window asks a question (the menu's session items wait), 0 after.
    virtual void setAppMenuState(int state) = 0;
    virtual void updateMenuItemNewWindow(bool enable) = 0;
    // Shows the main menu's entries in the window where the desktop has no
    // menu bar of its own.
    virtual void attachTo(QWidget* window) = 0;
};

// The advisor's preferences a window applies to its sessions and its masks.
enum class AdvisorPreference { PointerDirection, PointerColor, SystemNotificationSound, PrivacyMaskSound, DisplayQuality,
                               PrivacyMaskMuted };

// The application-wide settings and facts a window reads and sets. Any thread.
class AdvisorApplicationSettings {
public:
    virtual ~AdvisorApplicationSettings() = default;
    // The web service can be reached.
    virtual bool isReachable() const = 0;
    // The storage of recordings can be reached.
    virtual bool isOstromReachable() const = 0;
    // The side panel's product icon is shown on the main window.
    virtual bool enableProductIconOnMainWindow() const = 0;
    virtual void setEnableProductIconOnMainWindow(bool enable) = 0;
    // The next connection is to a headset.
    virtual void setConnectingToVisionPro(bool connecting) = 0;
    // The signed-in advisor's value of a preference; none when it is not set.
    virtual std::optional<QString> preference(AdvisorPreference key) const = 0;
};

// All of them, as a window and its side panel are made with them.
struct AdvisorWindowApplication {
    // Posted by the application when its state (online, offline) changes.
    static inline const QString StatusNotification = QStringLiteral("AppStatusNotification");

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<AdvisorWindowList> windows;
    std::shared_ptr<ApplicationMenu> menu;
    std::shared_ptr<AdvisorApplicationSettings> settings;
    std::shared_ptr<ApplicationActions> actions;
    std::shared_ptr<JoinBookkeeping> joins;
    std::shared_ptr<TrainingCoordinator> training;
    std::shared_ptr<LiveMonitoringSignIn> liveMonitoring;

    // Throws std::invalid_argument, naming the part, when one is missing:
    // who is made without a part of its application is a programming error
    // that every build reports at once.
    void requireAll(const char* who) const;
};

inline void AdvisorWindowApplication::requireAll(const char* who) const {
    const char* missing = !mode             ? "mode"
                          : !windows        ? "windows"
                          : !menu           ? "menu"
                          : !settings       ? "settings"
                          : !actions        ? "actions"
                          : !joins          ? "joins"
                          : !training       ? "training"
                          : !liveMonitoring ? "liveMonitoring"
                                            : nullptr;
    if (missing)
        throw std::invalid_argument(std::string(who) + " is made without the application's " + missing);
}

} // namespace tessera
