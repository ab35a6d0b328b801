// How long the whole main menu takes to validate with ten listed advisor
// windows: every menu's opening step and every item's rule, as the menu
// system asks when the advisor opens the menus one after another. The
// server configuration is loaded, the advisor signed in, and the window in
// front is a loaded classic advisor window. Run by hand:
// main_menu_validation_bench [rounds] (2000 by default).

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "app/shell/MainMenu.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "app/signin/SignInNeighbours.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "testing/BuildPaths.h"
#include "testing/FoundationComposition.h"
#include "testing/Waiting.h"
#include "testing/WebServiceStandIn.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    tav::TAVLogger::setLogLevel(3);
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    platform::UserDefaults::resetStandardUserDefaults();
    platform::AlertPresenter::setShared(std::make_shared<platform::RecordingAlertPresenter>());
    const auto webService = std::make_shared<testing_support::WebServiceStandIn>();
    tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
    webService->setConfiguration({{QStringLiteral("MAX_SESSION_COUNT"), QStringLiteral("4")},
                                  {QStringLiteral("MAX_REQUESTS"), QStringLiteral("20")},
                                  {QStringLiteral("ENABLE_SCREENSHOT_MODE"), QStringLiteral("YES")},
                                  {QStringLiteral("TS_ENABLE_PAUSE_RESUME"), QStringLiteral("YES")},
                                  {QStringLiteral("TS_ENABLE_MESSAGES"), QStringLiteral("YES")}});
    const auto advisor = tessera::TSUserSession::currentSession();
    advisor->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")},
                      {QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("standaloneAccess"), true}}},
                      {QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}, {QStringLiteral("iOSSupport"), 1}}}});
    advisor->setIsSessionValid(true);
    const auto main = tessera::TSMainViewController::sharedController();
    // The windows' own parts of the application: the bench has no request
    // flow and no live monitoring.
    const tessera::AdvisorWindowComposition::Parts parts{
        std::make_shared<tessera::ApplicationActions>(), std::make_shared<tessera::JoinBookkeeping>(),
        std::make_shared<tessera::TrainingCoordinator>(), std::make_shared<tessera::LiveMonitoringSignIn>()};
    const auto delegate = std::make_shared<tessera::TSSAppDelegate>();
    main->setAppDelegate(delegate);
    // The foundation asks the delegate and the advisor's session.
    testing_support::composeFoundation(delegate, advisor);
    main->setIsStandalone(true);
    tessera::TSConfigurationManager::validateConfiguration();
    if (!testing_support::waitUntil([] { return tessera::TSConfigurationManager::loadedValueForName(QStringLiteral("MAX_REQUESTS")).has_value(); })) {
        std::fprintf(stderr, "the configuration did not load\n");
        return 1;
    }

    std::vector<std::shared_ptr<tessera::TSSAdvisorWindowController>> windows;
    for (int index = 0; index < 10; ++index) {
        auto window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W%1").arg(index), tessera::AdvisorWindowComposition::application(main, parts));
        window->windowDidLoad();
        window->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo(
            {{QStringLiteral("lsid"), QStringLiteral("LS-%1").arg(index)}, {QStringLiteral("ssType"), QStringLiteral("TS")}}));
        main->addAdvisorWindowController(window);
        windows.push_back(window);
    }
    main->setActiveWindowController(windows.back());

    const auto bar = tessera::MainMenu::build(delegate);
    std::vector<double> times;
    times.reserve(std::size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (QAction* entry : bar->actions())
            if (QMenu* menu = entry->menu()) {
                delegate->menuWillOpen(menu);
                tessera::MainMenu::validateItems(menu, *delegate);
            }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double fraction) { return times[std::min(times.size() - 1, std::size_t(fraction * double(times.size())))]; };
    std::printf("whole main menu validated, 10 listed windows, %d rounds: p50 %.3f ms, p99 %.3f ms\n", rounds, at(0.50), at(0.99));
    for (const auto& window : windows)
        main->removeAdvisorWindowController(window);
    return 0;
}
