#include "app/console/OutpostConsoleContainer.h"

#include "app/console/ConsoleRequestScreen.h"
#include "app/console/TSOutpostScreenSharingRequestViewController.h"
#include "app/console/TSSOutpostViewController.h"
#include "app/requestflow/ConsoleContainer.h"

namespace tessera {

namespace {

class Container : public ConsoleContainer {
public:
    explicit Container(const std::shared_ptr<const ConsoleApplication>& application)
        : container_(std::make_unique<TSSOutpostViewController>(application)) {
        auto screen = std::make_unique<ConsoleRequestScreen>();
        ConsoleRequestScreen& shown = *screen;
        controller_ = TSOutpostScreenSharingRequestViewController::create(std::move(screen), application);
        shown.connectActions(controller_);
        container_->setOutpostRequestViewController(controller_.get());
    }
    ~Container() override {
        // The controller's view lies in the container, which goes first.
        container_.reset();
    }

    void setRequestWindow(std::weak_ptr<TSBaseAdvisorWindowController> window, RequestWindowState* state) override {
        container_->leftOutpostViewController()->requestWindow = state;
        controller_->setWindowController(std::move(window));
    }
    QWidget* view() override { return container_.get(); }
    void setQuilletInfoDictionary(const QVariantMap& request) override { container_->QuilletInfoDictionary = request; }
    void showOutpostScreenSharingRequestView(const QString& caseId) override {
        // The controller's view loads when the console segment first shows,
        // with the host's details of that moment.
        if (!appeared_) {
            appeared_ = true;
            controller_->viewDidLoad();
            controller_->viewWillAppear();
            controller_->viewDidAppear();
        }
        container_->showOutpostScreenSharingRequestView(caseId);
    }
    void showOutpostProgressViewForConsultTransferScenario() override {
        controller_->showOutpostProgressViewForConsultTransferScenario();
    }
    std::shared_ptr<TSScreenSharingRequest> requestSession() const override { return controller_->requestSession(); }
    void executeOutpostEndSessionApiWithResponseHandler(std::function<void()> handler) override {
        controller_->executeOutpostEndSessionApiWithResponseHandler(std::move(handler));
    }

private:
    std::unique_ptr<TSSOutpostViewController> container_;
    std::shared_ptr<TSOutpostScreenSharingRequestViewController> controller_;
    bool appeared_ = false;
};

} // namespace

void OutpostConsoleContainer::install(std::shared_ptr<const ConsoleApplication> application) {
    ConsoleContainer::setMaker([application] { return std::make_unique<Container>(application); });
}

} // namespace tessera
