#include "IpcTestSupport.h"

#include "platform/Value.h"
#include "platform/ipc/LinkConnection.h"
#include "platform/ipc/LinkServer.h"
#include "testing/TemporaryHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_test;

namespace {

const QString PeerName = QStringLiteral("tests.peer");
const QString OwnName = QStringLiteral("tests.self");

class LinkProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer = PeerProcess::start(QStringLiteral(IPC_LINK_PEER), {QStringLiteral("vend"), PeerName});
        ASSERT_TRUE(peer);
        auto connected = LinkConnection::connect(PeerName);
        ASSERT_TRUE(connected.ok()) << qPrintable(connected.error().localizedDescription());
        connection = *connected;
        connection->setReplyTimeout(Patience);
    }

    Expected<QVariant> call(const QString& selector, const QVariantList& arguments = {}) {
        return connection->rootProxy().value().call(selector, arguments);
    }

    testing_support::TemporaryHome home;  // the peer inherits it
    std::unique_ptr<PeerProcess> peer;
    std::shared_ptr<LinkConnection> connection;
};

} // namespace

TEST_F(LinkProcessTest, NestedCallsBetweenTwoProcessesDoNotDeadlock) {
    // Our root object calls the peer back from our link thread, as the peer
    // calls us from its link thread: both must serve while they wait.
    std::shared_ptr<LinkConnection> back;  // used on our link thread only
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("nest:"), [&](const QVariantList& arguments) -> Expected<QVariant> {
        QVariantList pids{number(static_cast<qint64>(QCoreApplication::applicationPid()))};
        const qint64 depth = integerValue(arguments.value(0));
        if (depth == 0)
            return QVariant(pids);
        if (!back)
            back = LinkConnection::connect(stringValue(arguments.value(1))).value();
        auto answer = back->rootProxy().value().call(QStringLiteral("nest:"), {number(depth - 1), OwnName});
        if (!answer)
            return answer.error();
        return QVariant(pids + answer->toList());
    });
    auto server = LinkServer::vend(OwnName, root);
    ASSERT_TRUE(server.ok());

    auto trail = call(QStringLiteral("nest:"), {number(qint64(5)), OwnName});
    ASSERT_TRUE(trail.ok()) << qPrintable(trail.error().localizedDescription());
    const qint64 us = QCoreApplication::applicationPid();
    const qint64 them = peer->pid();
    QVariantList expected;
    for (int i = 0; i < 3; ++i)
        expected << number(them) << number(us);
    EXPECT_EQ(trail->toList(), expected);
    (*server)->invalidate();
    back.reset();
}

TEST_F(LinkProcessTest, KillingThePeerGivesTheDeathNotificationWithinASecond) {
    Event died;
    connection->setDeathHandler([&] { died.set(); });
    ASSERT_EQ(integerValue(call(QStringLiteral("pid")).value()), peer->pid());

    const LinkProxy proxy = connection->rootProxy().value();
    peer->kill();
    EXPECT_TRUE(died.wait(1s));
    EXPECT_EQ(proxy.call(QStringLiteral("pid")).error().code(), ENOTCONN);
}

TEST_F(LinkProcessTest, ThePeersProcessIsWatchedWhenADescendantKeepsItsSocketOpen) {
    const auto holder = call(QStringLiteral("spawnHolder"));
    ASSERT_TRUE(holder.ok());
    Event died;
    connection->setDeathHandler([&] { died.set(); });

    peer->kill();
    EXPECT_TRUE(died.wait(1s));
    killProcess(integerValue(*holder));
}

TEST_F(LinkProcessTest, ALiveVendorKeepsItsNameAndADeadOneGivesItUp) {
    auto stolen = LinkServer::vend(PeerName, std::make_shared<FunctionRoot>());
    ASSERT_FALSE(stolen.ok());
    EXPECT_EQ(stolen.error().code(), EADDRINUSE);

    Event died;
    connection->setDeathHandler([&] { died.set(); });
    peer->kill();
    ASSERT_TRUE(died.wait());
    ASSERT_TRUE(peer->waitForExit());  // its socket file stays behind

    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("pid"), [](const QVariantList&) -> Expected<QVariant> {
        return number(static_cast<qint64>(QCoreApplication::applicationPid()));
    });
    auto successor = LinkServer::vend(PeerName, root);
    ASSERT_TRUE(successor.ok()) << qPrintable(successor.error().localizedDescription());
    auto again = LinkConnection::connect(PeerName);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(integerValue((*again)->rootProxy().value().call(QStringLiteral("pid")).value()),
              QCoreApplication::applicationPid());
}
