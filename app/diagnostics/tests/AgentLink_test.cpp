// The local diagnostics agent's client over a fake channel 3 and the fake
// single-sign-on framework: the sign-in before the first request, the queue,
// replies to their handlers, refusals and a lost socket failing what waits.

#include "app/channels/TSCommunicationChannel.h"
#include "app/diagnostics/TSPXAuthenticator.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/foundation/LocalizedText.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/ManualQueue.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "testing/RecordingLogger.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

namespace {

using tessera::TSPXAuthenticator;
using tessera::TSPXCommunicationHandler;
using Status = TSPXCommunicationHandler::AuthenticationStatus;

// Channel 3 as the agent's link: what is sent, and the agent's side.
class FakeAgentChannel : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant& payload, ReplyHandler) override {
        ListenBlock listener;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(payload.toMap());
            if (socketOpen_)
                return;
            listener = listener_;
        }
        if (listener)
            listener(QVariant(), platform::Error(QStringLiteral("NSPOSIXErrorDomain"), 9001, QStringLiteral("LOC_FeedbackSocketIsNotOpened")));
    }
    void listenWithBlock(ListenBlock block) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(block);
    }
    void stopWithBlock(CompletionBlock) override {}

    // The agent answers.
    void reply(const QVariant& message, const platform::OptionalError& error = std::nullopt) {
        ListenBlock listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
        }
        listener(message, error);
    }
    void setSocketOpen(bool open) {
        std::lock_guard lock(mutex_);
        socketOpen_ = open;
    }
    std::vector<QVariantMap> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<qint64> sentTypes() const {
        std::vector<qint64> types;
        for (const QVariantMap& message : sent())
            types.push_back(message.value("requestType").toLongLong());
        return types;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QVariantMap> sent_;
    ListenBlock listener_;
    bool socketOpen_ = true;
};

struct Heard {
    QVariant data;
    platform::OptionalError error;
};

class AgentLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        previousAlerts = platform::AlertPresenter::setShared(alerts);
        tessera::TSCommunicationChannel::setChannelForTesting(3, channel);
        tessera::TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}, {"advisorSiteName", "Cork"}, {"advisorBusinessUnit", "AC"}});
        TSPXAuthenticator::setAppEnvironmentForTesting(4);
        sso->setDefaultAuthentication(platform::FakePasswellFramework::ticket(QStringLiteral("pat"), QStringLiteral("TICKET-SECRET")));
        handler = TSPXCommunicationHandler::create(TSPXAuthenticator::create(sso, center));
    }
    void TearDown() override {
        handler.reset();
        TSPXAuthenticator::setAppEnvironmentForTesting(std::nullopt);
        tessera::TSCommunicationChannel::setChannelForTesting(3, nullptr);
        platform::AlertPresenter::setShared(previousAlerts);
        tav::LogRegistry::shared().removeAllLoggers();
        tav::TAVLogger::resetForTesting();
        tessera::setLocalizedTextLookupForTesting(nullptr);
    }

    // Runs the single sign-on's answers until the sign-in request has gone out.
    bool signInSent() {
        return testing_support::waitUntil([&] {
            ssoQueue->runUntilIdle();
            const auto types = channel->sentTypes();
            return std::find(types.begin(), types.end(), 512) != types.end();
        });
    }
    void answerSignIn(const QVariantMap& data) { channel->reply(QVariantMap{{"requestType", 512}, {"data", data}}); }
    TSPXCommunicationHandler::Handler recorder(std::vector<Heard>& heard) {
        return [&heard](const QVariant& data, const platform::OptionalError& error) { heard.push_back({data, error}); };
    }
    bool alerted(std::size_t count) {
        return testing_support::waitUntil([&] { return alerts->shown().size() >= count; });
    }

    std::shared_ptr<platform::ManualQueue> ssoQueue = platform::ManualQueue::create(QStringLiteral("sso"));
    std::shared_ptr<platform::FakePasswellFramework> sso = std::make_shared<platform::FakePasswellFramework>(ssoQueue);
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center = std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<FakeAgentChannel> channel = std::make_shared<FakeAgentChannel>();
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<platform::AlertPresenter> previousAlerts;
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
    std::shared_ptr<TSPXCommunicationHandler> handler;
};

