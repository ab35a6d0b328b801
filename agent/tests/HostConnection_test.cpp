// The host socket's start of a connection, in virtual time: the handshake
// timer, the authentication timer and the agent's own "9" reply.
#include "AgentTestSupport.h"

#include "agent/core/LASocketChannel.h"
#include "agent/core/LAStatisticsChannel.h"
#include "platform/KeyedArchive.h"

using namespace agent_test;

namespace {

const QByteArray Delimiter = QByteArrayLiteral("#END#");

QVariantMap handshake(bool withDelimiter = true) {
    QVariantMap message{{QStringLiteral("MESSAGE_ID"), qint64(2001)},
                        {QStringLiteral("ENV"), QStringLiteral("PROD")},
                        {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-7")}};
    if (withDelimiter)
        message.insert(QStringLiteral("DELIMITER"), QString::fromUtf8(Delimiter));
    return message;
}

class HostConnectionTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        channel = std::dynamic_pointer_cast<agent::LASocketChannel>(
            agent::LACommunicationChannel::channelWithIdentifier(agent::LACommunicationChannel::HostSocket));
        channel->startWithBlock(nullptr);
        ASSERT_NE(channel->localPort(), 0);
    }

    std::unique_ptr<TestHost> connectHost() {
        auto host = std::make_unique<TestHost>(channel->localPort());
        EXPECT_TRUE(host->connected());
        EXPECT_TRUE(drive([&] { return channel->communicationState() == agent::LACommunicationChannel::Connected; }));
        return host;
    }

    // The frames the host received, decoded.
    static QList<QVariantMap> repliesOf(const QByteArray& received, const QByteArray& delimiter) {
        QList<QVariantMap> replies;
        QByteArray rest = received;
        while (!rest.isEmpty()) {
            const qsizetype end = delimiter.isEmpty() ? rest.size() : rest.indexOf(delimiter);
            if (end < 0)
                break;
            replies.append(platform::keyedUnarchive(rest.left(end), platform::ArchiveRootKind::Dictionary)->toMap());
            rest.remove(0, end + delimiter.size());
        }
        return replies;
    }

    std::shared_ptr<agent::LASocketChannel> channel;
};

} // namespace

TEST_F(HostConnectionTest, AHostWithoutHandshakeIsDisconnectedAfter20Seconds) {
    auto host = connectHost();
    ASSERT_TRUE(channel->handshakeTimerRunning());
    queue->advance(std::chrono::seconds(19));
    EXPECT_FALSE(host->poll());
    queue->advance(std::chrono::seconds(1));
    EXPECT_TRUE(drive([&] { return host->poll(); }));
    EXPECT_TRUE(host->received().isEmpty()) << "nothing is sent on a handshake time-out";
    EXPECT_TRUE(drive([&] { return channel->communicationState() == agent::LACommunicationChannel::Closed; }));
}

