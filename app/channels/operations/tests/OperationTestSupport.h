#pragma once

// Support of the operations' tests: channel 0 (the web service) and channel 1
// (the agent link) as fakes that record what is sent and answer when the test
// says, scriptable fakes of the windows, the application delegate, the join
// and training coordinators and the shared-settings windows, and a fixture
// that puts them in place with a bundle of the application's tables, virtual
// main and background queues, a fresh advisor session and an empty operation
// list.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSInboundOperationManager.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/ManualQueue.h"
#include "platform/PropertyList.h"
#include "platform/SharedInstance.h"
#include "platform/UserNotificationCenter.h"
#include "platform/Value.h"
#include "testing/ApplicationComposition.h"
#include "testing/BuildPaths.h"
#include "testing/RecordingLogger.h"
#include "testing/TemporaryHome.h"
#include "testing/WebServiceStandIn.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* os) {
    *os << platform::description(value).toStdString();
}

namespace operations_testing {

using tessera::TSCommunicationChannel;

inline QVariant number(qint64 value) {
    return platform::number(value);
}

// Channel 0: every request is recorded. User and session events (api 1011,
// 1003) are answered with success at once; every other request waits until
// the test answers it.
class FakeWebService : public tessera::TSTWSChannel {
public:
    FakeWebService() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        const QVariantMap request = payload.toMap();
        const qint64 api = platform::integerValue(request.value(QStringLiteral("api")));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (api != 1011 && api != 1003) {
                held_.push_back({request, std::move(handler)});
                return;
            }
        }
        if (handler)
            handler(QVariantMap{{QStringLiteral("responseCode"), number(0)}}, std::nullopt);
    }

    // The requests so far of one api (whatever kind its code has).
    std::vector<QVariantMap> requestsOf(qint64 api) const {
        std::lock_guard lock(mutex_);
        std::vector<QVariantMap> found;
        for (const QVariantMap& request : requests_)
            if (platform::integerValue(request.value(QStringLiteral("api"))) == api)
                found.push_back(request);
        return found;
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Answers the oldest waiting request (of the api, when given).
    void answer(const QVariant& reply, const platform::OptionalError& error = std::nullopt, qint64 api = 0) {
        ReplyHandler handler;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(held_.begin(), held_.end(), [api](const Held& held) {
                return api == 0 || platform::integerValue(held.request.value(QStringLiteral("api"))) == api;
            });
            ASSERT_NE(it, held_.end()) << "no request waits for an answer";
            handler = std::move(it->handler);
            held_.erase(it);
        }
        if (handler)
            handler(reply, error);
    }
    void answerCode(qint64 code, const QVariantMap& returnParams = {}, qint64 api = 0) {
        answer(QVariantMap{{QStringLiteral("responseCode"), number(code)}, {QStringLiteral("returnParams"), returnParams}},
               std::nullopt, api);
    }
    void fail(const platform::Error& error, qint64 api = 0) { answer(QVariant(), error, api); }

private:
    struct Held {
        QVariantMap request;
        ReplyHandler handler;
    };
    mutable std::mutex mutex_;
    std::vector<QVariantMap> requests_;
    std::deque<Held> held_;
};

// Channel 1: what the application sends the agent (and through it the host),
// in order. Host messages get no handler call, as on the real link; the test
// may make the channel report an error instead.
class FakeAgentLink : public TSCommunicationChannel {
public:
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        std::optional<platform::Error> error;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(payload);
            error = sendError_;
        }
        if (error && handler)
            handler(QVariant(), error);
    }
    void startWithBlock(CompletionBlock block) override {
        platform::OptionalError outcome;
        {
            std::lock_guard lock(mutex_);
            ++starts_;
            if (!startOutcomes_.empty()) {
                outcome = startOutcomes_.front();
                startOutcomes_.pop_front();
            }
        }
        if (block)
            block(outcome);
    }

    // Host messages only: what went to the agent's sendData:withError:.
    std::vector<QVariantMap> hostMessages() const {
        std::lock_guard lock(mutex_);
        std::vector<QVariantMap> messages;
        for (const QVariant& payload : sent_) {
            const QVariantMap map = payload.toMap();
            if (!map.contains(QStringLiteral("autoRegistration")) && !map.contains(QStringLiteral("LiveMonitoring")))
                messages.push_back(map);
        }
        return messages;
    }
    std::vector<QVariant> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    void reportErrorOnSend(platform::OptionalError error) {
        std::lock_guard lock(mutex_);
        sendError_ = std::move(error);
    }
    void scriptStarts(std::deque<platform::OptionalError> outcomes) {
        std::lock_guard lock(mutex_);
        startOutcomes_ = std::move(outcomes);
    }
    int startCount() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QVariant> sent_;
    platform::OptionalError sendError_;
    std::deque<platform::OptionalError> startOutcomes_;
    int starts_ = 0;
};

