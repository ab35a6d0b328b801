#include "app/Tessera/composition/TesseraComposition.h"

#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/Tessera/composition/DiagnosticsComposition.h"
#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/channels/ApplicationChannels.h"
#include "app/console/BGScreenSharingSession.h"
#include "app/requestflow/TSJoinScreenSharing.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "app/requestflow/screens/TSSystemInfoViewController.h"
#include "app/session/TSSOstromHelper.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/sharedsettings/window/SharedSettingsMainViewController.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringAutoRegistrationWindow.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/DeviceModelTypes.h"

namespace tessera::composition {

ComposedApplication composeTessera(const std::shared_ptr<TSMainViewController>& controller) {
    // The parts made above the shell. The join coordinator asks the
    // coordinator how the application runs and opens and shows requests in
    // its windows; the application's actions are the delegate's; the
    // foundation hears the masked customer of the advisor window in front.
    const std::shared_ptr<SessionWindows> windows = TSMainViewController::makeSessionWindows(controller);
    const std::shared_ptr<TSJoinScreenSharing> joins = std::make_shared<TSJoinScreenSharing>(controller, windows);
    ApplicationParts parts;
    parts.windows = windows;
    parts.actions = TSSAppDelegate::makeApplicationActions(controller->appDelegate());
    parts.joins = joins;
    parts.training = TSTrainingScreenSharing::sharedTrainingScreenSharing();
    parts.sharedSettings = SharedSettingsMainViewController::makeSharedSettingsWindows();
    parts.liveMonitoring = TSLiveMonitoringHandler::getInstance();
    parts.customers = AdvisorWindowComposition::activeWindowCustomers(controller);
    const ComposedApplication composed = composeApplication(controller, std::move(parts));

    // The channels to the web service, the agent and the host ask the
    // coordinator how the application runs, the delegate and the advisor;
    // the upload helper names the environment and the advisor of the
    // uploads. Then the delegate starts, over the composed libraries.
    installApplicationChannels(ChannelNeighbours(controller, composed.delegate, composed.advisor));
    TSSOstromHelper::setShared(std::make_shared<TSSOstromHelper>(composed.delegate, composed.advisor));
    composed.delegate->awakeFromNib();

    // The windows' makers and compositions, and the sessions' factory with
    // the remote-support console's sessions in it.
    AdvisorWindowComposition::install(
        controller, {composed.parts.actions, composed.parts.joins, composed.parts.training, composed.parts.liveMonitoring});
    composeRequestWindow(controller, windows, joins);
    TSScreenSharingSession::installFactory(composed.sessionNeighbours());
    BGScreenSharingSession::installIntoFactory();
    composeConsole(controller, windows, joins);
    composeSharedSettings(controller);
    TSSystemInfoViewController::install();
    composeDiagnostics(controller);
    declareDeviceModelTypes();
    TSLiveMonitoringAutoRegistrationWindow::install();
    return composed;
}

} // namespace tessera::composition
