#pragma once

// What an advisor window asks of the application it is part of, in four
// small interfaces: how the application runs (ApplicationMode), its list of
// advisor windows, its main menu, and the advisor's settings and the
// reachability it keeps. The composition root makes the window with them;
// each answers, where nothing stands behind it, as an application without
// windows, menu or delegate does: no window in front, nothing reachable but
// the storage, no preference set. Main thread, unless a method says
// otherwise.

#include "app/foundation/ApplicationMode.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

class QWidget;

namespace tessera {

class TSBaseAdvisorWindowController;

// The application's advisor windows.
class AdvisorWindowList {
public:
    virtual ~AdvisorWindowList() = default;
    // The window in front; none when no window is.
    virtual std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const { return nullptr; }
    // A window that closed leaves the list.
    virtual void removeWindow(const std::shared_ptr<TSBaseAdvisorWindowController>& /*window*/) {}
    virtual std::size_t windowCount() const { return 0; }
    // Whether a listed window still shows a request.
    virtual bool anyWindowShowsARequest() const { return false; }
};

// The application's main menu as a window drives it.
class ApplicationMenu {
public:
    virtual ~ApplicationMenu() = default;
    // 1 while a window asks a question (the menu's session items wait), 0 after.
    virtual void setAppMenuState(int /*state*/) {}
    virtual void updateMenuItemNewWindow(bool /*enable*/) {}
    // Shows the main menu's entries in the window where the desktop has no
    // menu bar of its own.
    virtual void attachTo(QWidget* /*window*/) {}
};

// The advisor's preferences a window applies to its sessions and its masks.
enum class AdvisorPreference { PointerDirection, PointerColor, SystemNotificationSound, PrivacyMaskSound, DisplayQuality,
                               PrivacyMaskMuted };

// The application-wide settings and facts a window reads and sets. Any thread.
class AdvisorApplicationSettings {
public:
    virtual ~AdvisorApplicationSettings() = default;
    // The web service can be reached.
    virtual bool isReachable() const { return false; }
    // The storage of recordings can be reached.
    virtual bool isOstromReachable() const { return true; }
    // The side panel's product icon is shown on the main window.
    virtual bool enableProductIconOnMainWindow() const { return false; }
    virtual void setEnableProductIconOnMainWindow(bool /*enable*/) {}
    // The next connection is to a headset.
    virtual void setConnectingToVisionPro(bool /*connecting*/) {}
    // The signed-in advisor's value of a preference; none when it is not set.
    virtual std::optional<QString> preference(AdvisorPreference /*key*/) const { return std::nullopt; }
};

// The four together, as a window and its side panel are made with them.
struct AdvisorWindowApplication {
    // Posted by the application when its state (online, offline) changes.
    static inline const QString StatusNotification = QStringLiteral("AppStatusNotification");

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<AdvisorWindowList> windows;
    std::shared_ptr<ApplicationMenu> menu;
    std::shared_ptr<AdvisorApplicationSettings> settings;

    // The same with each missing one answered as by an application without it.
    AdvisorWindowApplication completed() const {
        AdvisorWindowApplication full = *this;
        if (!full.mode)
            full.mode = std::make_shared<ApplicationMode>();
        if (!full.windows)
            full.windows = std::make_shared<AdvisorWindowList>();
        if (!full.menu)
            full.menu = std::make_shared<ApplicationMenu>();
        if (!full.settings)
            full.settings = std::make_shared<AdvisorApplicationSettings>();
        return full;
    }
};

} // namespace tessera