TEST_F(HostConnectionTest, NoAuthenticationReplyIn30SecondsIsAnsweredWith9) {
    struct Case {
        bool quilletMode;
        QVariantMap expected;
    };
    const QList<Case> cases = {
        {true, {{QStringLiteral("API_VERSION"), QStringLiteral("1.0")}, {QStringLiteral("MESSAGE_ID"), QStringLiteral("2001")},
                {QStringLiteral("RESPONSE_CODE"), QStringLiteral("9")}, {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-7")}}},
        {false, {{QStringLiteral("API_VERSION"), QStringLiteral("1.0")}, {QStringLiteral("MESSAGE_ID"), QStringLiteral("100")},
                 {QStringLiteral("RESPONSE_CODE"), QStringLiteral("9")}}},
    };
    for (const Case& c : cases) {
        agent::LAAppState::getInstance()->setQuilletMode(c.quilletMode);
        auto host = connectHost();
        host->send(platform::keyedArchive(handshake()));
        ASSERT_TRUE(drive([&] { return channel->authenticationTimerRunning(); }));
        EXPECT_FALSE(channel->handshakeTimerRunning());
        EXPECT_EQ(agent::LAAppState::getInstance()->value(QStringLiteral("HOST_APPLICATION")), QStringLiteral("Bastion"));
        queue->advance(std::chrono::seconds(29));
        host->poll();
        EXPECT_TRUE(host->received().isEmpty());
        queue->advance(std::chrono::seconds(1));
        ASSERT_TRUE(drive([&] { return host->poll() || host->received().endsWith(Delimiter); })) << c.quilletMode;
        EXPECT_EQ(repliesOf(host->received(), Delimiter), QList<QVariantMap>{c.expected}) << c.quilletMode;
        EXPECT_FALSE(channel->authenticationTimerRunning());
        host.reset();
        ASSERT_TRUE(drive([&] { return channel->communicationState() == agent::LACommunicationChannel::Closed; }));
    }
}

TEST_F(HostConnectionTest, TheApplicationsReplyAt29SecondsStopsTheTimers) {
    agent::LAAppState::getInstance()->setQuilletMode(true);
    auto host = connectHost();
    host->send(platform::keyedArchive(handshake()));
    ASSERT_TRUE(drive([&] { return channel->authenticationTimerRunning(); }));
    queue->advance(std::chrono::seconds(29));
    channel->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2001")},
                                  {QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}},
                      nullptr);
    ASSERT_TRUE(drive([&] { return host->poll() || host->received().endsWith(Delimiter); }));
    queue->advance(std::chrono::seconds(60));
    drive([&] { return host->poll() || true; });
    const auto replies = repliesOf(host->received(), Delimiter);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("0"));
    EXPECT_FALSE(host->closed());
}

// A host that has gone keeps no new host out, however it went: with a
// reset, closed while the agent is not reading it (its messages wait for the
// application: the agent reports its end once they are read), or silent past
// its handshake's time. The new host's handshake is taken.
TEST_F(HostConnectionTest, AHostThatHasGoneKeepsNoNewHostOut) {
    qint64 waiting = 0;  // bytes of the host's messages that wait for the application
    onAgentQueue([&] { channel->setQueuedBytesProvider([&waiting] { return waiting; }); });
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void(std::unique_ptr<TestHost>&)> end;
    };
    const QList<Case> cases = {
        {"reset", [] {}, [](std::unique_ptr<TestHost>& host) { host->reset(); }},
        {"closed while it is not read", [&] { waiting = agent::LASocketChannel::MaximumForwardBacklog + 1; },
         [&](std::unique_ptr<TestHost>& host) {
             host->send(platform::keyedArchive(handshake()));
             EXPECT_TRUE(host->waitUntilSent());
             host.reset();
             waiting = 0;
         }},
        {"silent past its time", [] {}, [&](std::unique_ptr<TestHost>&) { queue->advance(agent::LASocketChannel::HandshakeTimeout); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        auto gone = connectHost();
        c.end(gone);
        TestHost next(channel->localPort());
        ASSERT_TRUE(next.connected());
        next.send(platform::keyedArchive(handshake()));
        EXPECT_TRUE(drive([&] { return channel->authenticationTimerRunning() || next.poll(); }));
        EXPECT_TRUE(channel->authenticationTimerRunning()) << "the new host's handshake is taken";
        EXPECT_FALSE(next.poll()) << "the new host stays connected";
        channel->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2001")},
                                      {QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}},
                          nullptr);
        ASSERT_TRUE(drive([&] { return next.poll() || next.received().endsWith(Delimiter); })) << "it is answered";
        next.reset();
        ASSERT_TRUE(drive([&] { return channel->communicationState() == agent::LACommunicationChannel::Closed; }));
        gone.reset();
    }
}

// A host that leaves before the application started for it is on the link
// (in the millisecond of the launch) has it quit: it cannot be asked to
// close, and would sign in for nobody and keep the next host out.
TEST_F(HostConnectionTest, AHostThatLeavesDuringTheLaunchEndsWhatWasLaunchedForIt) {
    const QString identifier = QStringLiteral("com.corvana.Halyard.app");
    const QString bundle = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Tessera.app");
    launcher->setRunningApplications(identifier, {});
    launcher->setApplicationPaths(identifier, {bundle});
    auto host = connectHost();
    host->send(platform::keyedArchive(handshake()));
    ASSERT_TRUE(drive([&] { return launcher->launches().size() == 1; }));
    EXPECT_TRUE(launcher->quitRequests().isEmpty());
    host.reset();
    ASSERT_TRUE(drive([&] { return channel->communicationState() == agent::LACommunicationChannel::Closed; }));
    EXPECT_EQ(launcher->quitRequests(), (QList<platform::RunningApplication>{{40001, identifier, bundle}}));
}

