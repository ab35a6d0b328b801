#pragma once

// What every window asks of the application (WindowApplication), answered by
// the shell: the main view controller of the moment and the main menu. A
// window library's own interface derives from WindowApplication; its adapter
// derives from this with that interface and adds the rest.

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

} // namespace tessera::composition