// A channel that only counts its starts (channel 3).
class CountingChannel : public TSCommunicationChannel {
public:
    void startWithBlock(CompletionBlock) override { ++starts; }
    std::atomic<int> starts{0};
};

// The windows' coordination: what the windows show comes from the main view
// controller's windows, read as the application reads them; the actions are
// recorded; the stop handler runs when the test says (runStops), or at once.
class FakeWindows : public tessera::SessionWindows {
public:
    std::vector<std::shared_ptr<tessera::TSScreenSharingRequest>> advisorWindowRequests() override {
        return shell()->advisorWindowRequests();
    }
    int getActiveAdvisorWindowControllersCount() override { return shell()->getActiveAdvisorWindowControllersCount(); }
    std::shared_ptr<tessera::SessionWindow> activeWindow() override { return shell()->activeWindow(); }
    std::shared_ptr<tessera::SessionWindow> windowOfSession(const std::shared_ptr<tessera::ScreenSharingSession>& session) override {
        return shell()->windowOfSession(session);
    }
    bool showRestrictedWindow(const QString& shareType) override { return shell()->showRestrictedWindow(shareType); }
    void addScreenSharingRequest(const std::shared_ptr<tessera::TSScreenSharingRequest>& request) override {
        std::lock_guard lock(mutex);
        shownRequests.push_back(request);
    }
    void addScreenSharingRequestDictionary(const QVariantMap& request) override {
        std::lock_guard lock(mutex);
        shownDictionaries.push_back(request);
    }
    void createNewAdvisorWindow(const QVariantMap& request) override {
        std::lock_guard lock(mutex);
        newWindows.push_back(request);
    }
    void answerRequestWithID(const QString& identifier, std::shared_ptr<tessera::TSScreenSharingRequest> request) {
        std::lock_guard lock(mutex);
        requestsById[identifier] = std::move(request);
    }
    std::shared_ptr<tessera::TSScreenSharingRequest> screenSharingRequestWithID(const QString& identifier) override {
        std::lock_guard lock(mutex);
        const auto found = requestsById.find(identifier);
        return found == requestsById.end() ? shell()->screenSharingRequestWithID(identifier) : found->second;
    }
    void showMaxSessionAlert(const std::shared_ptr<tessera::TSScreenSharingRequest>& request) override {
        std::lock_guard lock(mutex);
        maxSessionAlerts.push_back(request);
    }
    bool removeScreenSharingRequest(const std::shared_ptr<tessera::TSScreenSharingRequest>& request,
                                    std::function<void()>) override {
        std::lock_guard lock(mutex);
        removedRequests.push_back(request);
        return true;
    }
    // As the shell's does, the handler is called with nothing at once (the
    // shared-settings registry), and again with nothing once every window
    // was asked (before any window's outcome comes).
    void stopSessionFromQuillet(const QString& identifier, StopHandler handler) override {
        handler(QVariant());
        handler(QVariant());
        std::lock_guard lock(mutex);
        stops.push_back(identifier);
        pendingStops.push_back(std::move(handler));
    }
    // Runs the stop handlers that wait, each `times` times, with the result:
    // the windows' outcomes.
    void runStops(const QVariant& result = QVariantMap{{QStringLiteral("responseCode"), number(0)}}, int times = 1) {
        std::vector<StopHandler> handlers;
        {
            std::lock_guard lock(mutex);
            handlers.swap(pendingStops);
        }
        for (const auto& handler : handlers)
            for (int run = 0; run < times; ++run)
                handler(result);
    }
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override {
        std::lock_guard lock(mutex);
        quits.push_back(askFirst);
        return true;
    }
    bool isAnyActiveScreenSharingSessionGoingOn() override {
        return activeSession;
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<tessera::TSScreenSharingRequest>> shownRequests;
    std::vector<QVariantMap> shownDictionaries;
    std::vector<QVariantMap> newWindows;
    std::map<QString, std::shared_ptr<tessera::TSScreenSharingRequest>> requestsById;
    std::vector<std::shared_ptr<tessera::TSScreenSharingRequest>> maxSessionAlerts;
    std::vector<std::shared_ptr<tessera::TSScreenSharingRequest>> removedRequests;
    std::vector<QString> stops;
    std::vector<StopHandler> pendingStops;
    std::vector<bool> quits;
    bool activeSession = false;
    // The application's own session windows over the coordinator of the
    // moment, for what the fake only reads.
    static std::shared_ptr<tessera::SessionWindows> shell() {
        return tessera::TSMainViewController::makeSessionWindows(tessera::TSMainViewController::sharedController());
    }
};

class FakeApplication : public tessera::ApplicationActions {
public:
    void startInitialization() override { ++initializations; }
    std::optional<QString> environmentName() override { return environment; }
    void startDiagnostics(const tessera::NBRequestPtr& request) override { diagnostics.push_back(request); }
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) override {
        closedRows.push_back({tabId, suiteId});
    }
    bool delimiter() override { return delimiterFlag; }
    QVariant preferenceValue(int key) override { return preferences.value(key); }
    void openAgentDownloadPage() override { ++downloadPagesOpened; }
    void terminate() override { ++terminations; }
    void updateInterfaceWithUploadHostReachability() override { ++reachabilityUpdates; }
    void showOSNotification(const QString& title, const QString& message) override {
        osNotifications.push_back({title, message});
    }

