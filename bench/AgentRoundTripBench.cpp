// Host -> agent -> application -> agent -> host round trips on loopback, with
// the real TesseraAgent and the stand-in application, next to a bare TCP echo
// of the same bytes in the same run.
//
//   agent_round_trip_bench [messages]   (10,000 by default, 1 to 1,000,000)
//
// Twice: one host message at a time (each sent once the previous reply is
// in), then with up to six in flight, as a host may send before the previous
// reply (six is what the agent's queue holds). Prints p50 and p99 of the round
// trip (send to reply) and the messages per second, and the load average.

#include "platform/KeyedArchive.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "testing/BuildPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QByteArray Delimiter = QByteArrayLiteral("\xc2\xa6" "END" "\xc2\xa6");
constexpr int MaxMessages = 1000000;

// The agent of the run, ended when the bench stops early so that it does
// not stay behind with the application it started.
qint64 agentProcess = 0;

[[noreturn]] void fail(const char* what, const char* detail = nullptr) {
    std::fprintf(stderr, detail ? "%s: %s\n" : "%s\n", what, detail);
    if (agentProcess > 0)
        ::kill(pid_t(agentProcess), SIGTERM);
    std::exit(1);
}

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("connect", std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void sendAll(int fd, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            fail("send", std::strerror(errno));
        sent += n;
    }
}

// Reads up to and including the delimiter; what follows stays in `buffer`.
QByteArray receiveFrame(int fd, QByteArray& buffer) {
    for (;;) {
        const qsizetype end = buffer.indexOf(Delimiter);
        if (end >= 0) {
            QByteArray frame = buffer.left(end);
            buffer.remove(0, end + Delimiter.size());
            return frame;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            fail("the connection closed");
        buffer.append(chunk, n);
    }
}

struct Figures {
    double p50 = 0, p99 = 0, perSecond = 0;
};

// `window` messages at most are sent ahead of their replies; replies come in order.
Figures measure(int fd, const QByteArray& frame, int count, int window = 1) {
    std::vector<double> micros;
    micros.reserve(count);
    QByteArray buffer;
    std::deque<Clock::time_point> inFlight;
    const auto start = Clock::now();
    for (int sent = 0; int(micros.size()) < count;) {
        while (sent < count && int(inFlight.size()) < window) {
            inFlight.push_back(Clock::now());
            sendAll(fd, frame);
            ++sent;
        }
        receiveFrame(fd, buffer);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - inFlight.front()).count());
        inFlight.pop_front();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)], count / seconds};
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

void print(const char* name, const Figures& figures) {
    std::printf("  %-28s p50 %8.1f us   p99 %8.1f us   %9.0f messages/s\n", name, figures.p50, figures.p99,
                figures.perSecond);
}

quint16 servicePort(const QString& root, const QString& type) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        for (const QString& name : QDir(root + QStringLiteral("/run/services")).entryList({QStringLiteral("*.json")})) {
            QFile file(root + QStringLiteral("/run/services/") + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            // A record counts while its publisher runs, as the platform's browser has it.
            const auto publisher = platform::readProcessStatus(qint64(record.value(QStringLiteral("pid")).toDouble()));
            const bool lives = publisher && !publisher->hasEnded()
                               && publisher->startTicks == qint64(record.value(QStringLiteral("processStart")).toDouble());
            if (lives && record.value(QStringLiteral("type")).toString() == type)
                return quint16(record.value(QStringLiteral("port")).toInt());
        }
        QThread::msleep(5);
    }
    fail("the agent published no socket");
}

} // namespace

