#include "app/Tessera/composition/SharedSettingsComposition.h"

#include "app/sharedsettings/window/SharedSettingsWindowApplication.h"
#include "app/sharedsettings/window/SharedSettingsWindowController.h"
#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"

namespace tessera::composition {

namespace {

class ShellSharedSettingsApplication : public SharedSettingsWindowApplication {
public:
    std::shared_ptr<const ApplicationMode> mode() const override { return TSMainViewController::sharedController(); }
    std::optional<int> appEnvironment() const override {
        const auto delegate = TSMainViewController::sharedController()->appDelegate();
        return delegate ? std::optional(delegate->appEnvironment()) : std::nullopt;
    }
    ChannelNeighbours channelNeighbours() const override {
        const auto controller = TSMainViewController::sharedController();
        return ChannelNeighbours(controller, controller->appDelegate(), TSUserSession::currentSession());
    }
    void launchPlexaOrWindlass() override {
        if (const auto delegate = TSMainViewController::sharedController()->appDelegate())
            delegate->launchPlexaOrWindlass();
    }
    void attachMainMenu(QWidget* window) override { MainMenu::attachTo(window); }
};

} // namespace

std::shared_ptr<SharedSettingsWindowApplication> sharedSettingsApplication() {
    return std::make_shared<ShellSharedSettingsApplication>();
}

void composeSharedSettings() {
    TSMainViewController::sharedController()->setSharedSettingsOpener(
        [application = sharedSettingsApplication()](const std::optional<QVariantMap>& request, bool standalone,
                                                    bool closeStandaloneWindowsFirst) {
            SharedSettingsWindowController::open(application, request, standalone, closeStandaloneWindowsFirst);
        });
}

} // namespace tessera::composition
