#pragma once

// A screen-sharing session against a real view and the simulated customer
// device, with a web service that answers at once (the client configuration,
// the masking configuration with a card record, success for the rest), and
// the masking statuses it posts: for the end-to-end tests and the benchmark.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "app/session/TSKelvaneInterface.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/FoundationComposition.h"
#include "testing/Waiting.h"
#include "testing/WebServiceStandIn.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace session_rig {

using tessera::SessionInfoKey;



// Card numbers as a server describes them.
const QString CardPattern = QStringLiteral(
    "\\b(?:\\d{4}[ -]?\\d{6}[ -]?\\d{4,5}|\\d{4}(?:[ -]?\\d{4}){2}[ -]?\\d{1,4}(?:[ -]?\\d{1,3})?)\\b");

QVariant number(qint64 value) {
    return platform::number(value);
}

// The web service: the client configuration, the masking configuration with
// a card record, and success for everything else, answered at once.
class AnsweringWebService : public tessera::TSTWSChannel {
public:
    AnsweringWebService() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    static inline std::atomic<int> systemInfoTimeout{60};
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        const QString api = platform::stringValue(payload.toMap().value(QStringLiteral("api")));
        {
            std::lock_guard lock(mutex);
            apis.append(api);
        }
        if (handler)
            handler(answerFor(api), std::nullopt);
    }
    static QVariant answerFor(const QString& api) {
        if (api == QLatin1String("1052")) {
            QVariantList configs;
            for (const auto& [name, value] : {std::pair{"TS_ENVIRONMENT_CODE", QStringLiteral("PROD")},
                                              std::pair{"IXS_CACHE_LOAD_INTERVAL", QStringLiteral("600")},
                                              std::pair{"SYSTEM_INFO_REQUEST_TIMEOUT", QString::number(systemInfoTimeout)}})
                configs.append(QVariantMap{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("value"), value}});
            return QVariantMap{{QStringLiteral("responseCode"), number(0)},
                               {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("clientConfigs"), configs}}}};
        }
        if (api == QLatin1String("1032")) {
            const QVariantMap card{{QStringLiteral("name"), QStringLiteral("CreditCard")},
                                   {QStringLiteral("status"), QStringLiteral("enabled")},
                                   {QStringLiteral("textFormat"), QVariantMap{{QStringLiteral("regEx"), CardPattern}}}};
            const QVariantMap configuration{{QStringLiteral("confidanceFrameCount"), number(1)},
                                            {QStringLiteral("enableVisionLogs"), false},
                                            {QStringLiteral("countryList"), QStringList{QStringLiteral("US")}},
                                            {QStringLiteral("languageList"), QStringList{QStringLiteral("en-US")}},
                                            {QStringLiteral("piiSupported"), QVariantList{card}},
                                            {QStringLiteral("kelvaneMaskDisablingIsSupported"), true},
                                            {QStringLiteral("vireoPrivacyMaskingEnabled"), true},
                                            {QStringLiteral("macOSMemoryThreshold"), number(2000)}};
            return QVariantMap{{QStringLiteral("api"), number(1032)},
                               {QStringLiteral("responseCode"), number(0)},
                               {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("kelvaneConfiguration"), configuration}}}};
        }
        if (api == QLatin1String("1055"))
            return QVariantMap{{QStringLiteral("responseCode"), number(0)},
                               {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("isSSTokenValidated"), true}}}};
        return QVariantMap{{QStringLiteral("responseCode"), number(0)}, {QStringLiteral("returnParams"), QVariantMap()}};
    }
    int count(const QString& api) {
        std::lock_guard lock(mutex);
        return int(apis.count(api));
    }
    std::mutex mutex;
    QStringList apis;
};

class SinkLink : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant&, ReplyHandler) override {}
};

class Window : public tessera::ScreenSharingSessionDelagate {
public:
    void startOverlayTimer() override { ++overlayTimers; }
    std::atomic<int> overlayTimers{0};
};

// The statuses posted for the advisor window, from the bridge's queues.
class Statuses {
public:
    Statuses() {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            tessera::TSKelvaneInterface::PiiDetectionStatusNotification, nullptr, [this](const platform::Notification& n) {
                std::lock_guard lock(mutex_);
                all_.push_back({std::chrono::steady_clock::now(), n.userInfo});
            });
    }
    ~Statuses() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    // The first status after `since` that matches.
    std::optional<std::pair<std::chrono::steady_clock::time_point, QVariantMap>> first(
        std::chrono::steady_clock::time_point since, const std::function<bool(const QVariantMap&)>& matches) {
        std::lock_guard lock(mutex_);
        for (const auto& entry : all_)
            if (entry.first >= since && matches(entry.second))
                return entry;
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, QVariantMap>> all_;
    platform::ObserverToken token_ = 0;
};

