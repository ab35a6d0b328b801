#include "app/Tessera/composition/ConsoleComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/console/ConsoleApplication.h"
#include "app/console/OutpostConsoleContainer.h"
#include "app/console/SAMLCommunication.h"
#include "app/console/TSOutpostAdvisorWindowController.h"

namespace tessera::composition {

namespace {

class ShellConsoleApplication : public ShellRequestingWindowApplication<ConsoleApplication> {
public:
    using ShellRequestingWindowApplication::ShellRequestingWindowApplication;
    bool isReachable() const override { return shell_.isReachable(); }
};

} // namespace

std::shared_ptr<ConsoleApplication> consoleApplication(const std::shared_ptr<TSMainViewController>& controller,
                                                       std::shared_ptr<SessionWindows> windows,
                                                       std::shared_ptr<JoinBookkeeping> joins) {
    return std::make_shared<ShellConsoleApplication>(controller, std::move(windows), std::move(joins));
}

void composeConsole(const std::shared_ptr<TSMainViewController>& controller, std::shared_ptr<SessionWindows> windows,
                    std::shared_ptr<JoinBookkeeping> joins) {
    const auto application = consoleApplication(controller, std::move(windows), std::move(joins));
    controller->setWindowMaker(AdvisorWindowKind::Console,
                               [application] { return std::make_shared<TSOutpostAdvisorWindowController>(application); });
    OutpostConsoleContainer::install(application);
    SAMLCommunication::install(controller);
}

} // namespace tessera::composition
