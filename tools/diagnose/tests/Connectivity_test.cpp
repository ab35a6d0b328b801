// The connectivity check against loopback only.
#include "TCPClient.h"
#include "tsdConnectivity.h"
#include "tsdSynchronizedArray.h"

#include "ToolRun.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A port nobody listens on.
int closedPort() {
    LoopbackListener listener;
    return listener.port();
}

TEST(TCPClient, OutcomesOnLoopback) {
    LoopbackListener listener;
    EXPECT_EQ(TCPClient(QStringLiteral("127.0.0.1"), listener.port()).connect(3).text, TCPClient::kConnected);
    EXPECT_TRUE(TCPClient(QStringLiteral("localhost"), listener.port()).connect(3).success);

    const auto refused = TCPClient(QStringLiteral("127.0.0.1"), closedPort()).connect(3);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.text, TCPClient::kOtherFailure);

    const auto unknown = TCPClient(QStringLiteral("server.example.invalid"), 443).connect(3);
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.text, TCPClient::kLookupFailed);
}

TEST(Connectivity, ResultLine) {
    EXPECT_EQ(tsdConnectivity::resultLine(QStringLiteral("Tessera Servers"), {QStringLiteral("help.host"), 80, NetworkProtocol::TCP}, false,
                                          TCPClient::kTimedOut),
              QStringLiteral("Tessera Servers ==> help.host:80 ==> connect timeout ==> false"));
}

TEST(Connectivity, ChecksRunTogetherAndTheReportHasNoTrailingNewline) {
    ToolRoot root;
    LoopbackListener open;
    LoopbackListener full(true);
    const int closed = closedPort();
    const NetworkEndpointList outpost{{QStringLiteral("127.0.0.1"), open.port(), NetworkProtocol::TCP},
                                      {QStringLiteral("127.0.0.1"), full.port(), NetworkProtocol::TCP}};
    const NetworkEndpointList tessera{{QStringLiteral("127.0.0.1"), closed, NetworkProtocol::TCP},
                                      {QStringLiteral("name.invalid"), 443, NetworkProtocol::TCP},
                                      {QStringLiteral("127.0.0.1"), full.port(), NetworkProtocol::TCP}};
    const QString report = root.varTmp(QStringLiteral("acl_check_1.log"));

    const auto started = std::chrono::steady_clock::now();
    tsdConnectivity(3, outpost, tessera).checkConnectivity(report);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // Both silent endpoints waited out one time-out, side by side.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5500));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.sort();
    QStringList expected{
        QStringLiteral("Outpost Servers ==> 127.0.0.1:%1 ==> connect success ==> true").arg(open.port()),
        QStringLiteral("Outpost Servers ==> 127.0.0.1:%1 ==> connect timeout ==> false").arg(full.port()),
        QStringLiteral("Tessera Servers ==> 127.0.0.1:%1 ==> unknow err. ==> false").arg(closed),
        QStringLiteral("Tessera Servers ==> name.invalid:443 ==> qeury server fail ==> false"),
        QStringLiteral("Tessera Servers ==> 127.0.0.1:%1 ==> connect timeout ==> false").arg(full.port()),
    };
    expected.sort();
    EXPECT_EQ(lines, expected);
    // Quick outcomes are written before the time-outs: the order is that of completion.
    EXPECT_TRUE(text.section(QLatin1Char('\n'), -1).contains(QStringLiteral("connect timeout")));
}

TEST(SynchronizedArray, KeepsEveryAppendFromManyThreads) {
    tsdSynchronizedArray<int> array;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&array, w] {
            for (int i = 0; i < 100; ++i)
                array.append(w * 100 + i);
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(array.count(), 800);
    QList<int> all = array.allElements();
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(all[i], i);
    array.set(0, -5);
    EXPECT_EQ(array.at(0), -5);
}

} // namespace
