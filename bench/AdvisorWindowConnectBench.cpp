// How long the advisor waits from Connect to the customer's desktop in the
// tab: the web service's acceptance (answered at once on this machine), the
// tab and session made, the invitation, the RFB connection to the simulated
// device and the first frame drawn in the tab's view. Each trial opens a
// window, connects one customer and closes the window; before it, a bare
// screen-sharing view connects to the same device, so that both are measured
// side by side under the same load. Run by hand:
// advisor_window_connect_bench [trials] (50 by default).

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "bench/Figures.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/UserDefaults.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/BuildPaths.h"
#include "testing/FoundationComposition.h"
#include "testing/Waiting.h"
#include "testing/WebServiceStandIn.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tessera::SessionInfoKey;

namespace {

using bench::percentile;

class SinkLink : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant&, ReplyHandler) override {}
};

// The start operation is the web service's acceptance of the customer.
class Window : public tessera::TSSAdvisorWindowController {
public:
    using TSSAdvisorWindowController::TSSAdvisorWindowController;
    void initiateTSStartOperation(const QVariantMap& parameters) override {
        const QVariantMap session{{SessionInfoKey::ssType, QStringLiteral("TS")},
                                  {SessionInfoKey::sessionId, QString::number(300 + trial)},
                                  {SessionInfoKey::lsid, QStringLiteral("LS-%1").arg(trial)},
                                  {SessionInfoKey::customerCorvanaId, parameters.value(QStringLiteral("CUSTOMER_CORVANA_ID"))},
                                  {SessionInfoKey::ssToken, QStringLiteral("token")},
                                  {SessionInfoKey::mode, QStringLiteral("NORMAL")}};
        startOperationDidFinish(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))},
                                            {QStringLiteral("returnParams"), session},
                                            {QStringLiteral("mergeParams"), session}},
                                std::nullopt);
    }
    int trial = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    tav::TAVLogger::setLogLevel(3);
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    platform::UserDefaults::resetStandardUserDefaults();
    platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());
    platform::AlertPresenter::setShared(std::make_shared<platform::RecordingAlertPresenter>());
    const auto webService = std::make_shared<testing_support::WebServiceStandIn>();
    tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
    tessera::TSCommunicationChannel::setChannelForTesting(1, std::make_shared<SinkLink>());
    webService->setReplyForApi(1002, {{QStringLiteral("responseCode"), platform::number(qint64(0))},
                                      {QStringLiteral("returnParams"), QVariantMap()}});
    webService->setReplyForApi(1055, {{QStringLiteral("responseCode"), platform::number(qint64(0))},
                                      {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("isSSTokenValidated"), true}}}});
    webService->setConfiguration({{QStringLiteral("MAX_SESSION_COUNT"), QStringLiteral("3")},
                                  {QStringLiteral("TS_ENVIRONMENT_CODE"), QStringLiteral("PROD")}});
    const auto advisor = tessera::TSUserSession::currentSession();
    advisor->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")},
                      {QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    advisor->setIsSessionValid(true);
    const auto main = tessera::TSMainViewController::sharedController();
    // The windows' own parts of the application: the bench has no request
    // flow and no live monitoring.
    const tessera::AdvisorWindowComposition::Parts parts{
        std::make_shared<tessera::ApplicationActions>(), std::make_shared<tessera::JoinBookkeeping>(),
        std::make_shared<tessera::TrainingCoordinator>(), std::make_shared<tessera::LiveMonitoringSignIn>()};
    main->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
    // The foundation asks the delegate and the advisor's session; the
    // configuration loads once it has them.
    testing_support::composeFoundation(main->appDelegate(), advisor);
    tessera::TSConfigurationManager::validateConfiguration();
    // The sessions ask the coordinator and its delegate; the bench has no
    // windows of the coordinator, training or live monitoring.
    tessera::TSScreenSharingSession::installFactory(tessera::TSScreenSharingSession::Neighbours(
        main, main->appDelegate(), std::make_shared<tessera::SessionWindows>(),
        parts.actions, parts.training, parts.liveMonitoring));

    const QString account = QStringLiteral("bench@customers.example");
    testing_support::DeviceProcess device;
    if (!device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("1920x1080")})) {
        std::fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }
    device.command(QStringLiteral("fill #2a6f3c"));
    const QRgb desktop = qRgb(0x2a, 0x6f, 0x3c);

    // The customer's desktop drawn in the middle of a frame-buffer view.
    const auto showsDesktop = [&](platform::screensharing::ScreenSharingView* view) {
        const QImage shot = view->frameBufferView()->grab().toImage();
        return !shot.isNull() && shot.width() > 10 && shot.pixel(shot.width() / 2, shot.height() / 2) == desktop;
    };

    std::vector<double> waits;
    std::vector<double> bareWaits;
    for (int trial = 0; trial < trials; ++trial) {
        {
            platform::screensharing::ScreenSharingView bare;
            bare.resize(1400, 820);
            bare.show();
            const auto connect = Clock::now();
            bare.connectToURL(account, platform::screensharing::ScreenSharingConnectionOptions::defaultOptions());
            if (!testing_support::waitUntil([&] { return showsDesktop(&bare); }, 60s)) {
                std::fprintf(stderr, "trial %d: the bare view never showed the desktop\n", trial);
                return 1;
            }
            bareWaits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connect).count());
            bare.closeSession();
            if (!device.waitFor(QStringLiteral("client-gone"), 30s)) {
                std::fprintf(stderr, "trial %d: the device did not see the bare view go\n", trial);
                return 1;
            }
        }
        auto window = std::make_shared<Window>(QStringLiteral("W-%1").arg(trial), tessera::AdvisorWindowComposition::application(main, parts));
        window->trial = trial;
        main->addAdvisorWindowController(window);
        main->setActiveWindowController(window);
        window->windowDidLoad();
        window->window()->resize(1400, 900);
        window->window()->show();
        window->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
        window->customerCorvanaIdTextField()->setText(account);
        const QVariantMap parameters = window->createRequestDictionaryForScreenSharingRequest(nullptr);

        const auto connect = Clock::now();
        window->initiateTSStartOperation(parameters);
        const bool shown = testing_support::waitUntil(
            [&] {
                const auto tab = window->getActiveContentViewController();
                return tab && showsDesktop(tab->screenSharingView());
            },
            60s);
        if (!shown) {
            std::fprintf(stderr, "trial %d: the desktop never came\n", trial);
            return 1;
        }
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connect).count());
        window->closeAllSessionsBeforeClosingTheWindow();
        if (!device.waitFor(QStringLiteral("client-gone"), 30s)) {
            std::fprintf(stderr, "trial %d: the device did not see the close\n", trial);
            return 1;
        }
        window.reset();
        testing_support::waitUntil([] { return false; }, 50ms);  // the closed window's last events
    }
    const auto report = [&](const char* what, const std::vector<double>& values) {
        std::printf("%-44s p50 %7.1f ms, p99 %7.1f ms (min %.1f, max %.1f)\n", what, percentile(values, 0.5),
                    percentile(values, 0.99), *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    };
    std::printf("First frame of the customer's desktop, %d starts each, interleaved\n", trials);
    report("bare screen-sharing view, connect", bareWaits);
    report("session tab, from Connect", waits);
    std::printf("%-44s p50 %+7.1f ms, p99 %+7.1f ms\n", "added by window, session and tab", percentile(waits, 0.5) - percentile(bareWaits, 0.5),
                percentile(waits, 0.99) - percentile(bareWaits, 0.99));
    tessera::TSCommunicationChannel::resetForTesting();
    platform::IdentityMessaging::setShared(nullptr);
    return 0;
}
