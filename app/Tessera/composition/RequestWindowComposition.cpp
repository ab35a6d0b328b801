#include "app/Tessera/composition/RequestWindowComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "app/requestflow/TSScreenSharingRequestWindowController.h"
#include "app/requestflow/TSTamarackHandler.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

namespace {

class ShellRequestFlowApplication : public ShellRequestingWindowApplication<RequestFlowApplication> {
public:
    using ShellRequestingWindowApplication::ShellRequestingWindowApplication;
    std::shared_ptr<ApplicationEnvironment> environment() const override {
        return TSMainViewController::sharedController()->appDelegate();
    }
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindowController() const override {
        return TSMainViewController::sharedController()->getActiveWindowController();
    }
    void hideUnsupportedMenuItems() override {
        const auto controller = TSMainViewController::sharedController();
        controller->hideAddiOSDeviceMenuItemIfNotSupported();
        controller->hideFeedbackIfNotSupported();
    }
};

} // namespace

std::shared_ptr<RequestFlowApplication> requestFlowApplication(std::shared_ptr<SessionWindows> windows,
                                                               std::shared_ptr<JoinBookkeeping> joins) {
    return std::make_shared<ShellRequestFlowApplication>(std::move(windows), std::move(joins));
}

void composeRequestWindow(std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins) {
    const auto controller = TSMainViewController::sharedController();
    controller->setWindowMaker(AdvisorWindowKind::Request,
                               [application = requestFlowApplication(std::move(windows), std::move(joins))] {
        auto window = std::make_shared<TSScreenSharingRequestWindowController>(application);
        window->windowDidLoad();
        return window;
    });
    controller->setConsentResponseHandler([weak = std::weak_ptr(TSTamarackHandler::getInstance())](const QVariantMap& event) {
        if (const auto handler = weak.lock())
            handler->updateConsentResponse(event);
    });
}

} // namespace tessera::composition
