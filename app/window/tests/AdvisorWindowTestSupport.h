#pragma once

// An advisor window in a signed-in application: the web-service stand-in on
// channel 0, a recording host link on channel 1, the application's bundle,
// sessions that do not connect unless the test connects their view, and a
// window as the application makes it.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/ApplicationComposition.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/WebServiceStandIn.h"
#include "testing/device/DeviceProcess.h"

#include "FakeAdvisorWindowApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace window_testing {

using tessera::SessionInfoKey;

// A session whose start and stop only count; its tab's view connects when
// the test connects it.
class QuietSession : public tessera::TSScreenSharingSession {
public:
    using TSScreenSharingSession::TSScreenSharingSession;
    void startWithOptions(const QVariantMap&, Handler handler) override {
        ++starts;
        startHandler = std::move(handler);
        // The view and the analysis are set up as a start does; nothing connects.
        setupSessionView();
        ++viewsSetUp;
    }
    void stopWithError(const platform::OptionalError&, Handler handler) override {
        ++stops;
        if (handler)
            handler(QVariant(), std::nullopt);
    }
    int starts = 0;
    int stops = 0;
    // Once set up, the session has posted its quality to the windows.
    std::atomic<int> viewsSetUp{0};
    Handler startHandler;
};

// Channel 1: the host messages, recorded.
class HostLink : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant& payload, ReplyHandler) override {
        std::lock_guard lock(mutex);
        sent.append(payload.toMap());
    }
    std::mutex mutex;
    QList<QVariantMap> sent;
};

class AdvisorWindowTest : public ::testing::Test {
protected:
    // The advisor's defaults and files live in the test's own home.
    testing_support::TemporaryHome home;
    // What the libraries are composed with in place of the application's
    // parts; a fixture sets them before SetUp.
    testing_support::ApplicationParts parts;

    void SetUp() override {
        tav::TAVLogger::setLogLevel(3);
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
        platform::UserDefaults::resetStandardUserDefaults();
        platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());
        platform::AlertPresenter::setShared(alerts);
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
        // The libraries are composed with the coordinator's windows, as main composes them.
        const tessera::ComposedApplication composed = testing_support::composeApplication(parts);
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        tessera::TSCommunicationChannel::setChannelForTesting(1, hostLink);
        tessera::TSConfigurationManager::resetForTesting();
        previousFactory = tessera::ScreenSharingSession::setFactory(
            [neighbours = composed.sessionNeighbours()](
                const std::shared_ptr<tessera::TSScreenSharingRequest>& request, const QVariantMap& info) {
                return std::make_shared<QuietSession>(request, info, neighbours);
            });
        signIn(advisorInfo());
        window = std::make_shared<tessera::TSSAdvisorWindowController>(QStringLiteral("W1"), shellApplication());
        tessera::TSMainViewController::sharedController()->addAdvisorWindowController(window);
        window->windowDidLoad();
    }

    void TearDown() override {
        window.reset();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::ScreenSharingSession::setFactory(previousFactory);
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSConfigurationManager::resetForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        platform::Bundle::setMainForTesting(QString());
        tav::TAVLogger::resetForTesting();
        platform::UserDefaults::resetStandardUserDefaults();
    }

    // The signed-in advisor's information the window is made with.
    virtual QVariantMap advisorInfo() const { return {}; }

    // A window's application: the shell of the main view controller the test
    // made last, with the test's actions, joins and training coordinator and
    // the live-monitoring handler, as main hands them.
    tessera::AdvisorWindowApplication shellApplication() const {
        return tessera::AdvisorWindowComposition::application(
            tessera::TSMainViewController::sharedController(),
            {actions, joins, training, tessera::TSLiveMonitoringHandler::getInstance()});
    }

    static void signIn(QVariantMap info) {
        info.insert(QStringLiteral("tesseraId"), QStringLiteral("4242"));
        if (!info.contains(QStringLiteral("screenSharingProfile")))
            info.insert(QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("ocrAccess"), true}});
        const auto session = tessera::TSUserSession::currentSession();
        session->setInfo(info);
        session->setIsSessionValid(true);
    }

    static QVariantMap sessionInfo(int number) {
        return {{SessionInfoKey::ssType, QStringLiteral("TS")},
                {SessionInfoKey::sessionId, QString::number(100 + number)},
                {SessionInfoKey::lsid, QStringLiteral("LS-1")},
                {SessionInfoKey::customerCorvanaId, QStringLiteral("customer%1@example.com").arg(number)},
                {QStringLiteral("CustomerDeviceModel"), QStringLiteral("Model%1").arg(number)}};
    }

    // A request with `count` sessions, each with its tab in the window, the
    // last one selected.
    std::vector<std::shared_ptr<QuietSession>> openTabs(int count) {
        request = tessera::TSScreenSharingRequest::requestWithInfo(sessionInfo(0));
        window->setRequestSession(request);
        std::vector<std::shared_ptr<QuietSession>> sessions;
        for (int i = 0; i < count; ++i) {
            const auto session = std::dynamic_pointer_cast<QuietSession>(request->addSessionWithInfo(sessionInfo(i)));
            EXPECT_TRUE(session);
            if (!session)
                return sessions;
            sessions.push_back(session);
            window->createSession(session);
            EXPECT_TRUE(testing_support::waitUntil([&] { return window->sessionCollection().size() == std::size_t(i + 1); }));
        }
        return sessions;
    }

    // Connects the selected tab's view to a simulated device of that many
    // displays, named after the test, and waits until the device has told
    // its displays and what its pointer can do; the view, or none.
    platform::screensharing::ScreenSharingView* connectSelectedTab(testing_support::DeviceProcess& device, int displays = 1,
                                                                  const QString& size = QStringLiteral("320x200")) {
        const QString account =
            QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (!device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), size, QStringLiteral("--displays"),
                           QString::number(displays)}))
            return nullptr;
        window->window()->show();
        platform::screensharing::ScreenSharingView* view = window->activeSessionView();
        if (!view)
            return nullptr;
        view->connectToURL(account, platform::screensharing::ScreenSharingConnectionOptions());
        const qsizetype screens = displays > 1 ? displays + 1 : 1;
        const bool ready = testing_support::waitUntil([&] {
            return view->isConnected() && view->supportsAssistModeColorChange() && view->screens().size() == screens;
        });
        return ready ? view : nullptr;
    }

    // The host's messages of one event type, as it received them.
    QList<QVariantMap> hostEventsOfType(const QString& type) {
        QList<QVariantMap> events;
        std::lock_guard lock(hostLink->mutex);
        for (const QVariantMap& message : hostLink->sent)
            if (message.value(QStringLiteral("EVENT_TYPE")) == type)
                events.append(message);
        return events;
    }
    QList<QVariantMap> endReports() { return hostEventsOfType(QStringLiteral("SS_ENDED")); }

    // Waits for the reactions queued so far on the main queue.
    static bool drainMainQueue() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        platform::Queue::main()->async([done] { *done = true; });
        return testing_support::waitUntil([&] { return done->load(); });
    }

    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<testing_support::WebServiceStandIn> webService = std::make_shared<testing_support::WebServiceStandIn>();
    std::shared_ptr<HostLink> hostLink = std::make_shared<HostLink>();
    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>();
    std::shared_ptr<FakeJoins> joins = std::make_shared<FakeJoins>();
    std::shared_ptr<FakeTraining> training = std::make_shared<FakeTraining>();
    tessera::ScreenSharingSession::Factory previousFactory;
    std::shared_ptr<tessera::TSScreenSharingRequest> request;
    std::shared_ptr<tessera::TSSAdvisorWindowController> window;
};

} // namespace window_testing
