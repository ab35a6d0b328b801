#include "app/Tessera/composition/RequestWindowComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "app/requestflow/TSScreenSharingRequestWindowController.h"
#include "app/requestflow/TSTamarackHandler.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

namespace {

class ShellRequestFlowApplication : public ShellWindowApplication<RequestFlowApplication> {
public:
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

std::shared_ptr<RequestFlowApplication> requestFlowApplication() {
    return std::make_shared<ShellRequestFlowApplication>();
}

void composeRequestWindow() {
    const auto controller = TSMainViewController::sharedController();
    controller->setWindowMaker(AdvisorWindowKind::Request, [application = requestFlowApplication()] {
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
