#include "app/Tessera/composition/SharedSettingsComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/sharedsettings/window/SharedSettingsWindowController.h"
#include "app/signin/TSUserSession.h"

namespace tessera::composition {

namespace {

class ShellSharedSettingsApplication : public ShellApplication<SharedSettingsWindowApplication> {
public:
    using ShellApplication::ShellApplication;
    std::optional<int> appEnvironment() const override {
        return shell_.askDelegate([](TSSAppDelegate& delegate) { return std::optional(delegate.appEnvironment()); });
    }
    ChannelNeighbours channelNeighbours() const override {
        return ChannelNeighbours(shell_.mode(), shell_.environment(), TSUserSession::currentSession());
    }
    void launchPlexaOrWindlass() override {
        shell_.askDelegate([](TSSAppDelegate& delegate) { delegate.launchPlexaOrWindlass(); });
    }
};

} // namespace

std::shared_ptr<SharedSettingsWindowApplication> sharedSettingsApplication(
    const std::shared_ptr<TSMainViewController>& controller) {
    return std::make_shared<ShellSharedSettingsApplication>(controller);
}

void composeSharedSettings(const std::shared_ptr<TSMainViewController>& controller) {
    controller->setSharedSettingsOpener([application = sharedSettingsApplication(controller)](
                                            const std::optional<QVariantMap>& request, bool standalone,
                                            bool closeStandaloneWindowsFirst) {
        SharedSettingsWindowController::open(application, request, standalone, closeStandaloneWindowsFirst);
    });
}

} // namespace tessera::composition