TEST_F(AgentLinkTest, TheFirstRequestsWaitForTheSignInAndGoOutInOrder) {
    std::vector<Heard> resources, feedback;
    handler->getResourcesWithHandler(recorder(resources));
    handler->getFeedbackWithHandler(recorder(feedback));
    handler->sendTAndCEventWithStatus(true);
    EXPECT_EQ(handler->authenticationStatus(), Status::InProgress);
    ASSERT_TRUE(signInSent());
    const QVariantMap signIn = channel->sent().front();
    EXPECT_EQ(signIn.value("AppName"), "Tessera");
    EXPECT_EQ(signIn.value("Environment"), "PROD");
    EXPECT_EQ(signIn.value("Token").toByteArray(), QByteArray("TICKET-SECRET"));
    EXPECT_EQ(signIn.value("UserName"), "pat");
    EXPECT_EQ(signIn.value("tesseraId"), "4242");
    EXPECT_EQ(signIn.value("advisorBusinessUnit"), "AC");
    EXPECT_EQ(channel->sent().size(), 1u) << "nothing else before the sign-in's answer";

    answerSignIn({{"status", "success"}, {"statusCode", 200}});
    EXPECT_EQ(handler->authenticationStatus(), Status::Authenticated);
    EXPECT_EQ(channel->sentTypes(), (std::vector<qint64>{512, 8, 16, 2048}));
    EXPECT_EQ(channel->sent().back().value("Status"), QVariant(true));

    // Replies reach their handlers; a second request of a type replaces its handler.
    std::vector<Heard> second;
    handler->getResourcesWithHandler(recorder(second));
    EXPECT_EQ(channel->sentTypes().back(), 8) << "signed in: sent at once";
    channel->reply(QVariantMap{{"requestType", 8}, {"data", QVariantMap{{"helpLink", "https://help.example"}}}});
    channel->reply(QVariantMap{{"requestType", 16}, {"data", "links"}});
    channel->reply(QVariantMap{{"requestType", 1024}, {"data", "ignored"}});
    channel->reply(QStringLiteral("not a dictionary"));
    EXPECT_TRUE(resources.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().data.toMap().value("helpLink"), "https://help.example");
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback.front().data, "links");

    for (const QString& line : log->takeTexts())
        EXPECT_FALSE(line.contains("TICKET-SECRET")) << line.toStdString();
}

TEST_F(AgentLinkTest, ARefusedSignInFailsWhatWaitsAndTheNextRequestSignsInAgain) {
    const struct {
        qint64 code;
        QString message;
        QString alert;
    } cases[] = {
        {403, "Forbidden here", "LOC_AuthenticationFailed"},
        {401, "", "LOC_AuthenticationFailed"},
        {503, "The agent is busy", "The agent is busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        alerts->clear();
        std::vector<Heard> testing;
        handler->startTestingWithHandler(recorder(testing));
        handler->sendSysDiagnoseEventWithStatus(true);
        const auto before = channel->sent().size();
        ASSERT_TRUE(testing_support::waitUntil([&] {
            ssoQueue->runUntilIdle();
            return channel->sent().size() > before;
        }));
        answerSignIn({{"status", "fail"}, {"statusCode", c.code}, {"message", c.message}});
        EXPECT_EQ(handler->authenticationStatus(), Status::NotAuthenticated);
        EXPECT_EQ(handler->queuedRequestCount(), 0);
        ASSERT_EQ(testing.size(), 1u) << "the queued request fails once; the status event silently";
        EXPECT_EQ(testing.front().error->domain(), "com.corvana.tavexuserror");
        EXPECT_EQ(testing.front().error->code(), c.code);
        ASSERT_TRUE(alerted(1));
        EXPECT_EQ(alerts->shown().front().alert.messageText, c.alert);
        EXPECT_EQ(channel->sentTypes().back(), 512) << "only sign-ins went out";
    }
}

TEST_F(AgentLinkTest, ALostSocketFailsEveryWaitingRequestOnceWithOneAlert) {
    std::vector<Heard> one, two, three;
    handler->startLogCollectionWithHandler(recorder(one));
    handler->getGetLoggingMetadataWithHandler(recorder(two));
    handler->getGetTestingMetadataWithHandler(recorder(three));
    ASSERT_TRUE(signInSent());
    channel->reply(QVariant(), platform::Error(QStringLiteral("NSPOSIXErrorDomain"), 9001, QStringLiteral("LOC_FeedbackSocketIsNotOpened")));
    EXPECT_EQ(one.size() + two.size() + three.size(), 3u);
    EXPECT_EQ(one.front().error->code(), 9001);
    EXPECT_EQ(handler->authenticationStatus(), Status::NotAuthenticated);
    EXPECT_EQ(handler->queuedRequestCount(), 0);
    ASSERT_TRUE(alerted(1));
    EXPECT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, "LOC_FeedbackSocketIsNotOpened");
}

