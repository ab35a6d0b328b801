// The diagnostics agent's stand-in program as the application meets it: in a
// home of its own, found through this machine's service discovery and reached
// over the application's own channel, which takes each read for one message.
// By itself it answers the sign-in and a self-test in order, each message on
// its own; held, it answers only what it is told; and it starts, refuses and
// ends as its lines say.

#include "app/channels/TSPlexaXPCChannel.h"
#include "platform/MachineIdentity.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using tessera::TSPlexaXPCChannel;
using testing_support::waitUntil;

// The statuses of a run come a pause apart; only a failing test waits this long.
constexpr std::chrono::milliseconds Long = 60s;

const QString RequestType = QStringLiteral("requestType");

// The program as a child of the test, its lines read as they come.
class AgentProgram {
public:
    ~AgentProgram() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    void start(const QStringList& arguments = {}) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += process_.readAllStandardOutput();
            for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0; buffer_.remove(0, end + 1))
                lines_.append(QString::fromUtf8(buffer_.left(end)));
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(testing_support::besideProgram(QStringLiteral(TESSERA_DIAGNOSTICS_AGENT)), arguments);
    }

    void command(const QString& line) {
        process_.write((line + u'\n').toUtf8());
        process_.waitForBytesWritten(int(testing_support::Patience.count()));
    }

    // The next line that starts with the prefix; the lines before it are passed over.
    std::optional<QString> waitFor(const QString& prefix) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                for (; next_ < lines_.size(); ++next_)
                    if (lines_[next_].startsWith(prefix)) {
                        found = lines_[next_++];
                        return true;
                    }
                return process_.state() == QProcess::NotRunning;
            },
            Long);
        return found;
    }

    // Its exit code once it has ended; none when it crashed or did not end.
    std::optional<int> exitCode() {
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }))
            return std::nullopt;
        if (process_.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process_.exitCode();
    }

    QProcess& process() { return process_; }
    QString transcript() const { return lines_.join(u'\n'); }

private:
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
    qsizetype next_ = 0;
};

// What the application's channel hands out, shared with its blocks.
struct Heard {
    std::mutex mutex;
    QList<QVariantMap> messages;
    qsizetype unreadable = 0;  // reads that were not one whole archive

    qsizetype unreadableCount() {
        std::lock_guard lock(mutex);
        return unreadable;
    }
    QList<QVariantMap> all() {
        std::lock_guard lock(mutex);
        return messages;
    }
    // The "data" of the replies of that type.
    QList<QVariantMap> data(qint64 type) {
        QList<QVariantMap> found;
        for (const QVariantMap& message : all())
            if (platform::integerValue(message.value(RequestType)) == type)
                found.append(message.value(QStringLiteral("data")).toMap());
        return found;
    }
};

class DiagnosticsAgentProgram : public ::testing::Test {
protected:
    void SetUp() override { setSerialNumber(QStringLiteral("DIAGNOSTICS-TEST")); }

    // The run's machine identity: the serial number that its home holds.
    static void setSerialNumber(const QVariant& serial) {
        platform::UserDefaults global(QStringLiteral(".GlobalPreferences"), QStringList());
        ASSERT_TRUE(global.setObject(serial, platform::LocalMachineIdentity::SerialNumberDefaultKey));
        ASSERT_TRUE(global.synchronize());
    }

    void startAndConnect(const QStringList& arguments = {}) {
        agent.start(arguments);
        ASSERT_TRUE(agent.waitFor(QStringLiteral("ready"))) << agent.transcript().toStdString();
        TSPlexaXPCChannel::Environment environment;
        environment.searchQueue = platform::Queue::main();
        environment.browsePollInterval = 20ms;
        environment.systemLog = [heard = heard](const QString& line) {
            std::lock_guard lock(heard->mutex);
            heard->unreadable += line == u"payload is nil";
        };
        channel = std::make_shared<TSPlexaXPCChannel>(environment);
        channel->listenWithBlock([heard = heard](const QVariant& payload, const platform::OptionalError& error) {
            std::lock_guard lock(heard->mutex);
            if (!error)
                heard->messages.append(payload.toMap());
        });
        channel->startWithBlock(nullptr);
        ASSERT_TRUE(agent.waitFor(QStringLiteral("connected")));
    }

    void send(const QVariantMap& request) { channel->sendData(request, nullptr); }
    void send(qint64 type) { send({{RequestType, platform::number(type)}}); }
    bool replied(qint64 type, qsizetype times = 1) {
        return waitUntil([&] { return heard->data(type).size() >= times; }, Long);
    }

