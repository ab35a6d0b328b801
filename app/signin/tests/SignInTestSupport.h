#pragma once

// Support of the sign-in tests: a fixture with a temporary home and bundle,
// the stand-in web service behind the real web-service channel, the scripted
// single-sign-on framework behind the real wrapper, the scripted identity
// service, a fake link to the agent (channel 1), virtual-time queues for the
// session's delayed work, a scripted alert presenter, a telemetry recorder
// and a record of the log.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/foundation/TSUtility.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/PasswellWrapper.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/FakeIdentityMessaging.h"
#include "platform/Json.h"
#include "platform/ManualQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SystemRelease.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "testing/BuildPaths.h"
#include "testing/RecordingLogger.h"
#include "testing/ApplicationComposition.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include "LTAutoLoginController.h"
#include "TracewellReporter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// Test failures show values as the log lines show them.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
inline void PrintTo(const QVariant& value, std::ostream* out) {
    *out << platform::description(value).toStdString();
}
inline void PrintTo(const QVariantMap& value, std::ostream* out) {
    *out << platform::description(QVariant(value)).toStdString();
}
inline void PrintTo(const QVariantList& value, std::ostream* out) {
    *out << platform::description(QVariant(value)).toStdString();
}

namespace signin_testing {

using testing_support::HttpServer;
using testing_support::waitUntil;

inline std::string joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')).toStdString();
}

inline QVariant number(qint64 value) {
    return platform::number(value);
}

// Every telemetry event, as "id|origin|value"; enabling does nothing.
class RecordingReporter : public tracewell::TracewellReporter {
public:
    void enableTracewellReporterWithTracewellID(const QString&, std::shared_ptr<tracewell::TracewellReporterConfig>,
                                                std::weak_ptr<tracewell::TracewellReporterDelegate>) override {}
    void enableTracewellReporterWithAppID(quint64, quint64, std::shared_ptr<tracewell::TracewellReporterConfig>,
                                          std::weak_ptr<tracewell::TracewellReporterDelegate>) override {}
    void recordEventWithTelemetricsID(const QString& id, const QString& origin, const QString& value) override {
        std::lock_guard lock(mutex_);
        events_.append(id + u'|' + origin + u'|' + value);
    }
    QStringList events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    QStringList events_;
};

// A channel of the registry (the link to the agent, the transport) that
// records what reaches it and answers nothing.
class RecordingChannel : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant& payload, ReplyHandler) override {
        std::lock_guard lock(mutex_);
        sent_.append(payload);
    }
    QVariantList sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The messages sent under a routing key ("Authentication", "autoRegistration"),
    // or the host messages (those with "MESSAGE_ID").
    QVariantList sentWith(const QString& key) const {
        QVariantList found;
        for (const QVariant& message : sent())
            if (message.toMap().contains(key))
                found.append(key == QStringLiteral("MESSAGE_ID") ? message : message.toMap().value(key));
        return found;
    }

private:
    mutable std::mutex mutex_;
    QVariantList sent_;
};

// Live monitoring as the sign-in asks it: the test's handler of the moment
// (the tests reset it between cases, as each run of the application has its
// own).
class HandlerOfTheMoment : public tessera::LiveMonitoringSignIn {
public:
    bool isLiveMonitoringInProgress() const override {
        return tessera::TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress();
    }
    QString lmToken() const override { return tessera::TSLiveMonitoringHandler::getInstance()->lmToken(); }
};

