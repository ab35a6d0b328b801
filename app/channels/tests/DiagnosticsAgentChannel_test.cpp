// The local diagnostics agent channel against a stand-in agent on loopback
// that publishes itself through this machine's service discovery: finding
// and connecting, messages both ways with and without a delimiter, refused
// messages and peers, the errors the listener gets, and the addresses and
// time-outs.

#include "ChannelTestSupport.h"

#include "app/channels/TSPlexaXPCChannel.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/KeyedArchive.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

#include <QtEndian>

#include <cerrno>

namespace tessera {
namespace {

using channels_testing::joined;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Plays both ends of a connection: DiagnosticsAgent listens and publishes itself under a name
// built from this serial number, and TSPlexaXPCChannel has to find it, since the fixture gives the
// fake machine identity the same number. Requests go from the channel to the agent's received
// bytes; answers go from the agent's socket to the channel's listener, which stores them in Heard.
// The callbacks may run on other threads, so both stores are locked and the tests poll them with
// waitUntil. The listener is set when the channel is made, before the agent is started and the
// channel looks for it.
const QString Serial = QStringLiteral("C02TEST1234");

// The local diagnostics agent: listens on loopback, publishes
// "_PX<serial>._tcp." and records what it reads.
class DiagnosticsAgent : public platform::SocketDelegate, public std::enable_shared_from_this<DiagnosticsAgent> {
public:
    void start() {
        // The listener gets a weak reference to its delegate, so the agent has to be owned by a
        // shared_ptr before start is called.
        listener_ = platform::Socket::create(weak_from_this(), platform::Queue::global());
        // Port 0 lets the system choose a free port, so the real number is known only afterwards,
        // from localPort().
        ASSERT_TRUE(listener_->acceptOnPort(0));
        // Published once the listener accepts, so that whoever finds the service can connect at
        // once. The type here becomes "_PXC02TEST1234._tcp.".
        service_ = platform::DiscoverableService::create(QStringLiteral("local."), QStringLiteral("_PX%1._tcp.").arg(Serial),
                                                         QStringLiteral("diagnostics"), listener_->localPort());
        service_->publish();
    }
    void socketDidAcceptNewSocket(platform::Socket&, std::shared_ptr<platform::Socket> socket) override {
        // The read is requested before the connection is stored: a test that sees connection()
        // turn non-null knows that the agent is already reading.
        socket->readData(platform::Socket::NoTimeout, 0);
        std::lock_guard lock(mutex_);
        connection_ = std::move(socket);
    }
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long) override {
        {
            std::lock_guard lock(mutex_);
            // Appended, because TCP keeps no message boundaries and one message may arrive in
            // several reads.
            received_.append(data);
        }
        // Asks for the next read after each one, outside the lock, so that the agent goes on
        // receiving until the socket closes.
        socket.readData(platform::Socket::NoTimeout, 0);
    }
    // Reported after every byte the connection brought.
    void socketDidDisconnect(platform::Socket&, const platform::OptionalError&) override { closed_.set(); }
    bool waitUntilClosed() { return closed_.wait(); }
    std::shared_ptr<platform::Socket> connection() {
        std::lock_guard lock(mutex_);
        return connection_;
    }
    QByteArray received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Withdraws the service and the listener before closing the connection, so that no new peer
    // arrives in between. The pointers are tested because some tests never start the agent.
    void stop() {
        if (service_)
            service_->stop();
        if (listener_)
            listener_->disconnect();
        if (const auto socket = connection())
            socket->disconnect();
    }

private:
    std::mutex mutex_;
    platform::SocketPtr listener_;
    platform::SocketPtr connection_;
    platform::DiscoverableServicePtr service_;
    QByteArray received_;
    testing_support::Event closed_;
};

// The peer check, held open until the test has sent what the peer must not
// hear before it is accepted.
struct HeldPeerCheck {
    testing_support::Event entered;
    testing_support::Event released;
    // Set before the channel connects; the check reads it only after its release.
    bool accept = true;