    static QVariantMap signIn() {
        return {{RequestType, platform::number(qint64(512))},
                {QStringLiteral("AppName"), QStringLiteral("Tessera")},
                {QStringLiteral("Token"), QByteArray("TICKET-5150")},
                {QStringLiteral("tesseraId"), QStringLiteral("4242")}};
    }

    testing_support::TemporaryHome home;
    AgentProgram agent;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<TSPlexaXPCChannel> channel;
};

// The services check of its self-test tries the services it was given: one
// that listens is reached, one whose port is closed is not.
TEST_F(DiagnosticsAgentProgram, AnswersTheSignInAndASelfTestByItselfInOrder) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const QString open = QStringLiteral("127.0.0.1:%1").arg(listening.serverPort());
    const QString shut = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    ASSERT_NO_FATAL_FAILURE(startAndConnect({QStringLiteral("--service"), QStringLiteral("Web service=") + open,
                                             QStringLiteral("--service"), QStringLiteral("Storage=") + shut}));
    // Nothing is served before the advisor signs in.
    send(64);
    ASSERT_TRUE(replied(64));
    EXPECT_EQ(heard->data(64).at(0).value(QStringLiteral("status")), QVariant(QStringLiteral("fail")));

    send(signIn());
    const auto line = agent.waitFor(QStringLiteral("request 512 "));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->contains(QStringLiteral("TICKET-5150"))) << line->toStdString();
    EXPECT_TRUE(line->contains(QStringLiteral("\"Token\":\"<<Redacted>>\""))) << line->toStdString();
    EXPECT_TRUE(line->contains(QStringLiteral("\"tesseraId\":\"4242\""))) << line->toStdString();
    ASSERT_TRUE(replied(512));
    EXPECT_EQ(heard->data(512).at(0).value(QStringLiteral("status")), QVariant(QStringLiteral("success")));

    send(2);
    ASSERT_TRUE(agent.waitFor(QStringLiteral("replied 2 49"))) << agent.transcript().toStdString();
    // Each status comes as a read of its own: two read together would make one unreadable message.
    ASSERT_TRUE(waitUntil([&] { return heard->data(2).size() >= 7 || heard->unreadableCount() > 0; }, Long));
    ASSERT_EQ(heard->unreadableCount(), 0);
    QList<qint64> statuses;
    for (const QVariantMap& status : heard->data(2))
        statuses.append(platform::integerValue(status.value(QStringLiteral("status"))));
    EXPECT_EQ(statuses, (QList<qint64>{40, 41, 43, 45, 46, 47, 49}));
    const QVariantMap services = heard->data(2).at(3);
    EXPECT_EQ(services.value(QStringLiteral("testResult")).toList(),
              (QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Web service")},
                                        {QStringLiteral("statusMessage"), QStringLiteral("Success")},
                                        {QStringLiteral("values"), open}},
                            QVariantMap{{QStringLiteral("title"), QStringLiteral("Storage")},
                                        {QStringLiteral("statusMessage"), QStringLiteral("Failure")},
                                        {QStringLiteral("values"), shut}}}));
    const QVariantMap speeds = heard->data(2).at(5);
    EXPECT_EQ(platform::integerValue(speeds.value(QStringLiteral("download"))), 10240);
    EXPECT_EQ(platform::integerValue(speeds.value(QStringLiteral("upload"))), 5120);
}

// Every service reached, the services check passes; a service that is not
// "title=host:port" stops the program before it starts.
TEST_F(DiagnosticsAgentProgram, ItsServicesCheckPassesWhenEveryServiceIsReached) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    ASSERT_NO_FATAL_FAILURE(startAndConnect(
        {QStringLiteral("--service"), QStringLiteral("Web service=127.0.0.1:%1").arg(listening.serverPort())}));
    send(signIn());
    ASSERT_TRUE(replied(512));
    send(2);
    ASSERT_TRUE(agent.waitFor(QStringLiteral("replied 2 49"))) << agent.transcript().toStdString();
    // The program says it replied when the last status has left it, not when it has arrived here.
    ASSERT_TRUE(waitUntil([&] { return heard->data(2).size() >= 7; }, Long));
    QList<qint64> statuses;
    for (const QVariantMap& status : heard->data(2))
        statuses.append(platform::integerValue(status.value(QStringLiteral("status"))));
    EXPECT_EQ(statuses, (QList<qint64>{40, 41, 43, 44, 46, 47, 49}));

    for (const char* wrong : {"no port=127.0.0.1", "=127.0.0.1:80", "too far=127.0.0.1:70000"}) {
        AgentProgram refused;
        refused.start({QStringLiteral("--service"), QLatin1String(wrong)});
        EXPECT_TRUE(refused.waitFor(QStringLiteral("error a service is"))) << wrong;
        EXPECT_EQ(refused.exitCode(), 2) << wrong;
    }
}