    std::atomic<int> initializations{0};
    std::optional<QString> environment;
    std::vector<tessera::NBRequestPtr> diagnostics;
    std::vector<std::pair<QString, QString>> closedRows;
    bool delimiterFlag = false;
    QMap<int, QVariant> preferences;
    int downloadPagesOpened = 0;
    int terminations = 0;
    int reachabilityUpdates = 0;
    std::vector<std::pair<QString, QString>> osNotifications;
};

class FakeJoins : public tessera::JoinBookkeeping {
public:
    void removePendingScreenSharingDictWithInteractionId(const QString& interactionId) override {
        calls.push_back(QStringLiteral("removePending:") + interactionId);
        if (throwOnRemovePending)
            throw std::runtime_error("pending list broken");
    }
    void removeJoinScreenSharingWithInteractionId(const QString& interactionId) override {
        calls.push_back(QStringLiteral("removeJoin:") + interactionId);
    }
    void updatePendingInteractionIdDictForPushNotificationFlow(const QVariantMap& join) override { pending.push_back(join); }
    bool isLsIdPresentInJoinInfoDictionary(const QString& lsid) override { return knownLsids.contains(lsid); }
    bool isPendingScreenSharingAvailableForInteractionId(const QString& interactionId) override {
        return pendingInteractions.contains(interactionId);
    }
    bool isJoinScreenSharingAvailableForInteractionId(const QString& interactionId) override {
        return joinableInteractions.contains(interactionId);
    }
    void joinScreenSharingWithDictionary(const QVariantMap& join) override { joined.push_back(join); }
    bool isJoinScreenSharingAvailableForSSType(const QString& ssType) override { return joinableTypes.contains(ssType); }
    void joinScreenSharingWithSSType(const QString& ssType) override { joinedTypes.append(ssType); }
    void initiateJoinScreenSharingWithInfo(const QVariantMap& join) override { initiated.push_back(join); }

    QStringList calls;
    bool throwOnRemovePending = false;
    std::vector<QVariantMap> pending;
    QStringList knownLsids;
    QStringList pendingInteractions;
    QStringList joinableInteractions;
    std::vector<QVariantMap> joined;
    std::vector<QVariantMap> initiated;
    QStringList joinableTypes;
    QStringList joinedTypes;
};

class FakeTraining : public tessera::TrainingCoordinator {
public:
    bool isAdvisorHasTrainingAccess() override { return access; }
    bool isTrainingSessionRunning() override { return running; }
    bool isTrainingSession() override { return trainingSession; }
    void showOnGoingTrainingSessionErrorAlert() override { alerts.append(QStringLiteral("ongoing")); }
    void showTrainingAccessErrorAlert() override { alerts.append(QStringLiteral("access")); }

    bool access = false;
    bool running = false;
    bool trainingSession = false;
    QStringList alerts;
};