// One host at a time: a newcomer that shakes hands while the connected host
// is served hears why it is refused, framed with its own delimiter, and is
// closed; one that never shakes hands is closed at its handshake's time. The
// connected host is untouched either way.
TEST_F(HostConnectionTest, ANewcomerBesideAServedHostHearsWhyItIsRefused) {
    auto host = connectHost();
    host->send(platform::keyedArchive(handshake()));
    ASSERT_TRUE(drive([&] { return channel->authenticationTimerRunning(); }));

    TestHost silent(channel->localPort());
    TestHost refused(channel->localPort());
    QVariantMap second = handshake();
    second.insert(QStringLiteral("TXN_GUID"), QStringLiteral("TXN-8"));
    second.insert(QStringLiteral("DELIMITER"), QStringLiteral("#NEXT#"));
    refused.send(platform::keyedArchive(second));
    ASSERT_TRUE(drive([&] { return refused.poll(); })) << "the refused host is closed";
    const auto replies = repliesOf(refused.received(), QByteArrayLiteral("#NEXT#"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].value(QStringLiteral("MESSAGE_ID")), QStringLiteral("2001"));
    EXPECT_EQ(replies[0].value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("8"));
    EXPECT_EQ(replies[0].value(QStringLiteral("TXN_GUID")), QStringLiteral("TXN-8"));
    EXPECT_EQ(replies[0].value(QStringLiteral("MESSAGE")), agent::LASocketChannel::HostConnectedMessage);

    queue->advance(agent::LASocketChannel::HandshakeTimeout - std::chrono::seconds(1));
    EXPECT_FALSE(silent.poll());
    queue->advance(std::chrono::seconds(1));
    EXPECT_TRUE(drive([&] { return silent.poll(); }));
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_FALSE(host->poll()) << "the served host stays connected";
    EXPECT_TRUE(channel->authenticationTimerRunning()) << "and still waits for its own reply";
}