    // Reports that it was reached and then blocks the calling thread, so each test that uses it
    // has to set released, or the connection stays undecided.
    platform::Expected<void> operator()(const platform::TcpEndpoints&) {
        entered.set();
        released.wait();
        if (accept)
            return {};
        return platform::Error(TSPlexaXPCChannel::PosixErrorDomain, EACCES, QStringLiteral("peer of another user"));
    }
};

// What the channel hands out. Shared with the channel's blocks, so that a
// report still on its way when a test ends lands here, not in the next test.
struct Heard {
    // Not recursive: count, all and nilPayloads take it themselves and must not be called by code
    // that already holds it.
    std::mutex mutex;
    std::vector<channels_testing::Replies::Call> calls;
    QStringList systemLines;

    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::vector<channels_testing::Replies::Call> all() {
        std::lock_guard lock(mutex);
        return calls;
    }
    int nilPayloads() {
        std::lock_guard lock(mutex);
        // Counts the lines that equal this text exactly; a longer line containing it does not
        // count.
        return static_cast<int>(systemLines.count(QStringLiteral("payload is nil")));
    }
};

class DiagnosticsAgentChannelTest : public channels_testing::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        // The assertions inside the helper would only leave the helper; the wrapper ends SetUp as
        // well. The texts are needed for the localized message of error 9001.
        ASSERT_NO_FATAL_FAILURE(copyInterfaceTexts());
        identity->setSerialNumber(Serial);
        makeChannel();
    }

    void makeChannel(std::function<platform::Expected<void>(const platform::TcpEndpoints&)> peerCheck = nullptr) {
        TSPlexaXPCChannel::Environment environment;
        // The search runs on the main queue, which waitUntil keeps running; a test that simply
        // blocked its thread would never see the agent found.
        environment.searchQueue = platform::Queue::main();
        // A short interval keeps the tests from spending their time between two looks at the
        // search results.
        environment.browsePollInterval = 20ms;
        environment.systemLog = [heard = heard](const QString& line) {
            std::lock_guard lock(heard->mutex);
            heard->systemLines.append(line);
        };
        environment.peerCheck = std::move(peerCheck);
        channel = std::make_shared<TSPlexaXPCChannel>(environment);
        channel->listenWithBlock([heard = heard](const QVariant& payload, const platform::OptionalError& error) {
            std::lock_guard lock(heard->mutex);
            heard->calls.push_back({payload, error});
        });
    }

    // Connects with the check held, sends while it is, then lets it decide.
    void sendWhileThePeerIsChecked(const std::shared_ptr<HeldPeerCheck>& check, const QVariantMap& request) {
        // Replaces the channel that SetUp made. The lambda holds the shared pointer, so that the
        // test and the channel work on the same pair of events.
        makeChannel([check](const platform::TcpEndpoints& endpoints) { return (*check)(endpoints); });
        agent->start();
        channel->startWithBlock(nullptr);
        // From here the connection exists but is undecided, which is the interval the request has
        // to fall into.
        ASSERT_TRUE(waitUntil([&] { return check->entered.isSet(); }));
        channel->sendData(request, nullptr);
        check->released.set();
    }
    void TearDown() override {
        // The channel goes first, as an agent that disappears under a live channel is reported to
        // the listener as an error.
        channel.reset();
        agent->stop();
        ChannelTest::TearDown();
    }

    void connect() {
        agent->start();
        channel->startWithBlock(nullptr);
        // Waits for the agent's side to accept. The channel may still be checking its peer then; a
        // request sent meanwhile is held until the peer is accepted.
        ASSERT_TRUE(waitUntil([this] { return agent->connection() != nullptr; }));
    }

    std::shared_ptr<platform::FakeMachineIdentity> identity = std::make_shared<platform::FakeMachineIdentity>();
    // Declared after identity, because members are initialized in that order and the override
    // needs the finished object.
    const platform::ScopedOverride<platform::MachineIdentity> identityOverride{&platform::MachineIdentity::setShared,
                                                                               identity};
    std::shared_ptr<DiagnosticsAgent> agent = std::make_shared<DiagnosticsAgent>();
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<TSPlexaXPCChannel> channel;
};

