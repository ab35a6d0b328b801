#include "app/Tessera/composition/AdvisorWindowComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/window/TSSAdvisorWindowController.h"

#include <utility>

namespace tessera {

namespace {

using composition::ShellCoordinator;

// The coordinator's list of advisor windows; without it, none.
class ShellWindowList final : public AdvisorWindowList {
public:
    explicit ShellWindowList(ShellCoordinator shell) : shell_(std::move(shell)) {}
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindow() const override { return shell_.activeWindow(); }
    void removeWindow(const std::shared_ptr<TSBaseAdvisorWindowController>& window) override {
        shell_.ask([&window](TSMainViewController& main) { main.removeAdvisorWindowController(window); });
    }
    std::size_t windowCount() const override {
        return shell_.ask([](TSMainViewController& main) { return main.advisorWindowControllerArray().size(); });
    }
    bool anyWindowShowsARequest() const override {
        return shell_.ask([](TSMainViewController& main) { return main.isRequestSessionObjectExistsForAdvisorWindowController(); });
    }

private:
    const ShellCoordinator shell_;
};

// The main menu, its state kept by the coordinator; without it the state is
// not kept.
class ShellMenu final : public ApplicationMenu {
public:
    explicit ShellMenu(ShellCoordinator shell) : shell_(std::move(shell)) {}
    void setAppMenuState(int state) override {
        shell_.ask([state](TSMainViewController& main) { main.setAppMenuState(state); });
    }
    void updateMenuItemNewWindow(bool enable) override {
        shell_.ask([enable](TSMainViewController& main) { main.updateMenuItemNewWindow(enable); });
    }
    void attachTo(QWidget* window) override { shell_.attachMainMenu(window); }

private:
    const ShellCoordinator shell_;
};

// The application delegate's settings and the advisor's preferences it keeps.
// Without the delegate the web service is unreachable, the storage counts as
// reachable, no preference is set and nothing is kept.
class ShellSettings final : public AdvisorApplicationSettings {
public:
    explicit ShellSettings(ShellCoordinator shell) : shell_(std::move(shell)) {}
    bool isReachable() const override { return shell_.isReachable(); }
    bool isOstromReachable() const override {
        return shell_.askDelegate([](TSSAppDelegate& delegate) { return std::optional(delegate.isOstromReachable()); })
            .value_or(true);
    }
    bool enableProductIconOnMainWindow() const override {
        return shell_.askDelegate([](TSSAppDelegate& delegate) { return delegate.enableProductIconOnMainWindow(); });
    }
    void setEnableProductIconOnMainWindow(bool enable) override {
        shell_.askDelegate([enable](TSSAppDelegate& delegate) { delegate.setEnableProductIconOnMainWindow(enable); });
    }
    void setConnectingToVisionPro(bool connecting) override {
        shell_.askDelegate([connecting](TSSAppDelegate& delegate) { delegate.setConnectingToVisionPro(connecting); });
    }
    std::optional<QString> preference(AdvisorPreference key) const override {
        return shell_.askDelegate([key](TSSAppDelegate& delegate) {
            const auto manager = delegate.preferencesManager();
            return manager ? manager->getTSPreferenceValueWithKey(preferenceKey(key)) : std::nullopt;
        });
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
    const ShellCoordinator shell_;
};

} // namespace

AdvisorWindowApplication AdvisorWindowComposition::application(const std::shared_ptr<TSMainViewController>& main,
                                                               Parts parts) {
    const ShellCoordinator shell(main);
    return {shell.mode(),
            std::make_shared<ShellWindowList>(shell),
            std::make_shared<ShellMenu>(shell),
            std::make_shared<ShellSettings>(shell),
            std::move(parts.actions),
            std::move(parts.joins),
            std::move(parts.training),
            std::move(parts.liveMonitoring)};
}

std::shared_ptr<ActiveWindowCustomers> AdvisorWindowComposition::activeWindowCustomers(
    const std::shared_ptr<TSMainViewController>& main) {
    return TSSAdvisorWindowController::makeActiveWindowCustomers(std::make_shared<ShellWindowList>(ShellCoordinator(main)));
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
