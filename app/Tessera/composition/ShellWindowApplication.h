#pragma once

// What every window asks of the application (WindowApplication), answered by
// the shell: the main view controller of the moment and the main menu. A
// window library's own interface derives from WindowApplication; its adapter
// derives from this with that interface and adds the rest.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <memory>

namespace tessera::composition {

template <class Interface>
class ShellWindowApplication : public Interface {
public:
    std::shared_ptr<const ApplicationMode> mode() const override { return TSMainViewController::sharedController(); }
    bool isAdvisorHasStandaloneAccess() const override {
        return TSMainViewController::sharedController()->isAdvisorHasStandaloneAccess();
    }
    void removeWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window) override {
        TSMainViewController::sharedController()->removeWindowController(window);
    }
    void attachMainMenu(QWidget* window) override { MainMenu::attachTo(window); }
};

// The same for a library whose windows also show requests among the
// application's windows and tell the join coordinator: main hands in both.
template <class Interface>
class ShellRequestingWindowApplication : public ShellWindowApplication<Interface> {
public:
    ShellRequestingWindowApplication(std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins)
        : windows_(std::move(windows)), joins_(std::move(joins)) {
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
