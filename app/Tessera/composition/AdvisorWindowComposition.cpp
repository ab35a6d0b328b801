#include "app/Tessera/composition/AdvisorWindowComposition.h"

#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/window/TSSAdvisorWindowController.h"

#include <utility>

namespace tessera {

namespace {

using WeakMainViewController = std::weak_ptr<TSMainViewController>;

// How the application runs, as the main view controller says. Without it the
// application is stopped: offline, without a host (standalone, the older
// protocol, no host's name), and no window is left to close.
class ShellMode final : public ApplicationMode {
public:
    explicit ShellMode(WeakMainViewController main) : main_(std::move(main)) {}
    int applicationState() const override {
        const auto main = main_.lock();
        return main ? main->applicationState() : Offline;
    }
    void setApplicationState(int state) override {
        if (const auto main = main_.lock())
            main->setApplicationState(state);
    }
    bool isStandalone() const override {
        const auto main = main_.lock();
        return !main || main->isStandalone();
    }
    void setIsStandalone(bool standalone) override {
        if (const auto main = main_.lock())
            main->setIsStandalone(standalone);
    }
    bool isNewQuillet() const override {
        const auto main = main_.lock();
        return main && main->isNewQuillet();
    }
    void setIsNewQuillet(bool newQuillet) override {
        if (const auto main = main_.lock())
            main->setIsNewQuillet(newQuillet);
    }
    QString hostApp() const override {
        const auto main = main_.lock();
        return main ? main->hostApp() : QString();
    }
    void setHostApp(const QString& hostApp) override {
        if (const auto main = main_.lock())
            main->setHostApp(hostApp);
    }
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override {
        const auto main = main_.lock();
        return main && main->closeAllAdvisorWindowsAndQuitApp(askFirst);
    }

private:
    const WeakMainViewController main_;
};

// The main view controller's list of advisor windows; without it, none.
class ShellWindowList final : public AdvisorWindowList {
public:
    explicit ShellWindowList(WeakMainViewController main) : main_(std::move(main)) {}
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const override {
        const auto main = main_.lock();
        return main ? main->getActiveWindowController() : nullptr;
    }
    void removeWindow(const std::shared_ptr<TSBaseAdvisorWindowController>& window) override {
        if (const auto main = main_.lock())
            main->removeAdvisorWindowController(window);
    }
    std::size_t windowCount() const override {
        const auto main = main_.lock();
        return main ? main->advisorWindowControllerArray().size() : 0;
    }
    bool anyWindowShowsARequest() const override {
        const auto main = main_.lock();
        return main && main->isRequestSessionObjectExistsForAdvisorWindowController();
    }

private:
    const WeakMainViewController main_;
};

// The main menu, its state kept by the main view controller; without it the
// state is not kept.
class ShellMenu final : public ApplicationMenu {
public:
    explicit ShellMenu(WeakMainViewController main) : main_(std::move(main)) {}
    void setAppMenuState(int state) override {
        if (const auto main = main_.lock())
            main->setAppMenuState(state);
    }
    void updateMenuItemNewWindow(bool enable) override {
        if (const auto main = main_.lock())
            main->updateMenuItemNewWindow(enable);
    }
    void attachTo(QWidget* window) override { MainMenu::attachTo(window); }

private:
    const WeakMainViewController main_;
};

// The application delegate's settings and the advisor's preferences it keeps.
// Without the delegate the web service is unreachable, the storage counts as
// reachable, no preference is set and nothing is kept.
class ShellSettings final : public AdvisorApplicationSettings {
public:
    explicit ShellSettings(WeakMainViewController main) : main_(std::move(main)) {}
    bool isReachable() const override {
        const auto delegate = appDelegate();
        return delegate && delegate->isReachable();
    }
    bool isOstromReachable() const override {
        const auto delegate = appDelegate();
        return !delegate || delegate->isOstromReachable();
    }
    bool enableProductIconOnMainWindow() const override {
        const auto delegate = appDelegate();
        return delegate && delegate->enableProductIconOnMainWindow();
    }
    void setEnableProductIconOnMainWindow(bool enable) override {
        if (const auto delegate = appDelegate())
            delegate->setEnableProductIconOnMainWindow(enable);
    }
    void setConnectingToVisionPro(bool connecting) override {
        if (const auto delegate = appDelegate())
            delegate->setConnectingToVisionPro(connecting);
    }
    std::optional<QString> preference(AdvisorPreference key) const override {
        const auto delegate = appDelegate();
        const auto manager = delegate ? delegate->preferencesManager() : nullptr;
        return manager ? manager->getTSPreferenceValueWithKey(preferenceKey(key)) : std::nullopt;
    }

private:
    static int preferenceKey(AdvisorPreference key) {
        switch (key) {
        case AdvisorPreference::PointerDirection:
            return TSPreferencesManager::pointerDirection;
        case AdvisorPreference::PointerColor:
            return TSPreferencesManager::pointerColor;
        case AdvisorPreference::SystemNotificationSound:
            return TSPreferencesManager::systemNotificationSound;
        case AdvisorPreference::PrivacyMaskSound:
            return TSPreferencesManager::privacyMaskSound;
        case AdvisorPreference::DisplayQuality:
            return TSPreferencesManager::displayQuality;
        case AdvisorPreference::PrivacyMaskMuted:
            return TSPreferencesManager::privacyMaskMuted;
        }
        return -1;
    }
    std::shared_ptr<TSSAppDelegate> appDelegate() const {
        const auto main = main_.lock();
        return main ? main->appDelegate() : nullptr;
    }
    const WeakMainViewController main_;
};

} // namespace

AdvisorWindowApplication AdvisorWindowComposition::application(const std::shared_ptr<TSMainViewController>& main,
                                                               Parts parts) {
    const WeakMainViewController weak = main;
    return {std::make_shared<ShellMode>(weak),
            std::make_shared<ShellWindowList>(weak),
            std::make_shared<ShellMenu>(weak),
            std::make_shared<ShellSettings>(weak),
            std::move(parts.actions),
            std::move(parts.joins),
            std::move(parts.training),
            std::move(parts.liveMonitoring)};
}

std::shared_ptr<ActiveWindowCustomers> AdvisorWindowComposition::activeWindowCustomers(
    const std::shared_ptr<TSMainViewController>& main) {
    return TSSAdvisorWindowController::makeActiveWindowCustomers(std::make_shared<ShellWindowList>(main));
}

void AdvisorWindowComposition::install(const std::shared_ptr<TSMainViewController>& main, Parts parts) {
    const AdvisorWindowApplication windowApplication = application(main, std::move(parts));
    windowApplication.requireAll("The advisor window composition");
    main->setWindowMaker(AdvisorWindowKind::Classic, [windowApplication] {
        auto window = std::make_shared<TSSAdvisorWindowController>(QString(), windowApplication);
        window->windowDidLoad();
        return window;
    });
}

} // namespace tessera