TEST_F(AgentLinkTest, ARequestSentWithoutASocketHearsTheError) {
    std::vector<Heard> first, stop;
    handler->getResourcesWithHandler(recorder(first));
    ASSERT_TRUE(signInSent());
    answerSignIn({{"status", "success"}});
    channel->setSocketOpen(false);
    handler->stopTestingWithHandler(recorder(stop));
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop.front().error->code(), 9001);
    EXPECT_EQ(handler->authenticationStatus(), Status::NotAuthenticated) << "the next request signs in again";
}

TEST_F(AgentLinkTest, AHandlerMaySendAgainFromTheLostSocketsError) {
    std::vector<Heard> first, again;
    handler->getResourcesWithHandler(recorder(first));
    ASSERT_TRUE(signInSent());
    answerSignIn({{"status", "success"}});
    channel->setSocketOpen(false);
    handler->stopTestingWithHandler([&](const QVariant&, const platform::OptionalError&) {
        // Inside the send that found no socket.
        handler->getFeedbackWithHandler(recorder(again));
    });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().error->code(), 9001);
}

TEST_F(AgentLinkTest, AMessageThatIsNotADictionaryOrOfNoKnownTypeIsIgnoredWithALine) {
    std::vector<Heard> heard;
    handler->getResourcesWithHandler(recorder(heard));
    ASSERT_TRUE(signInSent());
    answerSignIn({{"status", "success"}});
    channel->reply(QVariantList{QVariantMap{{"requestType", 8}}});
    channel->reply(QVariantMap{{"requestType", 4096}, {"data", QVariantMap{{"status", "success"}}}});
    channel->reply(QVariantMap{{"requestType", "8"}, {"data", QVariantMap{}}});
    EXPECT_TRUE(heard.empty());
    const QStringList lines = log->takeTexts();
    EXPECT_EQ(lines.filter(QStringLiteral("not a dictionary")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("unknown requestType")).size(), 2);
    // The link still works.
    channel->reply(QVariantMap{{"requestType", 8}, {"data", QVariantMap{{"articleConfig", QVariantList{}}}}});
    EXPECT_EQ(heard.size(), 1u);
}

TEST(AgentSignIn, EnvironmentsAndTheirSettings) {
    const std::pair<int, TSPXAuthenticator::EnvironmentChoice> cases[] = {
        {0, {"IT", "UserAcceptanceTest"}}, {1, {"UAT", "UserAcceptanceTest"}}, {2, {"Dev", "UserAcceptanceTest"}},
        {3, {"KLX", "Production"}},        {4, {"PROD", "Production"}},       {5, {"BRISANE", "Production"}},
        {9, {"UserAcceptanceTest", "UserAcceptanceTest"}},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(TSPXAuthenticator::environmentFor(environment), expected) << environment;
}

TEST(AgentSignIn, AFailedSingleSignOnGivesNoDictionaryButTheError) {
    const auto queue = platform::ManualQueue::create(QStringLiteral("sso"));
    const auto sso = std::make_shared<platform::FakePasswellFramework>(queue);
    sso->setDefaultAuthentication(platform::FakePasswellFramework::failure(platform::Error(QStringLiteral("PWError"), -3)));
    const auto authenticator = TSPXAuthenticator::create(sso, std::make_shared<platform::FakeDistributedNotificationCenter>());
    std::optional<QVariantMap> heard = QVariantMap{{"x", 1}};
    platform::OptionalError error;
    bool called = false;
    authenticator->authenticateUserWithSSOAppID(QStringLiteral("TesseraDiagnostics"), [&](const std::optional<QVariantMap>& signIn, const platform::OptionalError& e) {
        called = true;
        heard = signIn;
        error = e;
    });
    ASSERT_TRUE(testing_support::waitUntil([&] {
        queue->runUntilIdle();
        return called;
    }));
    EXPECT_FALSE(heard);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -3);
}

} // namespace
