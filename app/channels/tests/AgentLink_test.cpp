// The application's end of the link to the agent, with a real second process
// standing in for the agent: the handshake and its nested call-back, the
// routing of what the application sends, the replies of automatic
// registration, and the agent's death.

#include "ChannelTestSupport.h"

#include "app/channels/TSDistributedServerChannel.h"
#include "app/shell/TSSAppDelegate.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Application.h"
#include "platform/Value.h"
#include "platform/ipc/LinkConnection.h"
#include "testing/BuildPaths.h"

#include <QFile>
#include <QProcess>

#include <atomic>

namespace tessera {
namespace {

using channels_testing::Replies;
using platform::Expected;
using testing_support::waitUntil;

// Drives a real TSDistributedServerChannel against a child process that records the calls it
// receives in a property list under the test's temporary home. What the application sends is
// checked by reading that list back through agentCalls, and what the agent sends arrives in
// FakeInterfaceImp, which the fixture hands to the channel. The session and main controller are
// shared objects which the base fixture renews, so a test sets them up before it starts the
// channel. startAgent comes before the first send that has to succeed, because it waits until the
// agent has reported itself ready.
const QString LaunchToken = QStringLiteral("launch-token-4f1c9a");

// The application's root object (TSInterfaceImp in the application): records
// the agent's calls; during the handshake call-back it sends a message to
// the agent itself, from the link thread, while the agent waits for it.
class FakeInterfaceImp : public TSLaunchAgentInterface {
public:
    // Weak, because the channel is constructed with this object: strong pointers in both
    // directions could keep the two alive for good.
    std::weak_ptr<TSCommunicationChannel> channel;

    Expected<void> sendData(const QVariant& data, const platform::OptionalError&) override {
        record(data);
        return {};
    }
    Expected<bool> setConfiguration(const QVariant& configuration) override {
        // Recorded before the nested send, so the call is on record even if the channel has gone
        // and nothing can be sent.
        record(configuration);
        // No reply handler is passed, as the arrival of this message is checked in the agent's own
        // record.
        if (const auto link = channel.lock())
            link->sendData(QVariantMap{{"MESSAGE_ID", 2001}, {"RESPONSE_CODE", 0}}, nullptr);
        return true;
    }
    Expected<void> setRequestObject(const QVariantList&) override { return {}; }

    // Returns a copy made under the lock, since the link thread may append while the test thread
    // reads.
    QVariantList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(const QVariant& value) {
        std::lock_guard lock(mutex_);
        calls_.append(value);
    }
    mutable std::mutex mutex_;
    QVariantList calls_;
};

class AgentLinkTest : public channels_testing::ChannelTest {
protected:
    // The base set-up has to run first: it replaces the shared session and controller, and
    // makeChannel then binds the channel to the new ones.
    void SetUp() override {
        ChannelTest::SetUp();
        // Counts requests to quit instead of letting them end the test program.
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
        makeChannel();
    }
    // The channel of the advisor's session of the moment, on the registry.
    void makeChannel() {
        channel = std::make_shared<TSDistributedServerChannel>(neighbours(), application);
        // One FakeInterfaceImp serves every channel of a test, so its back pointer must follow
        // each new channel; otherwise the nested send would go to the old one or nowhere.
        application->channel = channel;
        TSCommunicationChannel::setChannelForTesting(1, channel);
    }
    void TearDown() override {
        // A test that ended early, or one that never told the agent to exit, leaves the process
        // running; it is killed and waited for, so that it does not outlive the test.
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished();
        }
        channel.reset();
        // Cleared after the agent has been stopped, so that a quit raised by its death up to here
        // is still only counted. It may not stay longer, because the lambda points to this
        // fixture.
        platform::Application::setTerminateHandlerForTesting(nullptr);
        ChannelTest::TearDown();
    }

    void startAgent() {
        // The agent's output goes to the test's own output, where its messages can be read beside
        // a failure.
        agent.setProcessChannelMode(QProcess::ForwardedChannels);
        agent.start(testing_support::besideProgram(QStringLiteral(CHANNELS_FAKE_AGENT)), {recordFile()});
        ASSERT_TRUE(agent.waitForStarted());
        // A started process is not yet one that can be reached. Waiting for the "ready" record
        // keeps a test from looking the agent up too early and getting the error for a missing
        // connection.
        ASSERT_TRUE(waitUntil([this] { return !agentCalls(QStringLiteral("ready")).isEmpty(); }));
    }
    QString recordFile() const { return home.filePath(QStringLiteral("agent-calls.plist")); }