bool masks(const QVariantMap& status) {
    return status.value(QStringLiteral("piiExists")).toBool();
}

// The application's state for one session: a signed-in advisor whose profile
// enables masking, a standalone application, the answering web service, and
// the view on an offscreen window.
class SessionRig {
public:
    // With `humanMapping`, the advisor's profile also asks for the explicit-content check.
    explicit SessionRig(bool humanMapping = false) {
        tav::TAVLogger::setLogLevel(3);
        platform::UserDefaults::resetStandardUserDefaults();
        platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());
        platform::AlertPresenter::setShared(alerts);
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
        tessera::TSMainViewController::sharedController()->setIsStandalone(true);
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        tessera::TSCommunicationChannel::setChannelForTesting(1, std::make_shared<SinkLink>());
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSKelvaneConfigurationManager::resetForTesting();
        const auto advisor = tessera::TSUserSession::currentSession();
        advisor->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")},
                          {QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")},
                          {QStringLiteral("screenSharingProfile"),
                           QVariantMap{{QStringLiteral("ocrAccess"), true},
                                       {QStringLiteral("humanMappingEnabled"), humanMapping}}}});
        advisor->setIsSessionValid(true);
        // The foundation asks the coordinator's delegate and the advisor's
        // session, as main composes it.
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(), advisor);
        screen.resize(1280, 720);
        screen.show();
    }
    ~SessionRig() {
        AnsweringWebService::systemInfoTimeout = 60;
        if (session)
            session->stopWithError(std::nullopt, nullptr);
        testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        session.reset();
        request.reset();
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSKelvaneConfigurationManager::resetForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        platform::AlertPresenter::setShared(nullptr);
    }
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    // Starts a session for the customer's account through its request and
    // waits for the customer's whole screen; false when it never comes.
    bool startSession(const QString& account, std::chrono::milliseconds patience) {
        request = tessera::TSScreenSharingRequest::requestWithInfo({});
        session = std::make_shared<tessera::TSScreenSharingSession>(
            request, QVariantMap{{SessionInfoKey::ssType, QStringLiteral("TS")},
                                 {SessionInfoKey::sessionId, QStringLiteral("7001")},
                                 {SessionInfoKey::lsid, QStringLiteral("LS-1")},
                                 {SessionInfoKey::customerCorvanaId, account},
                                 {SessionInfoKey::ssToken, QStringLiteral("token-1")},
                                 {SessionInfoKey::mode, QStringLiteral("NORMAL")},
                                 {SessionInfoKey::reconnectScenario, QStringLiteral("NO")}},
            neighbours());
        session->setSessionView(std::make_shared<tessera::PlatformSessionView>(&screen));
        session->setDelegate(window);
        session->startWithOptions({{SessionInfoKey::shouldScaleScreen, true}},
                                  [this](const QVariant&, const platform::OptionalError& error) { startOutcomes.push_back(error); });
        return testing_support::waitUntil([&] { return window->overlayTimers == 1; }, patience);
    }

    // What the rig's sessions ask of the application: its coordinator and
    // the coordinator's delegate; no advisor window, training or live
    // monitoring, and application actions that do nothing.
    static tessera::TSScreenSharingSession::Neighbours neighbours() {
        const auto controller = tessera::TSMainViewController::sharedController();
        return tessera::TSScreenSharingSession::Neighbours(
            controller, controller->appDelegate(), std::make_shared<tessera::SessionWindows>(),
            std::make_shared<tessera::ApplicationActions>(), std::make_shared<tessera::TrainingCoordinator>(),
            std::make_shared<tessera::LiveMonitoringSignIn>());
    }

    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<AnsweringWebService> webService = std::make_shared<AnsweringWebService>();
    std::shared_ptr<Window> window = std::make_shared<Window>();
    platform::screensharing::ScreenSharingView screen;
    std::shared_ptr<tessera::TSScreenSharingRequest> request;
    std::shared_ptr<tessera::TSScreenSharingSession> session;
    std::vector<platform::OptionalError> startOutcomes;
    Statuses statuses;
};

} // namespace session_rig
