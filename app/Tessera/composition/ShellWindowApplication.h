#pragma once

// What the window libraries ask of the application, answered by the shell:
// the coordinator (the main view controller) main hands each composition,
// its delegate and the main menu. A window library's own interface derives
// from WindowApplication (or, for the shared-settings window, asks how the
// application runs and for the main menu); its adapter derives from the
// templates below with that interface and adds the rest.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <memory>
#include <type_traits>

namespace tessera::composition {

// How the application runs, as the coordinator says, followed weakly: the
// coordinator keeps the window makers and openers, and lists the windows,
// that hold its mode. Once the coordinator is gone the application has
// stopped, and the mode answers as a fresh application's (online, started by
// a host of the older protocol, the host "Bastion"), sets nothing and closes
// no window. Any thread asks it, as it asks the coordinator.
class ShellMode final : public ApplicationMode {
public:
    explicit ShellMode(std::weak_ptr<TSMainViewController> coordinator) : coordinator_(std::move(coordinator)) {}
    int applicationState() const override { return follow(&ApplicationMode::applicationState); }
    void setApplicationState(int state) override { follow(&ApplicationMode::setApplicationState, state); }
    bool isStandalone() const override { return follow(&ApplicationMode::isStandalone); }
    void setIsStandalone(bool standalone) override { follow(&ApplicationMode::setIsStandalone, standalone); }
    bool isNewQuillet() const override { return follow(&ApplicationMode::isNewQuillet); }
    void setIsNewQuillet(bool newQuillet) override { follow(&ApplicationMode::setIsNewQuillet, newQuillet); }
    QString hostApp() const override { return follow(&ApplicationMode::hostApp); }
    void setHostApp(const QString& hostApp) override { follow(&ApplicationMode::setHostApp, hostApp); }
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override {
        return follow(&ApplicationMode::closeAllAdvisorWindowsAndQuitApp, askFirst);
    }

private:
    // The coordinator's answer while it runs, else the fresh mode's.
    template <class Method, class... Args>
    std::invoke_result_t<Method, ApplicationMode&, const Args&...> follow(Method method, const Args&... args) const {
        const std::shared_ptr<ApplicationMode> coordinator = coordinator_.lock();
        return ((coordinator ? *coordinator : *stopped_).*method)(args...);
    }

    const std::weak_ptr<TSMainViewController> coordinator_;
    // Keeps no state but its own: any thread may ask it.
    const std::unique_ptr<ApplicationMode> stopped_ = std::make_unique<ApplicationMode>();
};

// The coordinator an adapter answers through, held weakly, as the mode
// follows it; its delegate is the one it has at each call (a test may
// replace it). Copies answer through the same coordinator and mode.
//
// Once the coordinator is gone the application has stopped, and this is the
// one place where its adapters learn it: ask() and askDelegate() do nothing
// and answer none, NO or 0 (no window, no access, no delegate), the mode
// answers as ShellMode says and the environment is a fresh application's.
//
// What several window libraries ask alike is answered here once: the mode,
// the environment, the window in front, the web service's reachability and
// the main menu on a window.
class ShellCoordinator {
public:
    explicit ShellCoordinator(const std::shared_ptr<TSMainViewController>& coordinator)
        : coordinator_(coordinator), mode_(std::make_shared<ShellMode>(coordinator)) {
        if (!coordinator)
            qFatal("A window library was composed without the application's coordinator");
    }

    // call(coordinator)'s answer, or a stopped application's.
    template <class Call>
    auto ask(Call call) const {
        using Answer = std::invoke_result_t<Call, TSMainViewController&>;
        const std::shared_ptr<TSMainViewController> coordinator = coordinator_.lock();
        if constexpr (std::is_void_v<Answer>) {
            if (coordinator)
                call(*coordinator);
        } else {
            return coordinator ? call(*coordinator) : Answer{};
        }
    }
    // call(delegate)'s answer; without a delegate, as ask() answers without
    // a coordinator.
    template <class Call>
    auto askDelegate(Call call) const {
        using Answer = std::invoke_result_t<Call, TSSAppDelegate&>;
        const std::shared_ptr<TSSAppDelegate> delegate = ask([](TSMainViewController& main) { return main.appDelegate(); });
        if constexpr (std::is_void_v<Answer>) {
            if (delegate)
                call(*delegate);
        } else {
            return delegate ? call(*delegate) : Answer{};
        }
    }
    // How the application runs. It does not keep the coordinator: a window
    // may hold it.
    std::shared_ptr<ApplicationMode> mode() const { return mode_; }
    // The delegate's environment; none while the coordinator has no delegate.
    std::shared_ptr<ApplicationEnvironment> environment() const {
        if (const std::shared_ptr<TSMainViewController> coordinator = coordinator_.lock())
            return coordinator->appDelegate();
        return stoppedEnvironment_;
    }
    // The listed window in front; none before one is.
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const {
        return ask([](TSMainViewController& main) { return main.getActiveWindowController(); });
    }
    // The web service can be reached, as the delegate keeps it.
    bool isReachable() const {
        return askDelegate([](TSSAppDelegate& delegate) { return delegate.isReachable(); });
    }
    // The main menu's entries on the window, where the desktop has no menu
    // bar of its own.
    static void attachMainMenu(QWidget* window) { MainMenu::attachTo(window); }

private:
    const std::weak_ptr<TSMainViewController> coordinator_;
    const std::shared_ptr<ShellMode> mode_;
    // A fresh environment keeps no state but its own: any thread may ask it.
    const std::shared_ptr<ApplicationEnvironment> stoppedEnvironment_ = std::make_shared<ApplicationEnvironment>();
};

// How the application runs and the main menu, for any window.
template <class Interface>
class ShellApplication : public Interface {
public:
    explicit ShellApplication(const std::shared_ptr<TSMainViewController>& coordinator) : shell_(coordinator) {}
    std::shared_ptr<const ApplicationMode> mode() const override { return shell_.mode(); }
    void attachMainMenu(QWidget* window) override { shell_.attachMainMenu(window); }

protected:
    const ShellCoordinator shell_;
};

// What every window the coordinator lists asks (WindowApplication).
template <class Interface>
class ShellWindowApplication : public ShellApplication<Interface> {
public:
    using ShellApplication<Interface>::ShellApplication;
    bool isAdvisorHasStandaloneAccess() const override {
        return this->shell_.ask([](TSMainViewController& main) { return main.isAdvisorHasStandaloneAccess(); });
    }
    void removeWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window) override {
        this->shell_.ask([&window](TSMainViewController& main) { main.removeWindowController(window); });
    }
};

// The same for a library whose windows also show requests among the
// application's windows and tell the join coordinator: main hands in both.
template <class Interface>
class ShellRequestingWindowApplication : public ShellWindowApplication<Interface> {
public:
    ShellRequestingWindowApplication(const std::shared_ptr<TSMainViewController>& coordinator,
                                     std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins)
        : ShellWindowApplication<Interface>(coordinator), windows_(std::move(windows)), joins_(std::move(joins)) {
        if (!windows_ || !joins_)
            qFatal("A window library was composed without the application's windows or the join coordinator");
    }
    std::shared_ptr<SessionWindows> windows() const override { return windows_; }
    std::shared_ptr<JoinBookkeeping> joins() const override { return joins_; }

private:
    const std::shared_ptr<SessionWindows> windows_;
    const std::shared_ptr<JoinBookkeeping> joins_;
};

} // namespace tessera::composition