// A host that does not use its connection gives way to a newcomer with a
// handshake: one that has not shaken hands, one to which nothing of what the
// agent writes has gone out for a second. What the newcomer sent after its
// handshake is read as its own.
TEST_F(HostConnectionTest, AHostThatDoesNotUseItsConnectionGivesWayToANewcomer) {
    std::vector<QVariant> heard;
    onAgentQueue([&] { channel->listenWithBlock([&heard](const QVariant& message, const platform::OptionalError&) {
        if (message.isValid())
            heard.push_back(message);
    }); });
    const QVariantMap message{{QStringLiteral("MESSAGE_ID"), qint64(1000)}, {QStringLiteral("TXN_GUID"), QStringLiteral("T-1")}};
    const auto takesOver = [&](TestHost& newcomer, TestHost& holder) {
        newcomer.send(platform::keyedArchive(handshake()) + platform::keyedArchive(message) + Delimiter);
        EXPECT_TRUE(drive([&] { return holder.poll(); })) << "the holder is closed";
        EXPECT_TRUE(drive([&] { return !heard.empty(); })) << "the newcomer's message is read";
        EXPECT_EQ(heard, std::vector<QVariant>{message});
        EXPECT_TRUE(channel->authenticationTimerRunning()) << "the newcomer's handshake is taken";
        EXPECT_FALSE(newcomer.poll());
        heard.clear();
    };

    // Connected, and silent.
    auto silent = connectHost();
    auto second = std::make_unique<TestHost>(channel->localPort(), 4096);
    takesOver(*second, *silent);

    // Shook hands, then reads nothing while the agent writes to it.
    channel->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2001")},
                                  {QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}},
                      nullptr);
    channel->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                                  {QStringLiteral("EVENT_PARAM"), QString(8 << 20, u'x')}},
                      nullptr);
    ASSERT_TRUE(drive([&] { return channel->stalledWritingTime().has_value(); }));
    queue->advance(agent::LASocketChannel::StalledHostTime);
    TestHost third(channel->localPort());
    third.send(platform::keyedArchive(handshake()) + platform::keyedArchive(message) + Delimiter);
    EXPECT_TRUE(drive([&] { return second->poll(); })) << "the host that reads nothing is closed";
    EXPECT_TRUE(drive([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<QVariant>{message});
    EXPECT_FALSE(third.poll());
}

TEST_F(HostConnectionTest, TheOlderProtocolsFlagStopsTheHandshakeTimer) {
    auto host = connectHost();
    agent::LAAppState::getInstance()->setQuilletMode(false);
    ASSERT_TRUE(drive([&] { return !channel->handshakeTimerRunning(); }));
    queue->advance(std::chrono::seconds(60));
    EXPECT_FALSE(host->poll()) << "the host stays connected";
}

// A statistics client that sends nothing keeps no other out: the next one is
// answered at once, the idle one later when it asks; and when the most clients
// wait at once, the one that has waited longest makes room for a new one.
TEST_F(AgentTest, AnIdleStatisticsClientKeepsNoOtherOut) {
    const auto statistics = std::dynamic_pointer_cast<agent::LAStatisticsChannel>(
        agent::LACommunicationChannel::channelWithIdentifier(agent::LACommunicationChannel::Statistics));
    statistics->startWithBlock(nullptr);
    ASSERT_NE(statistics->localPort(), 0);
    const QByteArray request = platform::keyedArchive(QVariantMap{{QStringLiteral("Requestid"), 1}});
    const auto answered = [&](TestHost& client) {
        if (!drive([&] { return client.poll(); }))
            return false;
        const auto reply = platform::keyedUnarchive(client.received(), platform::ArchiveRootKind::Dictionary);
        return reply && reply->toMap().value(QStringLiteral("quilletState")) == QStringLiteral("Not Connected");
    };

    TestHost idle(statistics->localPort());
    ASSERT_TRUE(drive([&] { return statistics->clientCount() == 1; }));
    TestHost asking(statistics->localPort());
    ASSERT_TRUE(drive([&] { return statistics->clientCount() == 2; }));
    asking.send(request);
    EXPECT_TRUE(answered(asking)) << "answered while the other waits";
    EXPECT_FALSE(idle.poll()) << "the idle client is still served";
    idle.send(request);
    EXPECT_TRUE(answered(idle));
    ASSERT_TRUE(drive([&] { return statistics->clientCount() == 0; }));

    std::vector<std::unique_ptr<TestHost>> waiting;
    for (std::size_t i = 0; i < agent::LAStatisticsChannel::MaximumClients; ++i) {
        waiting.push_back(std::make_unique<TestHost>(statistics->localPort()));
        ASSERT_TRUE(drive([&] { return statistics->clientCount() == i + 1; }));
    }
    TestHost latest(statistics->localPort());
    ASSERT_TRUE(drive([&] { return waiting.front()->poll(); })) << "the oldest made room";
    EXPECT_TRUE(waiting.front()->received().isEmpty());
    EXPECT_FALSE(waiting.back()->poll());
    latest.send(request);
    EXPECT_TRUE(answered(latest));
}

// A statistics client has 30 s for its whole request: one byte every 10 s does
// not keep the socket.
TEST_F(AgentTest, AStatisticsClientThatTricklesIsClosedAfter30Seconds) {
    const auto statistics = std::dynamic_pointer_cast<agent::LAStatisticsChannel>(
        agent::LACommunicationChannel::channelWithIdentifier(agent::LACommunicationChannel::Statistics));
    statistics->startWithBlock(nullptr);
    ASSERT_NE(statistics->localPort(), 0);
    TestHost client(statistics->localPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(drive([&] { return statistics->hasClient(); }));
    const QByteArray request = platform::keyedArchive(QVariantMap{{QStringLiteral("Requestid"), 1}});
    for (int second = 0; second < 30; second += 10) {
        client.send(request.mid(second / 10, 1));
        queue->advance(std::chrono::seconds(10));
        if (second < 20) {
            EXPECT_FALSE(client.poll()) << "open after " << second + 10 << " s";
        }
    }
    EXPECT_TRUE(drive([&] { return client.poll(); }));
    EXPECT_TRUE(client.closed());
    EXPECT_TRUE(client.received().isEmpty());
}