    // The values of the agent's calls of one method, in order.
    QVariantList agentCalls(const QString& method) const {
        // A file that does not exist or cannot be read gives an empty list, which is what lets
        // startAgent poll before the agent has written anything.
        const auto records = platform::readPropertyListFile(recordFile());
        QVariantList values;
        if (!records)
            return values;
        // A record without a value still adds an invalid QVariant, so the size of the result is
        // the number of calls. With records ready, setConfiguration, sendData, asking for
        // "sendData" gives one entry.
        for (const QVariant& record : records->toList())
            if (record.toMap().value("method") == method)
                values.append(record.toMap().value("value"));
        return values;
    }

    std::shared_ptr<FakeInterfaceImp> application = std::make_shared<FakeInterfaceImp>();
    std::shared_ptr<TSDistributedServerChannel> channel;
    QProcess agent;
    // Atomic, because the terminate handler may run on another thread than the one that polls the
    // count.
    std::atomic<int> terminations{0};
};

TEST_F(AgentLinkTest, HandshakeRoundTripWithNestedCallsKeepsTheLaunchTokenOutOfFileAndLog) {
    const auto controller = TSMainViewController::sharedController();
    // This and the environment below are set before the start because the handshake carries them,
    // as "ISNewQuillet" and "Environment".
    controller->setIsNewQuillet(true);
    controller->appDelegate()->setAppEnvironment(TSSAppDelegate::PROD);
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // Stored as a volatile object, which is meant to stay in memory; the end of the test
    // synchronizes the defaults and searches their file for the token.
    ASSERT_TRUE(defaults->setVolatileObject(LaunchToken, QStringLiteral("launchToken")));
    startAgent();

    std::vector<platform::OptionalError> outcomes;
    channel->startWithBlock([&](const platform::OptionalError& error) { outcomes.push_back(error); });

    // startWithBlock returned after the agent had called back and the
    // application's nested message had reached the agent.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes.front());
    const QVariantList handshakes = agentCalls(QStringLiteral("setConfiguration"));
    ASSERT_EQ(handshakes.size(), 1);
    const QVariantMap sent = handshakes.front().toMap();
    // The whole map is compared, so an additional key in the handshake fails the test as much as a
    // missing one.
    EXPECT_EQ(sent, (QVariantMap{{"LaunchMode", false},
                                 {"ISNewQuillet", true},
                                 {"LaunchToken", LaunchToken},
                                 {"HOST_APPLICATION", "Bastion"},
                                 {"Environment", "PROD"}}));
    // Checked apart from the map, because QVariant converts between numeric types when it
    // compares, and an integer 0 would pass for false.
    EXPECT_EQ(sent.value("LaunchMode").typeId(), QMetaType::Bool);
    EXPECT_EQ(agentCalls(QStringLiteral("callbackAnswered")), QVariantList{true});
    ASSERT_EQ(application->calls().size(), 1);
    EXPECT_EQ(application->calls().front().toMap().value("Environment"), "PROD");
    // This message was sent by FakeInterfaceImp::setConfiguration while the handshake was still
    // under way, not by the test body.
    EXPECT_EQ(agentCalls(QStringLiteral("sendData")),
              (QVariantList{QVariantMap{{"MESSAGE_ID", 2001}, {"RESPONSE_CODE", 0}}}));

    // A second start keeps the connection and its block is not called.
    channel->startWithBlock([&](const platform::OptionalError& error) { outcomes.push_back(error); });
    EXPECT_EQ(outcomes.size(), 1u);
    // The configuration is sent again on the second start: the agent's count goes from 1 to 2
    // while the outcomes stay at 1.
    EXPECT_EQ(agentCalls(QStringLiteral("setConfiguration")).size(), 2);

    // Writes the defaults out, so that the search below sees what a save puts on disk.
    ASSERT_TRUE(defaults->synchronize());
    QFile preferences(defaults->filePath());
    const QByteArray stored = preferences.open(QIODevice::ReadOnly) ? preferences.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains(LaunchToken.toUtf8()));
    // filter matches substrings, so the token is also found inside a longer line.
    EXPECT_TRUE(loggedMessages().filter(LaunchToken).isEmpty());
}

