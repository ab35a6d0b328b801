#include "app/Tessera/composition/ConsoleComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/console/ConsoleApplication.h"
#include "app/console/OutpostConsoleContainer.h"
#include "app/console/SAMLCommunication.h"
#include "app/console/TSOutpostAdvisorWindowController.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

namespace {

class ShellConsoleApplication : public ShellRequestingWindowApplication<ConsoleApplication> {
public:
    using ShellRequestingWindowApplication::ShellRequestingWindowApplication;
    bool isReachable() const override {
        const auto delegate = TSMainViewController::sharedController()->appDelegate();
        return delegate && delegate->isReachable();
    }
};

} // namespace

std::shared_ptr<ConsoleApplication> consoleApplication(std::shared_ptr<SessionWindows> windows,
                                                       std::shared_ptr<JoinBookkeeping> joins) {
    return std::make_shared<ShellConsoleApplication>(std::move(windows), std::move(joins));
}

void composeConsole(std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins) {
    const auto application = consoleApplication(std::move(windows), std::move(joins));
    TSMainViewController::sharedController()->setWindowMaker(
        AdvisorWindowKind::Console, [application] { return std::make_shared<TSOutpostAdvisorWindowController>(application); });
    OutpostConsoleContainer::install(application);
    SAMLCommunication::install(TSMainViewController::sharedController());
}

} // namespace tessera::composition