TEST_F(DiagnosticsAgentChannelTest, MessagesTravelBothWaysAsKeyedArchives) {
    connect();
    const QVariantMap request{{"command", "runSelfTest"}, {"suite", 4}};
    bool handlerCalled = false;
    channel->sendData(request, [&](const QVariant&, const platform::OptionalError&) { handlerCalled = true; });
    ASSERT_TRUE(waitUntil([this] { return !agent->received().isEmpty(); }));
    EXPECT_EQ(platform::keyedUnarchive(agent->received(), platform::ArchiveRootKind::Dictionary).value().toMap(), request);

    const QVariantMap answer{{"status", "passed"}, {"results", QVariantList{1, 2}}};
    agent->connection()->writeData(platform::keyedArchive(answer), platform::Socket::NoTimeout, 0);
    ASSERT_TRUE(waitUntil([this] { return heard->count() == 1; }));
    const auto calls = heard->all();
    EXPECT_EQ(calls.front().reply.toMap(), answer);
    EXPECT_FALSE(calls.front().error);
    // The handler stays silent after a successful send: the agent's answer goes to the listener
    // and is not matched to the request.
    EXPECT_FALSE(handlerCalled);
}

TEST_F(DiagnosticsAgentChannelTest, DelimitedChunksYieldWholeMessagesAndDropTheRest) {
    // Set before connecting, so that the first message is already split by it.
    channel->setDelimiter(QStringLiteral("\r\n"));
    connect();
    const QVariantMap first{{"n", 1}};
    const QVariantMap second{{"n", 2}};
    const QByteArray third = platform::keyedArchive(QVariantMap{{"n", 3}});
    // One write holds two complete messages and the first 20 bytes of a third. The two delimiters
    // yield n = 1 and n = 2, and the 20 bytes are left over.
    agent->connection()->writeData(platform::keyedArchive(first) + "\r\n" + platform::keyedArchive(second) + "\r\n"
                                       + third.left(20),
                                   platform::Socket::NoTimeout, 0);
    // Also keeps the two writes apart: read together, they would make the third message whole.
    ASSERT_TRUE(waitUntil([this] { return heard->count() == 2; }));
    // The rest of the third message arrives alone and does not decode.
    agent->connection()->writeData(third.mid(20) + "\r\n", platform::Socket::NoTimeout, 0);
    ASSERT_TRUE(waitUntil([this] { return heard->nilPayloads() == 1; }));
    const auto calls = heard->all();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].reply.toMap(), first);
    EXPECT_EQ(calls[1].reply.toMap(), second);
}

TEST_F(DiagnosticsAgentChannelTest, RefusedMessagesReachNoListener) {
    connect();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray archive = platform::keyedArchive(QVariantMap{{"n", 1}});
    // The first two do not decode as archives at all; the last two are proper archives whose root
    // is not a dictionary.
    const Case cases[] = {
        {"not an archive", "hello"},
        {"truncated archive", archive.left(archive.size() / 2)},
        {"array root", platform::keyedArchive(QVariantList{1})},
        {"string root", platform::keyedArchive(QStringLiteral("text"))},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent->connection()->writeData(c.bytes, platform::Socket::NoTimeout, 0);
        ++expected;
        // The lines add up over the cases, so the awaited number rises from 1 to 4. Waiting before
        // the next write also keeps the bytes of two cases from being read as one message.
        ASSERT_TRUE(waitUntil([&] { return heard->nilPayloads() == expected; }));
    }
    EXPECT_EQ(heard->count(), 0u);
    // The channel still reads after them.
    agent->connection()->writeData(archive, platform::Socket::NoTimeout, 0);
    EXPECT_TRUE(waitUntil([this] { return heard->count() == 1; }));
}

TEST_F(DiagnosticsAgentChannelTest, ListenerAndSenderHearError9001WithoutASocketAndTheListenerWhenTheAgentGoes) {
    std::vector<platform::OptionalError> answers;
    // The agent has not been started, so there is no socket. Both reports are checked without
    // waiting, as they are due before sendData returns.
    channel->sendData(QVariantMap{{"command", "early"}},
                      [&](const QVariant&, const platform::OptionalError& error) { answers.push_back(error); });
    {
        const auto calls = heard->all();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls.front().error);
        EXPECT_EQ(calls.front().error->domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(calls.front().error->code(), 9001);
        EXPECT_EQ(calls.front().error->localizedDescription(), "Tessera is not connected to the diagnostics helper.")
            << "the localized text of the application's table";
        EXPECT_FALSE(calls.front().reply.isValid());
    }
    // The sender hears it too: a send that cannot go is never taken for sent.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers.front());
    EXPECT_EQ(answers.front()->code(), 9001);

    connect();
    agent->connection()->disconnect();
    // The second report is the lost connection, after the one for the early send.
    ASSERT_TRUE(waitUntil([this] { return heard->count() == 2; }));
    const auto calls = heard->all();
    // The code is 9001 in both situations; only the domain tells a missing socket from a
    // connection that ended.
    EXPECT_EQ(calls.back().error->code(), 9001);
    EXPECT_EQ(calls.back().error->domain(), platform::Socket::ErrorDomain) << "the socket error's domain";
}