class FakeSharedSettings : public tessera::SharedSettingsWindows {
public:
    Lookup windowsForID(const QString& identifier) override { return windows.value(identifier); }
    QMap<QString, Lookup> windows;
};

// An advisor or request window that shows a request.
inline std::shared_ptr<tessera::TSBaseAdvisorWindowController> openWindow(
    const std::shared_ptr<tessera::TSScreenSharingRequest>& request) {
    auto window = std::make_shared<tessera::TSBaseAdvisorWindowController>();
    window->setRequestSession(request);
    tessera::TSMainViewController::sharedController()->addAdvisorWindowController(window);
    return window;
}

// A request of the windows with sessions of the given infos.
inline std::shared_ptr<tessera::TSScreenSharingRequest> requestWithSessions(const QVariantMap& info,
                                                                            const std::vector<QVariantMap>& sessions) {
    auto request = tessera::TSScreenSharingRequest::requestWithInfo(info);
    for (const QVariantMap& session : sessions)
        EXPECT_TRUE(request->addSessionWithInfo(session));
    return request;
}

// Members are public: table rows of the tests drive them through lambdas.
class OperationTest : public ::testing::Test {
public:
    static constexpr qint64 MaxSessions = 3;
    static inline const QString ApiVersion = QStringLiteral("3.1");

    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        writeBundle({{QStringLiteral("TSSMaxSessionCount"), number(MaxSessions)},
                     {QStringLiteral("TSSMinSessionCount"), number(1)}});
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSCommunicationChannel::resetForTesting();
        TSCommunicationChannel::setChannelForTesting(0, webService);
        TSCommunicationChannel::setChannelForTesting(1, agent);
        tessera::TSOperation::resetForTesting();
        tessera::TSInboundOperationManager::resetForTesting();
        platform::Application::setTerminateHandlerForTesting([this] { ++applicationTerminations; });
        // The libraries are composed over this test's coordinator and the
        // fakes: the operations' factory hands them to each operation it
        // makes. What the factory had is put back when the test ends.
        previousNeighbours = tessera::TSOperation::composeWith(std::nullopt);
        composeApplication();
    }
    void TearDown() override {
        tessera::TSOperation::composeWith(std::exchange(previousNeighbours, std::nullopt));
        tessera::TSOperation::resetForTesting();
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSInboundOperationManager::resetForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        platform::Application::setTerminateHandlerForTesting(nullptr);
        platform::Bundle::setMainForTesting(QString());
        tav::TAVLogger::resetForTesting();
    }

    // The application's bundle: its information list with "ApiVersion" and
    // the shipped tables, with a session limit of the test's own.
    void writeBundle(const QVariantMap& systemSetting) {
        const QString contents = bundleDir.filePath(QStringLiteral("Tessera.app/Contents"));
        const QString resources = contents + QStringLiteral("/Resources");
        ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/en.lproj")));
        ASSERT_TRUE(platform::writePropertyListFile(contents + QStringLiteral("/Info.plist"),
                                                    QVariantMap{{QStringLiteral("ApiVersion"), ApiVersion}},
                                                    platform::PlistFormat::Xml));
        const QDir shipped(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
        for (const QString& table : {QStringLiteral("OperationMapping.plist"), QStringLiteral("EventMapping.plist"),
                                     QStringLiteral("en.lproj/Localizable.strings")}) {
            QFile::remove(resources + QLatin1Char('/') + table);
            ASSERT_TRUE(QFile::copy(shipped.filePath(table), resources + QLatin1Char('/') + table)) << table.toStdString();
        }
        ASSERT_TRUE(platform::writePropertyListFile(resources + QStringLiteral("/SystemSetting.plist"), systemSetting,
                                                    platform::PlistFormat::Xml));
        platform::Bundle::setMainForTesting(bundleDir.filePath(QStringLiteral("Tessera.app")));
    }

    static void signIn(QVariantMap info = {}) {
        if (!info.contains(QStringLiteral("tesseraId")))
            info.insert(QStringLiteral("tesseraId"), QStringLiteral("4242"));
        const auto session = tessera::TSUserSession::currentSession();
        session->setInfo(info);
        session->setIsSessionValid(true);
    }
    static void hostOfOlderProtocol() {
        tessera::TSMainViewController::sharedController()->setIsStandalone(false);
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(false);
    }
    static void hostOfNewerProtocol() {
        tessera::TSMainViewController::sharedController()->setIsStandalone(false);
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(true);
    }
    static void standalone() { tessera::TSMainViewController::sharedController()->setIsStandalone(true); }

    // Creates the operation for a message as the agent-facing interface does,
    // and runs it; the handler's calls are collected.
    struct Outcome {
        QVariant result;
        platform::OptionalError error;
    };
    std::shared_ptr<tessera::TSOperation> run(const QString& messageId, const QVariantMap& message) {
        auto operation = tessera::TSOperation::operationWithID(messageId, message);
        if (operation)
            operation->excecuteWithCompletionHandler(collect());
        return operation;
    }
    tessera::TSOperation::CompletionHandler collect() {
        return [this](const QVariant& result, const platform::OptionalError& error) {
            std::lock_guard lock(outcomesMutex);
            outcomes.push_back({result, error});
        };
    }
    std::vector<Outcome> takeOutcomes() {
        std::lock_guard lock(outcomesMutex);
        return std::exchange(outcomes, {});
    }

    // The message texts of what was logged ("... TSID=<id> : <function>:<line> <message>").
    QStringList loggedMessages() {
        static const QRegularExpression shape(QStringLiteral("TSID=-?\\d+ :\\s?.*?:\\d+ (.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
        QStringList result;
        for (const QString& line : log->takeTexts()) {
            const auto match = shape.match(line);
            result.append(match.hasMatch() ? match.captured(1) : line);
        }
        return result;
    }

    testing_support::TemporaryHome home;
    QTemporaryDir bundleDir;
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
    std::shared_ptr<FakeWebService> webService = std::make_shared<FakeWebService>();
    std::shared_ptr<FakeAgentLink> agent = std::make_shared<FakeAgentLink>();

    std::shared_ptr<platform::ManualQueue> mainQueue = platform::ManualQueue::create(QStringLiteral("main"));
    std::shared_ptr<platform::ManualQueue> backgroundQueue =
        platform::ManualQueue::create(QStringLiteral("background"), mainQueue->manualClock());
    platform::ScopedOverride<platform::Queue> mainQueueOverride{&tessera::operations::setMainQueue, mainQueue};
    platform::ScopedOverride<platform::Queue> backgroundQueueOverride{&tessera::operations::setBackgroundQueue,
                                                                      backgroundQueue};

    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    std::shared_ptr<FakeApplication> application = std::make_shared<FakeApplication>();
    std::shared_ptr<FakeJoins> joins = std::make_shared<FakeJoins>();
    std::shared_ptr<FakeTraining> training = std::make_shared<FakeTraining>();
    std::shared_ptr<FakeSharedSettings> sharedSettings = std::make_shared<FakeSharedSettings>();
    std::optional<tessera::OperationNeighbours> previousNeighbours;
    // The application's libraries (the sign-in, the foundation, the views and
    // the operations) composed as main composes them, over the coordinator of
    // the moment, its delegate, the advisor's session and the fakes above. A
    // fixture composes again once it has replaced one of them.
    void composeApplication() const {
        testing_support::ApplicationParts parts;
        parts.windows = windows;
        parts.actions = application;
        parts.joins = joins;
        parts.training = training;
        parts.sharedSettings = sharedSettings;
        testing_support::composeApplication(std::move(parts));
    }
    // What the application's composition hands the operations, with the
    // fakes above and the test's coordinator as the mode and environment.
    tessera::OperationNeighbours neighbours(std::shared_ptr<tessera::SessionWindows> sessionWindows = nullptr) const {
        const auto controller = tessera::TSMainViewController::sharedController();
        return tessera::OperationNeighbours(controller, controller->appDelegate(),
                                            sessionWindows ? std::move(sessionWindows) : windows, application, joins,
                                            training, sharedSettings);
    }
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    platform::ScopedOverride<platform::AlertPresenter> alertsOverride{&platform::AlertPresenter::setShared, alerts};
    std::shared_ptr<platform::RecordingUserNotificationCenter> notifications =
        std::make_shared<platform::RecordingUserNotificationCenter>(mainQueue);
    platform::ScopedOverride<platform::UserNotificationCenter> notificationsOverride{
        &platform::UserNotificationCenter::setCurrent, notifications};

    int applicationTerminations = 0;
    std::mutex outcomesMutex;
    std::vector<Outcome> outcomes;
};

} // namespace operations_testing