TEST_F(DiagnosticsAgentProgram, HeldItAnswersOnlyWhatItIsTold) {
    ASSERT_NO_FATAL_FAILURE(startAndConnect());
    agent.command(QStringLiteral("hold"));
    ASSERT_TRUE(agent.waitFor(QStringLiteral("mode hold")));
    send(signIn());
    ASSERT_TRUE(agent.waitFor(QStringLiteral("request 512 ")));
    agent.command(QStringLiteral(R"(reply 512 {"status":"success"})"));
    ASSERT_TRUE(agent.waitFor(QStringLiteral("replied 512 success")));
    send(2);
    ASSERT_TRUE(agent.waitFor(QStringLiteral("request 2 ")));
    agent.command(QStringLiteral(R"(reply 2 {"status":41})"));
    ASSERT_TRUE(agent.waitFor(QStringLiteral("replied 2 41")));

    // Answering again, it serves the advisor whom the hand reply signed in.
    agent.command(QStringLiteral("auto"));
    ASSERT_TRUE(agent.waitFor(QStringLiteral("mode auto")));
    send(64);
    ASSERT_TRUE(replied(64));
    QList<qint64> types;
    for (const QVariantMap& message : heard->all())
        types.append(platform::integerValue(message.value(RequestType)));
    EXPECT_EQ(types, (QList<qint64>{512, 2, 64})) << "nothing but the hand replies while held";
    EXPECT_EQ(heard->data(2).at(0), (QVariantMap{{QStringLiteral("status"), 41}}));
    EXPECT_TRUE(heard->data(64).at(0).contains(QStringLiteral("helpLink")));
}

TEST_F(DiagnosticsAgentProgram, RefusesMalformedCommandsAndWhatCannotGo) {
    agent.start();
    ASSERT_TRUE(agent.waitFor(QStringLiteral("ready")));
    const struct {
        const char* command;
        const char* says;
    } cases[] = {
        {"reply", "error malformed command"},
        {"reply two {}", "error malformed command"},
        {"reply 2 [41]", "error malformed command"},
        {R"(reply 2 {"status":)", "error malformed command"},
        {"send nonsense", "error malformed command"},
        {"hold now", "error malformed command"},
        {"answer 2", "error unknown command"},
        {R"(reply 2 {"status":41})", "error not sent 2 41: nobody is connected"},
    };
    for (const auto& c : cases) {
        agent.command(QString::fromUtf8(c.command));
        EXPECT_TRUE(agent.waitFor(QStringLiteral("error ")).value_or(QString()).startsWith(QString::fromUtf8(c.says))) << c.command;
    }
}

TEST_F(DiagnosticsAgentProgram, WithoutAPlaceToPublishItSaysWhyAndEnds) {
    AgentProgram first;
    first.start();
    ASSERT_TRUE(first.waitFor(QStringLiteral("ready")));
    agent.start();
    EXPECT_TRUE(agent.waitFor(QStringLiteral("error cannot publish: another diagnostics agent")));
    EXPECT_EQ(agent.exitCode(), 1);

    setSerialNumber(QVariant());
    if (platform::MachineIdentity::shared()->serialNumber())
        GTEST_SKIP() << "this machine's firmware tells its serial number";
    AgentProgram unnamed;
    unnamed.start();
    EXPECT_TRUE(unnamed.waitFor(QStringLiteral("error this machine has no serial number")));
    EXPECT_EQ(unnamed.exitCode(), 1);
}

TEST_F(DiagnosticsAgentProgram, EndsWithItsInputOrWhenAskedTo) {
    const std::function<void(QProcess&)> ends[] = {
        [](QProcess& process) { process.closeWriteChannel(); },
        [](QProcess& process) { process.terminate(); },
        [](QProcess& process) { ::kill(pid_t(process.processId()), SIGINT); },
    };
    for (const auto& end : ends) {
        AgentProgram program;
        program.start();
        ASSERT_TRUE(program.waitFor(QStringLiteral("ready")));
        end(program.process());
        EXPECT_EQ(program.exitCode(), 0);
    }
}

} // namespace