TEST_F(DiagnosticsAgentChannelTest, ARefusedPeerHearsNothingNotEvenWhatWasSentBeforeTheCheck) {
    const auto check = std::make_shared<HeldPeerCheck>();
    // Decided before the connection is made, since the check may run at any moment after that.
    check->accept = false;
    sendWhileThePeerIsChecked(check, QVariantMap{{"command", "runSelfTest"}});
    // The connection ends only after every byte written before it.
    ASSERT_TRUE(agent->waitUntilClosed());
    // Means something only after the close: before it, an empty buffer could just as well be bytes
    // still on their way.
    EXPECT_TRUE(agent->received().isEmpty());
    ASSERT_TRUE(waitUntil([this] { return heard->count() == 1; }));
    EXPECT_EQ(heard->all().front().error->code(), 9001);
    // Taken only after the last call of heard->all(), which locks the same mutex.
    std::lock_guard lock(heard->mutex);
    EXPECT_EQ(heard->systemLines.filter(QStringLiteral("Peer refused")).size(), 1) << joined(heard->systemLines);
}

TEST_F(DiagnosticsAgentChannelTest, WhatWasSentWhileThePeerWasCheckedGoesOutOnceItIsAccepted) {
    const QVariantMap request{{"command", "runSelfTest"}};
    // HeldPeerCheck accepts unless told otherwise, so releasing it lets the waiting request go
    // out.
    sendWhileThePeerIsChecked(std::make_shared<HeldPeerCheck>(), request);
    ASSERT_TRUE(waitUntil([this] { return !agent->received().isEmpty(); }));
    EXPECT_EQ(platform::keyedUnarchive(agent->received(), platform::ArchiveRootKind::Dictionary).value().toMap(), request);
}

TEST_F(DiagnosticsAgentChannelTest, PortsOfAddressesAndTheConnectTimeout) {
    QByteArray ipv6(28, '\0');
    ipv6[0] = 28;
    ipv6[1] = 30;
    // Bytes 2 and 3 hold the port with the high byte first: 0x1F90 is 31 * 256 + 144 = 8080.
    ipv6[2] = char(0x1F);
    ipv6[3] = char(0x90);
    QByteArray ipv4(16, '\0');
    // Byte 0 stays zero here and the port is still found, so the result does not depend on it;
    // byte 1 tells the kind of address.
    ipv4[1] = 2;
    qToBigEndian<quint16>(50123, ipv4.data() + 2);
    // Twenty bytes still include the port, yet the answer must be 0: an address shorter than its
    // kind requires is not read at all.
    QByteArray shortIPv6 = ipv6.left(20);
    QByteArray unknown = ipv4;
    // Full length and a valid port, but a kind that is neither of the two above, which also gives
    // 0.
    unknown[1] = 1;
    EXPECT_EQ(TSPlexaXPCChannel::portOfAddress(ipv6), 8080);
    EXPECT_EQ(TSPlexaXPCChannel::portOfAddress(ipv4), 50123);
    EXPECT_EQ(TSPlexaXPCChannel::portOfAddress(ipv4.left(12)), 0);
    EXPECT_EQ(TSPlexaXPCChannel::portOfAddress(shortIPv6), 0);
    EXPECT_EQ(TSPlexaXPCChannel::portOfAddress(unknown), 0);

    // The bundle has no information list yet, so this is the value used without a setting.
    EXPECT_EQ(TSPlexaXPCChannel::connectTimeout(), 9s);
    writeTable(QStringLiteral("Info"), QVariantMap{{"SocketTimoutTime", 20}});
    // Set again after the file was written, so that the bundle is opened with its new information
    // list; SetUp had set it while there was none.
    platform::Bundle::setMainForTesting(bundlePath());
    // One second less than the table says: 20 gives 19.
    EXPECT_EQ(TSPlexaXPCChannel::connectTimeout(), 19s);
}

} // namespace
} // namespace tessera