int main(int argc, char* argv[]) {
    int count = 10000;
    if (argc > 1) {
        bool number = false;
        count = QByteArray(argv[1]).toInt(&number);
        if (argc > 2 || !number || count < 1 || count > MaxMessages) {
            std::fprintf(stderr, "usage: agent_round_trip_bench [messages]   (1 to %d, 10000 by default)\n", MaxMessages);
            return 2;
        }
    }
    QTemporaryDir root;
    const QString home = root.path();
    QDir().mkpath(home + QStringLiteral("/home/Library/Preferences"));
    (void)platform::writePropertyListFile(home + QStringLiteral("/home/Library/Preferences/.GlobalPreferences.plist"),
                                          QVariantMap{{QStringLiteral("MachineSerialNumber"), QStringLiteral("BENCH")}},
                                          platform::PlistFormat::Xml);
    const QString contents = home + QStringLiteral("/Applications/Tessera.app/Contents");
    QDir().mkpath(contents + QStringLiteral("/MacOS"));
    QFile::copy(testing_support::besideProgram(QStringLiteral(FAKE_TESSERA)), contents + QStringLiteral("/MacOS/Tessera"));
    (void)platform::writePropertyListFile(contents + QStringLiteral("/Info.plist"),
                                          QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.corvana.Halyard.app")},
                                                      {QStringLiteral("CFBundleExecutable"), QStringLiteral("Tessera")}},
                                          platform::PlistFormat::Xml);
    qputenv("TESSERA_HOME", home.toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    QProcess agent;
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent.setStandardOutputFile(QProcess::nullDevice());
    agent.start(testing_support::besideProgram(QStringLiteral(AGENT_EXECUTABLE)), {});
    if (!agent.waitForStarted()) {
        std::fprintf(stderr, "the agent did not start\n");
        return 1;
    }
    agentProcess = agent.processId();
    const quint16 port = servicePort(home, QStringLiteral("_TSBENCH._tcp."));

    // A typical host message: a start request of the newer protocol.
    const QVariantMap message{
        {QStringLiteral("MESSAGE_ID"), qint64(1000)},
        {QStringLiteral("API_VERSION"), QStringLiteral("2.0")},
        {QStringLiteral("TXN_GUID"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-20240117-000123")},
        {QStringLiteral("CASEID"), QStringLiteral("100234567")},
        {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("PHONE")},
        {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("PS-42")},
        {QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("customer@example.com")},
        {QStringLiteral("CUSTOMER_NAME"), QStringLiteral("Alex Example")},
        {QStringLiteral("SERIAL_NO"), QStringLiteral("C02XK0ABJGH5")},
        {QStringLiteral("SHARE_TYPE"), QStringLiteral("SSR")},
        {QStringLiteral("SS_ORIGIN"), QStringLiteral("BASTION")},
    };
    const QByteArray frame = platform::keyedArchive(message) + Delimiter;

    const int host = connectTo(port);
    sendAll(host, platform::keyedArchive(QVariantMap{{QStringLiteral("MESSAGE_ID"), qint64(2001)},
                                                     {QStringLiteral("DELIMITER"), QString::fromUtf8(Delimiter)},
                                                     {QStringLiteral("ENV"), QStringLiteral("PROD")},
                                                     {QStringLiteral("TXN_GUID"), QStringLiteral("BENCH")},
                                                     {QStringLiteral("LAUNCH_TOKEN"), QStringLiteral("token")}}));
    QByteArray buffer;
    receiveFrame(host, buffer);  // the authentication reply
    constexpr int Window = 6;
    const QByteArray loadBefore = loadAverage();
    measure(host, frame, std::min(count, 500));  // warm-up
    const Figures viaAgent = measure(host, frame, count);
    const Figures viaAgentInFlight = measure(host, frame, count, Window);
    ::close(host);

    // The bare echo of the same bytes.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echo([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char chunk[65536];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            sendAll(fd, QByteArray(chunk, n));
        ::close(fd);
    });
    const int client = connectTo(ntohs(address.sin_port));
    measure(client, frame, std::min(count, 500));
    const Figures bare = measure(client, frame, count);
    const Figures bareInFlight = measure(client, frame, count, Window);
    ::close(client);
    echo.join();
    ::close(listener);
    const QByteArray loadAfter = loadAverage();

    agentProcess = 0;
    agent.terminate();
    agent.waitForFinished(10000);
    std::printf("message: %lld bytes with the delimiter, %d round trips each; load average %s, then %s\n",
                qint64(frame.size()), count, loadBefore.constData(), loadAfter.constData());
    std::printf("one at a time:\n");
    print("host-agent-application-host", viaAgent);
    print("bare TCP echo", bare);
    std::printf("up to %d in flight:\n", Window);
    print("host-agent-application-host", viaAgentInFlight);
    print("bare TCP echo", bareInFlight);
    return 0;
}