// A web-service request as the stand-in took it.
struct ServiceRequest {
    QString api;
    QVariantMap body;
};

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        platform::UserDefaults::resetStandardUserDefaults();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSCommunicationChannel::resetForTesting();
        platform::NotificationCenter::resetDefaultCenter();
        // After the centre: the new session registers with it.
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSLiveMonitoringHandler::resetForTesting();
        tessera::TSUserSession::setQueuesForTesting({mainQueue, backgroundQueue});
        tessera::TSLiveMonitoringHandler::setTimerQueueForTesting(mainQueue);
        composeSignIn();
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(appDelegate());
        tracewell::TracewellReporter::setSharedInstanceForTesting(reporter);
        previousAlerts = platform::AlertPresenter::setShared(alerts);
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
        platform::IdentityMessaging::setShared(identity);
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::DistributedNotificationCenter::setShared(broadcasts);

        ASSERT_TRUE(QDir().mkpath(bundlePath()));
        platform::Bundle::setMainForTesting(bundlePath());
        writeTable(QStringLiteral("Info"), QVariantMap{{"ApiVersion", "3.1"},
                                                       {"CFBundleShortVersionString", "5.2.1"},
                                                       {"CFBundleVersion", "521"}});
        copyApplicationTable(QStringLiteral("TolmekServicePath"));
        copyApplicationTable(QStringLiteral("PasswellSettings"));
        ASSERT_TRUE(server.listen());
        writeTable(QStringLiteral("TSFacedeBaseURL"),
                   QVariantMap{{"PROD", QVariantMap{{"BaseURL", server.url(QStringLiteral("/facade/"))}}}});
        server.route("POST", "/auth", HttpServer::Reply::text(200, R"({"userDetails":{"id":77,"firstName":"Ann"}})"));
        server.setFallback([this](const HttpServer::CapturedRequest& request) { return answer(request); });

        auto webService = std::make_shared<tessera::TSTWSChannel>(
            tessera::ChannelNeighbours(tessera::TSMainViewController::sharedController(), appDelegate(), session()));
        webService->configureVQServiceChannel();
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        tessera::TSCommunicationChannel::setChannelForTesting(1, link);
        tessera::TSCommunicationChannel::setChannelForTesting(2, transport);

        passwell = tessera::PasswellWrapper::initWithEnvironment(tessera::TSEnvironment::UserAcceptanceTest, 100101,
                                                                 QStringLiteral("10000000000000001"), false, framework);
        ASSERT_TRUE(passwell);
        passwell->setDelegate(session());
        appDelegate()->setPasswell(passwell);
        setAccounts({QStringLiteral("supervisor@corvana.example")});
        answerConfiguration({});
    }

    void TearDown() override {
        tessera::TSLiveMonitoringHandler::resetForTesting();
        tessera::TSLiveMonitoringHandler::setSessionStarter(nullptr);
        tessera::TSLiveMonitoringHandler::setTimerQueueForTesting(nullptr);
        tessera::TSUserSession::setQueuesForTesting({});
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSConfigurationManager::resetForTesting();
        platform::setPlatformReleaseForTesting(std::nullopt);
        platform::setDistributionReleaseForTesting(std::nullopt);
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(nullptr);
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        passwell.reset();
        appDelegate()->setPasswell(nullptr);
        platform::DistributedNotificationCenter::setShared(nullptr);
        platform::Application::setTerminateHandlerForTesting(nullptr);
        platform::AlertPresenter::setShared(previousAlerts);
        tracewell::TracewellReporter::setSharedInstanceForTesting(nullptr);
        server.stop();
        platform::NotificationCenter::resetDefaultCenter();
        platform::Bundle::setMainForTesting(QString());
        platform::UserDefaults::resetStandardUserDefaults();
        tav::TAVLogger::resetForTesting();
    }

    // --- the bundle ---
    QString bundlePath() const { return home.filePath(QStringLiteral("Tessera.app")); }
    void writeTable(const QString& name, const QVariant& value) const {
        const QString file = name == QStringLiteral("Info") ? QStringLiteral("/Info.plist") : QStringLiteral("/%1.plist").arg(name);
        ASSERT_TRUE(platform::writePropertyListFile(bundlePath() + file, value, platform::PlistFormat::Xml));
    }
    void copyApplicationTable(const QString& name) const {
        const QString target = bundlePath() + QStringLiteral("/%1.plist").arg(name);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/%1.plist")).arg(name), target));
    }

    // --- the stand-in web service ---
    // What the stand-in answers to an operation code (its JSON body with
    // status 200, or a whole reply); {"responseCode": 0} unless set.
    void answerApi(const QString& api, const QVariantMap& reply) {
        answerApi(api, HttpServer::Reply::text(200, platform::writeJson(reply).value()));
    }
    void answerApi(const QString& api, HttpServer::Reply reply) {
        std::lock_guard lock(mutex);
        replies.insert_or_assign(api, std::move(reply));
    }
    // The client configuration (api 1052) with these values.
    void answerConfiguration(const QVariantMap& values) {
        QVariantList entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append(QVariantMap{{"name", it.key()}, {"value", it.value()}});
        answerApi(QStringLiteral("1052"), QVariantMap{{"responseCode", number(0)},
                                                      {"returnParams", QVariantMap{{"clientConfigs", entries}}}});
    }
    // Every web-service request so far with this operation code, in order.
    std::vector<ServiceRequest> requestsFor(const QString& api) const {
        std::vector<ServiceRequest> found;
        for (const auto& request : server.requests()) {
            const ServiceRequest parsed = parse(request);
            if (parsed.api == api)
                found.push_back(parsed);
        }
        return found;
    }
    // The "reasonText" of every user event (api 1011) with this id.
    QStringList userEvents(qint64 eventId) const {
        QStringList texts;
        for (const ServiceRequest& request : requestsFor(QStringLiteral("1011"))) {
            const QVariantMap parameters = request.body.value("inputParams").toMap();
            if (platform::integerValue(parameters.value("eventId")) == eventId)
                texts.append(parameters.value("reasonText").toString());
        }
        return texts;
    }

    // --- the advisor ---
    std::shared_ptr<tessera::TSUserSession> session() const { return tessera::TSUserSession::currentSession(); }
    static std::shared_ptr<tessera::TSSAppDelegate> appDelegate() {
        return tessera::TSMainViewController::sharedController()->appDelegate();
    }
    void setAccounts(const QStringList& aliases, const QString& login = QStringLiteral("login@corvana.example")) {
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              aliases.isEmpty() ? QList<platform::IdentityAccount>()
                                                : QList<platform::IdentityAccount>{{login, aliases}});
    }
    // A successful session-creation reply around these return parameters.
    static QVariantMap sessionReply(const QVariantMap& returnParams) {
        return {{"responseCode", number(0)}, {"responseMessage", "OK"}, {"returnParams", returnParams}};
    }
    static QVariantMap advisor(QVariantMap extra = {}) {
        QVariantMap params{{"advisorEmailId", "ann@corvana.example"},
                           {"advisorFirstName", "Ann"},
                           {"advisorLastName", "Lee"},
                           {"advisorZuid", "Z-77"},
                           {"tesseraId", number(4242)},
                           {"tesseraProfile", QVariantMap{{"responseCode", number(0)}, {"autoLogin", number(0)}}},
                           {"screenSharingProfile", QVariantMap{{"liveMonitoringAccess", number(1)}}},
                           {"outpostProfile", QVariantMap{{"responseCode", number(1)}}}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            params.insert(it.key(), it.value());
        return params;
    }

    // Signs in and waits for the handler; the outcome.
    struct Outcome {
        std::shared_ptr<tessera::TSUserSession> session;
        platform::OptionalError error;
    };
    std::optional<Outcome> signIn() {
        auto outcome = std::make_shared<testing_support::Slot<Outcome>>();
        tessera::TSUserSession::loginWithHandler(
            [outcome](const std::shared_ptr<tessera::TSUserSession>& signedIn, const platform::OptionalError& error) {
                outcome->put({signedIn, error});
            });
        if (!waitUntil([&] { return outcome->isSet(); }))
            return std::nullopt;
        return outcome->wait();
    }

    // A case after a quit is the application's next run: the quit signed out
    // once, for good, as a process that ends does.
    void startTheApplicationAgain() {
        const auto delegate = appDelegate();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(delegate);
        composeSignIn();
    }

    // The application's libraries composed as main composes them, over the
    // coordinator's windows, with the test's handler of the moment.
    static void composeSignIn() {
        testing_support::composeApplication({.liveMonitoring = std::make_shared<HandlerOfTheMoment>()});
    }

    // The application is told to end, after the quit's pause of a second.
    // (Offline, the state observer's own quit may come too.)
    bool quitsAfterThePause() {
        return waitUntil([&] { return terminations >= 1; });
    }

    // --- the log ---
    QStringList loggedMessages() {
        static const QRegularExpression shape(QStringLiteral("TSID=-?\\d+ :\\s?.*?:\\d+ (.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
        QStringList messages;
        for (const QString& line : log->takeTexts()) {
            const auto match = shape.match(line);
            messages.append(match.hasMatch() ? match.captured(1) : line);
        }
        return messages;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
    HttpServer server;
    std::shared_ptr<platform::FakeDistributedNotificationCenter> broadcasts =
        std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<platform::FakePasswellFramework> framework =
        std::make_shared<platform::FakePasswellFramework>(nullptr, broadcasts);
    std::shared_ptr<tessera::PasswellWrapper> passwell;
    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
    std::shared_ptr<RecordingChannel> link = std::make_shared<RecordingChannel>();
    std::shared_ptr<RecordingChannel> transport = std::make_shared<RecordingChannel>();
    std::shared_ptr<platform::ManualQueue> mainQueue = platform::ManualQueue::create(QStringLiteral("main"));
    std::shared_ptr<platform::ManualQueue> backgroundQueue = platform::ManualQueue::create(QStringLiteral("background"));
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<platform::AlertPresenter> previousAlerts;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::atomic<int> terminations{0};

private:
    // The operation code of a request: its body's "api", or for a GET the
    // code whose service path it asks for.
    static ServiceRequest parse(const HttpServer::CapturedRequest& request) {
        ServiceRequest parsed;
        const auto body = platform::parseJson(request.body);
        if (body && platform::isDictionary(body.value()))
            parsed.body = body->toMap();
        parsed.api = platform::stringValue(parsed.body.value("api"));
        if (parsed.api.isEmpty()) {
            const auto table = platform::Bundle::main().dictionaryForResource(QStringLiteral("TolmekServicePath"));
            const QString path = QString::fromUtf8(request.path).section(QStringLiteral("/facade/"), 1);
            for (auto it = table->cbegin(); table && it != table->cend(); ++it)
                if (it.value().toString() == path)
                    parsed.api = it.key();
        }
        return parsed;
    }

    HttpServer::Reply answer(const HttpServer::CapturedRequest& request) {
        const ServiceRequest parsed = parse(request);
        std::lock_guard lock(mutex);
        const auto found = replies.find(parsed.api);
        if (found != replies.end())
            return found->second;
        return HttpServer::Reply::text(200, R"({"responseCode":0})");
    }

    std::mutex mutex;
    std::map<QString, HttpServer::Reply> replies;
};

} // namespace signin_testing
