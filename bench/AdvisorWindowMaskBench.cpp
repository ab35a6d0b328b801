// How long a card shown on the customer's device stays visible in the
// advisor window: from the device's command to the mask drawn over the
// session area (the session's sampling and analysis, the detection result
// taken in, the window's one-second decision step and the mask's views).
// Next to it, Kelvane alone deciding the same frames. Run by hand:
// advisor_window_mask_bench [appearances] (20 by default).

#include "app/session/tests/SessionRig.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/window/MaskingEngine.h"
#include "app/signin/SignInNeighbours.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "bench/Figures.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "frameworks/imageanalysis/KelvaneImageProcessor.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/ui/SystemSound.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tessera::SessionInfoKey;

namespace {

using bench::percentile;

QString fixture(const char* name) {
    return testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)) + QLatin1Char('/') + QLatin1String(name);
}

class SinkLink : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant&, ReplyHandler) override {}
};

// Kelvane alone: the desktop decided, then the card's frame.
std::vector<double> kelvaneAlone(const QString& base, const QString& card, int trials) {
    const QVariantMap configuration =
        session_rig::AnsweringWebService::answerFor(QStringLiteral("1032")).toMap().value(QStringLiteral("returnParams")).toMap()
            .value(QStringLiteral("kelvaneConfiguration")).toMap();
    auto created = kelvane::KelvaneImageProcessor::create(kelvane::KelvaneConfiguration::decode(QVariant(configuration)).value(),
                                                          nullptr, false, nullptr);
    if (!created)
        return {};
    const QImage baseImage = QImage(base).convertToFormat(QImage::Format_RGB32);
    const QImage cardImage = QImage(card).convertToFormat(QImage::Format_RGB32);
    const auto ignore = [](const auto&...) {};
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        created.value()->resetPIIDetection();
        created.value()->process(baseImage, 0, ignore);
        created.value()->process(baseImage, 0, ignore);
        const auto start = Clock::now();
        created.value()->process(cardImage, 0, ignore);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    testing_support::TemporaryHome home;
    platform::SystemSound::setPlayerForTesting([](const QString&) {});

    // The session's world as the session end-to-end rig sets it up: the web
    // service answering every api, the masking configuration, the advisor.
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    session_rig::SessionRig rig;
    tessera::ScreenSharingSession::setFactory(nullptr);
    tessera::TSConfigurationManager::validateConfiguration();
    platform::AlertPresenter::setShared(std::make_shared<platform::RecordingAlertPresenter>());
    tessera::TSCommunicationChannel::setChannelForTesting(1, std::make_shared<SinkLink>());
    const auto main = tessera::TSMainViewController::sharedController();
    // The windows' own parts of the application: the bench has no request
    // flow and no live monitoring.
    const tessera::AdvisorWindowComposition::Parts parts{
        std::make_shared<tessera::ApplicationActions>(), std::make_shared<tessera::JoinBookkeeping>(),
        std::make_shared<tessera::TrainingCoordinator>(), std::make_shared<tessera::LiveMonitoringSignIn>()};
    main->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
    tessera::TSScreenSharingSession::installFactory(session_rig::SessionRig::neighbours());

    const QString account = QStringLiteral("mask-bench@customers.example");
    testing_support::DeviceProcess device;
    if (!device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("1920x1080")})) {
        std::fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }
    const QString desktop = home.filePath(QStringLiteral("desktop.png"));
    device.command(QStringLiteral("snapshot ") + desktop);
    device.waitFor(QStringLiteral("snapshot"));
    const QString card = fixture("checkout.png");

    auto window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W-BENCH"), tessera::AdvisorWindowComposition::application(main, parts));
    main->addAdvisorWindowController(window);
    main->setActiveWindowController(window);
    window->windowDidLoad();
    // Twenty masks in a few minutes are what the flicker guard is there to
    // stop: it is off here.
    window->masking().setKelvaneMaskDisablingIsSupported(false);
    window->window()->resize(2400, 1300);
    window->window()->show();
    const QVariantMap info{{SessionInfoKey::ssType, QStringLiteral("TS")},
                           {SessionInfoKey::sessionId, QStringLiteral("7001")},
                           {SessionInfoKey::lsid, QStringLiteral("LS-BENCH")},
                           {SessionInfoKey::customerCorvanaId, account},
                           {SessionInfoKey::ssToken, QStringLiteral("token")},
                           {SessionInfoKey::mode, QStringLiteral("NORMAL")},
                           {QStringLiteral("interactionId"), QStringLiteral("INT-BENCH")}};
    const auto request = tessera::TSScreenSharingRequest::requestWithInfo(info);
    request->addSessionWithInfo(info);
    window->createSessionForCustomerFromQuillet(request);
    if (!testing_support::waitUntil([&] { return window->masking().curSessionID() == 7001; }, 60s)) {
        std::fprintf(stderr, "the session's masking never started (%d tabs, connected %d)\n", int(window->sessionCollection().size()),
                     window->activeSessionView() && window->activeSessionView()->isConnected());
        return 1;
    }

    const auto drawn = [&] {
        return window->masking().maskType() == tessera::MaskTypeAutomatic && window->contentView()->graphicsEffect();
    };
    std::vector<double> latencies;
    std::vector<double> detections;
    std::vector<double> onDevice;     // the command -> the card on the device's screen
    std::vector<double> fromDevice;   // the card on the device's screen -> the mask drawn
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phases(0, 999);
    for (int trial = 0; trial < trials; ++trial) {
        device.command(QStringLiteral("load ") + desktop);
        if (!testing_support::waitUntil([&] { return window->masking().maskType() == tessera::MaskTypeNone; }, 60s)) {
            std::fprintf(stderr, "trial %d: the window never unmasked\n", trial);
            return 1;
        }
        // The desktop stays a moment, as a customer's screen does, for a time
        // that puts the card anywhere in the window's one-second step.
        const auto settle = Clock::now();
        const auto stay = 1500ms + std::chrono::milliseconds(phases(random));
        testing_support::waitUntil([&] { return Clock::now() - settle > stay; }, 5s);
        const auto shown = Clock::now();
        while (device.waitFor(QStringLiteral("changed"), 0ms)) {
        }
        device.command(QStringLiteral("load ") + card);
        if (!testing_support::waitUntil(drawn, 60s)) {
            std::fprintf(stderr, "trial %d: the card was never masked\n", trial);
            return 1;
        }
        const auto masked = Clock::now();
        latencies.push_back(std::chrono::duration<double, std::milli>(masked - shown).count());
        // The device says when the card is on its screen, on the same clock.
        if (const auto change = device.waitFor(QStringLiteral("changed"), 1s)) {
            const Clock::time_point changed{std::chrono::nanoseconds(change->section(u' ', 1, 1).toLongLong())};
            onDevice.push_back(std::chrono::duration<double, std::milli>(changed - shown).count());
            fromDevice.push_back(std::chrono::duration<double, std::milli>(masked - changed).count());
        }
        if (const auto detected = rig.statuses.first(shown, session_rig::masks))
            detections.push_back(std::chrono::duration<double, std::milli>(detected->first - shown).count());
    }
    const std::vector<double> alone = kelvaneAlone(desktop, card, trials);
    std::printf("Card shown -> mask drawn in the advisor window, %d appearances: p50 %.1f ms, p99 %.1f ms (min %.1f, max %.1f)\n",
                trials, percentile(latencies, 0.5), percentile(latencies, 0.99),
                *std::min_element(latencies.begin(), latencies.end()), *std::max_element(latencies.begin(), latencies.end()));
    std::printf("  of which card shown -> the session's detection posted: p50 %.1f ms, p99 %.1f ms\n",
                percentile(detections, 0.5), percentile(detections, 0.99));
    std::printf("  of which the device's loading of the card: p50 %.1f ms, p99 %.1f ms\n", percentile(onDevice, 0.5),
                percentile(onDevice, 0.99));
    std::printf("Card on the device's screen -> mask drawn, %d appearances: p50 %.1f ms, p99 %.1f ms\n", int(fromDevice.size()),
                percentile(fromDevice, 0.5), percentile(fromDevice, 0.99));
    std::printf("Kelvane alone deciding the card's frame after the desktop, %d trials: p50 %.1f ms, p99 %.1f ms\n", trials,
                percentile(alone, 0.5), percentile(alone, 0.99));
    window->closeAllSessionsBeforeClosingTheWindow();
    window.reset();
    return 0;
}
