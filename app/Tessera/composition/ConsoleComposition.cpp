#include "app/Tessera/composition/ConsoleComposition.h"

#include "app/Tessera/composition/ShellWindowApplication.h"
#include "app/console/ConsoleApplication.h"
#include "app/console/OutpostConsoleContainer.h"
#include "app/console/SAMLCommunication.h"
#include "app/console/TSOutpostAdvisorWindowController.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

namespace {

class ShellConsoleApplication : public ShellWindowApplication<ConsoleApplication> {
public:
    bool isReachable() const override {
        const auto delegate = TSMainViewController::sharedController()->appDelegate();
        return delegate && delegate->isReachable();
    }
};

} // namespace

std::shared_ptr<ConsoleApplication> consoleApplication() {
    return std::make_shared<ShellConsoleApplication>();
}

void composeConsole() {
    const auto application = consoleApplication();
    TSMainViewController::sharedController()->setWindowMaker(
        AdvisorWindowKind::Console, [application] { return std::make_shared<TSOutpostAdvisorWindowController>(application); });
    OutpostConsoleContainer::install(application);
    SAMLCommunication::install(TSMainViewController::sharedController());
}

} // namespace tessera::composition