TEST_F(AgentLinkTest, SendingRoutesEachKindToItsCallAndOnlyAutoRegistrationAnswers) {
    startAgent();
    auto session = TSUserSession::currentSession();
    // Starts at 2, a value no case below expects, so the first case passes only if the state
    // really changes to 1.
    session->setAutoRegistrationState(2);

    // One collector for all three sends: a count of zero shows that none of these kinds answers,
    // even when the send succeeds.
    Replies plain;
    channel->sendData(QVariantMap{{"MESSAGE_ID", 1000}, {"RESPONSE_CODE", 0}}, plain.handler());
    // The agent receives only the map under the outer key, whereas a message without a known key,
    // like the one above, travels whole.
    channel->sendData(QVariantMap{{"LiveMonitoring", QVariantMap{{"validateKQToken", true}}}}, plain.handler());
    channel->sendData(QVariantMap{{"Authentication", QVariantMap{{"RESPONSE_CODE", 0}}}}, plain.handler());
    EXPECT_EQ(plain.count(), 0u);
    // Read without waiting: a send is expected to be in the agent's record by the time sendData
    // returns.
    EXPECT_EQ(agentCalls(QStringLiteral("sendData")), (QVariantList{QVariantMap{{"MESSAGE_ID", 1000}, {"RESPONSE_CODE", 0}}}));
    EXPECT_EQ(agentCalls(QStringLiteral("validateKQTokenResponse")), (QVariantList{QVariantMap{{"validateKQToken", true}}}));
    EXPECT_EQ(agentCalls(QStringLiteral("authenticationResponse")), (QVariantList{QVariantMap{{"RESPONSE_CODE", 0}}}));

    struct Case {
        const char* key;
        bool handlerCalled;
        std::optional<qint64> errorCode;
        qint32 stateAfter;
    };
    // The order matters, since the cases share one session: the first moves the state from 2 to 1
    // and the other three must leave it there.
    const Case cases[] = {
        {"startAutoRegistration", false, std::nullopt, 1},  // the session follows the agent
        {"startWithoutToken", true, 1, 1},
        {"setMaxRetryCount", true, 2, 1},
        {"getLoggedInId", true, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Replies replies;
        channel->sendData(QVariantMap{{"autoRegistration", QVariantMap{{"key", c.key}}}}, replies.handler());
        EXPECT_EQ(replies.count(), c.handlerCalled ? 1u : 0u);
        EXPECT_EQ(session->autoRegistrationState(), c.stateAfter);
        // Without a call there is nothing to inspect, and front() on an empty vector would be
        // undefined.
        if (!c.handlerCalled)
            continue;
        const auto call = replies.calls().front();
        EXPECT_EQ(call.error.has_value(), c.errorCode.has_value());
        // A reply carries either an error or a value: with an error the reply is invalid, without
        // one it holds the agent's answer under the requested key.
        if (c.errorCode) {
            EXPECT_FALSE(call.reply.isValid());
            EXPECT_EQ(call.error->domain(), "com.corvana.Halyard.TesseraAgent.AutoRegistration");
            EXPECT_EQ(call.error->code(), *c.errorCode);
        } else {
            EXPECT_EQ(call.reply.toMap().value("getLoggedInId"), QVariantList{"a@corvana.example"});
        }
    }
    // The log is taken only once in this test, so it still holds the lines of every case; code 2
    // is that of "setMaxRetryCount".
    EXPECT_TRUE(loggedMessages().contains("Auto Registration Error: com.corvana.Halyard.TesseraAgent.AutoRegistration, code: 2"));

    // The first rule that matches wins: "LiveMonitoring" and "Authentication" before "autoRegistration".
    channel->sendData(QVariantMap{{"LiveMonitoring", QVariantMap{{"validateKQToken", false}}},
                                  {"autoRegistration", QVariantMap{{"key", "getLoggedInId"}}}},
                      plain.handler());
    channel->sendData(QVariantMap{{"Authentication", QVariantMap{{"RESPONSE_CODE", 1}}},
                                  {"autoRegistration", QVariantMap{{"key", "getLoggedInId"}}}},
                      plain.handler());
    // One call from the first part of the test and one from the mixed message make 2 for each
    // kind.
    EXPECT_EQ(agentCalls(QStringLiteral("validateKQTokenResponse")).size(), 2);
    EXPECT_EQ(agentCalls(QStringLiteral("authenticationResponse")).size(), 2);
    EXPECT_EQ(plain.count(), 0u) << "no automatic-registration reply";
}

TEST_F(AgentLinkTest, WithoutAnAgentTheStartAndEverySendFailWith500AndNothingIsSent) {
    std::vector<platform::OptionalError> outcomes;
    channel->startWithBlock([&](const platform::OptionalError& error) { outcomes.push_back(error); });
    ASSERT_EQ(outcomes.size(), 1u);
    // Asserted, because the checks that follow dereference the error.
    ASSERT_TRUE(outcomes.front());
    EXPECT_EQ(outcomes.front()->domain(), "com.corvana.Halyard.distributedObject");
    EXPECT_EQ(outcomes.front()->code(), 500);
    EXPECT_EQ(outcomes.front()->localizedDescription(), "LaunchAgent connection is nil");
    EXPECT_EQ(channel->launchagentConnection(), nullptr);

    // Whatever it carries, a send that cannot go fails, once, with the same error.
    Replies replies;
    channel->sendData(QVariantMap{{"MESSAGE_ID", 1000}}, replies.handler());
    channel->sendData(QVariantMap{{"autoRegistration", QVariantMap{{"key", "getLoggedInId"}}}}, replies.handler());
    // Two sends share the collector, so a count of 2 means one call for each.
    ASSERT_EQ(replies.count(), 2u);
    for (const auto& call : replies.calls()) {
        EXPECT_FALSE(call.reply.isValid());
        ASSERT_TRUE(call.error);
        EXPECT_EQ(call.error->domain(), "com.corvana.Halyard.distributedObject");
        EXPECT_EQ(call.error->code(), 500);
    }

    // The next send looks the agent up again.
    startAgent();
    // There is no startWithBlock in between: the send itself finds the agent, so the earlier
    // failures are not held against it.
    channel->sendData(QVariantMap{{"MESSAGE_ID", 1002}}, nullptr);
    EXPECT_EQ(agentCalls(QStringLiteral("sendData")), (QVariantList{QVariantMap{{"MESSAGE_ID", 1002}}}));
}

TEST_F(AgentLinkTest, AgentDeathQuitsTheApplicationUnlessItRunsStandalone) {
    struct Case {
        const char* name;
        bool standalone;
        bool autoLogin;
        int terminations;
        qint32 registrationState;
        int notifications;
    };
    // With a host the application is asked to quit once and the registration state stays 0.
    // Standalone with automatic login it is not asked to quit; the state becomes 4 and one
    // notification is posted.
    const Case cases[] = {
        {"with a host", false, false, 1, 0, 0},
        {"standalone with automatic login", true, true, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminations = 0;
        // The session is reset before makeChannel, because neighbours() takes the current session
        // at that moment. In the reverse order the channel would work on the old session while the
        // checks below read the new one.
        TSUserSession::resetCurrentSessionForTesting();
        makeChannel();
        TSUserSession::currentSession()->setInfo(
            {{"tesseraProfile", QVariantMap{{"autoLogin", platform::number(qint64(c.autoLogin ? 1 : 0))}}}});
        TSMainViewController::sharedController()->setIsStandalone(c.standalone);
        // The observer refers to this local variable, so it is removed before the loop body ends.
        std::atomic<int> notifications{0};
        const auto token = platform::NotificationCenter::defaultCenter().addObserver(
            TSDistributedServerChannel::AutoRegistrationStatusNotification, nullptr,
            [&](const platform::Notification&) { ++notifications; });

        startAgent();
        channel->startWithBlock(nullptr);
        ASSERT_NE(channel->launchagentConnection(), nullptr);
        channel->sendData(QVariantMap{{"command", "exit"}}, nullptr);
        // The same QProcess is started again for the next case, which works only once this run has
        // ended.
        agent.waitForFinished();

        // The process may be gone before the channel has noticed, so the loss of the connection
        // and its effects are polled for.
        ASSERT_TRUE(waitUntil([&] { return channel->launchagentConnection() == nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return notifications == c.notifications && terminations == c.terminations; }));
        EXPECT_EQ(TSUserSession::currentSession()->autoRegistrationState(), c.registrationState);
        EXPECT_TRUE(loggedMessages().contains("Distributed Connection closed"));
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        // The next startAgent waits for a "ready" record; one left over from this case would
        // satisfy it before the new agent is up.
        QFile::remove(recordFile());
    }
}

} // namespace
} // namespace tessera
