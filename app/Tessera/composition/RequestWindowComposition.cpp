#include "app/Tessera/composition/RequestWindowComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "app/requestflow/TSScreenSharingRequestWindowController.h"
#include "app/requestflow/TSTamarackHandler.h"

namespace tessera::composition {

namespace {

class ShellRequestFlowApplication : public ShellRequestingWindowApplication<RequestFlowApplication> {
public:
    using ShellRequestingWindowApplication::ShellRequestingWindowApplication;
    std::shared_ptr<ApplicationEnvironment> environment() const override { return shell_.environment(); }
    std::shared_ptr<TSBaseAdvisorWindowController> activeWindowController() const override { return shell_.activeWindow(); }
    void hideUnsupportedMenuItems() override {
        shell_.ask([](TSMainViewController& main) {
            main.hideAddiOSDeviceMenuItemIfNotSupported();
            main.hideFeedbackIfNotSupported();
        });
    }
};

} // namespace

std::shared_ptr<RequestFlowApplication> requestFlowApplication(const std::shared_ptr<TSMainViewController>& controller,
                                                               std::shared_ptr<SessionWindows> windows,
                                                               std::shared_ptr<JoinBookkeeping> joins) {
    return std::make_shared<ShellRequestFlowApplication>(controller, std::move(windows), std::move(joins));
}

void composeRequestWindow(const std::shared_ptr<TSMainViewController>& controller,
                          std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins) {
    controller->setWindowMaker(AdvisorWindowKind::Request,
                               [application = requestFlowApplication(controller, std::move(windows), std::move(joins))] {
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
