#include "app/Tessera/composition/AdvisorWindowComposition.h"

#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/window/TSSAdvisorWindowController.h"

#include <utility>

namespace tessera {

namespace {

using MainViewController = AdvisorWindowComposition::MainViewController;

// How the application runs, as the main view controller says; as a fresh
// application without it.
class ShellMode final : public ApplicationMode {
    // The call on the main view controller, held for its length.
    template <typename Call>
    auto with(Call call) const {
        const std::shared_ptr<TSMainViewController> main = main_();
        return main ? call(*main) : call(fresh_);
    }
    const MainViewController main_;
    // A fresh mode keeps no state: any thread may ask it.
    mutable ApplicationMode fresh_;

public:
    explicit ShellMode(MainViewController main) : main_(std::move(main)) {}
    int applicationState() const override {
        return with([](ApplicationMode& mode) { return mode.applicationState(); });
    }
    void setApplicationState(int state) override {
        with([state](ApplicationMode& mode) { mode.setApplicationState(state); });
    }
    bool isStandalone() const override {
        return with([](ApplicationMode& mode) { return mode.isStandalone(); });
    }
    void setIsStandalone(bool standalone) override {
        with([standalone](ApplicationMode& mode) { mode.setIsStandalone(standalone); });
    }
    bool isNewQuillet() const override {
        return with([](ApplicationMode& mode) { return mode.isNewQuillet(); });
    }
    void setIsNewQuillet(bool newQuillet) override {
        with([newQuillet](ApplicationMode& mode) { mode.setIsNewQuillet(newQuillet); });
    }
    QString hostApp() const override {
        return with([](ApplicationMode& mode) { return mode.hostApp(); });
    }
    void setHostApp(const QString& hostApp) override {
        with([&hostApp](ApplicationMode& mode) { mode.setHostApp(hostApp); });
    }
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override {
        return with([askFirst](ApplicationMode& mode) { return mode.closeAllAdvisorWindowsAndQuitApp(askFirst); });
    }

};

// The main view controller's list of advisor windows.
class ShellWindowList final : public AdvisorWindowList {
public:
    explicit ShellWindowList(MainViewController main) : main_(std::move(main)) {}
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const override {
        const auto main = main_();
        return main ? main->getActiveWindowController() : nullptr;
    }
    void removeWindow(const std::shared_ptr<TSBaseAdvisorWindowController>& window) override {
        if (const auto main = main_())
            main->removeAdvisorWindowController(window);
    }
    std::size_t windowCount() const override {
        const auto main = main_();
        return main ? main->advisorWindowControllerArray().size() : 0;
    }
    bool anyWindowShowsARequest() const override {
        const auto main = main_();
        return main && main->isRequestSessionObjectExistsForAdvisorWindowController();
    }

private:
    const MainViewController main_;
};

// The main menu, its state kept by the main view controller.
class ShellMenu final : public ApplicationMenu {
public:
    explicit ShellMenu(MainViewController main) : main_(std::move(main)) {}
    void setAppMenuState(int state) override {
        if (const auto main = main_())
            main->setAppMenuState(state);
    }
    void updateMenuItemNewWindow(bool enable) override {
        if (const auto main = main_())
            main->updateMenuItemNewWindow(enable);
    }
    void attachTo(QWidget* window) override { MainMenu::attachTo(window); }

private:
    const MainViewController main_;
};

// The application delegate's settings and the advisor's preferences it keeps.
class ShellSettings final : public AdvisorApplicationSettings {
public:
    explicit ShellSettings(MainViewController main) : main_(std::move(main)) {}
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
        const auto main = main_();
        return main ? main->appDelegate() : nullptr;
    }
    const MainViewController main_;
};

} // namespace

AdvisorWindowApplication AdvisorWindowComposition::application(MainViewController main) {
    return {std::make_shared<ShellMode>(main), std::make_shared<ShellWindowList>(main), std::make_shared<ShellMenu>(main),
            std::make_shared<ShellSettings>(main)};
}

AdvisorWindowApplication AdvisorWindowComposition::application(const std::shared_ptr<TSMainViewController>& main) {
    return application([weak = std::weak_ptr<TSMainViewController>(main)] { return weak.lock(); });
}

AdvisorWindowApplication AdvisorWindowComposition::applicationOfSharedController() {
    return application([] { return TSMainViewController::sharedController(); });
}

void AdvisorWindowComposition::install(const std::shared_ptr<TSMainViewController>& main) {
    const AdvisorWindowApplication windowApplication = application(main);
    main->setWindowMaker(AdvisorWindowKind::Classic, [windowApplication] {
        auto window = std::make_shared<TSSAdvisorWindowController>(QString(), windowApplication);
        window->windowDidLoad();
        return window;
    });
    TSSAdvisorWindowController::installAsActiveWindowCustomers(windowApplication.windows);
}

} // namespace tessera
