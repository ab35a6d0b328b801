#include "IpcTestSupport.h"

#include "platform/Paths.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/Timer.h"
#include "platform/ipc/LinkConnection.h"
#include "platform/ipc/LinkQueue.h"
#include "platform/ipc/LinkServer.h"
#include "platform/ipc/detail/LocalSocket.h"
#include "platform/ipc/detail/Wire.h"
#include "testing/QtMessages.h"
#include "testing/TemporaryHome.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_test;

namespace {

class LinkTest : public ::testing::Test {
protected:
    std::shared_ptr<LinkServer> vend(const QString& name, std::shared_ptr<LinkObject> root) {
        auto server = LinkServer::vend(name, std::move(root));
        EXPECT_TRUE(server.ok()) << qPrintable(server.error().localizedDescription());
        return server.ok() ? *server : nullptr;
    }

    std::shared_ptr<LinkConnection> connect(const QString& name) {
        auto connection = LinkConnection::connect(name);
        EXPECT_TRUE(connection.ok()) << qPrintable(connection.error().localizedDescription());
        return connection.ok() ? *connection : nullptr;
    }

    static Expected<QVariant> call(const std::shared_ptr<LinkConnection>& connection, const QString& selector,
                                   const QVariantList& arguments = {}) {
        return connection->rootProxy().value().call(selector, arguments);
    }

    testing_support::TemporaryHome home;
};

// Reads until the other end closes; false when it stays open past the deadline.
bool closedByPeer(int fd) {
    char buffer[256];
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, static_cast<int>(Patience.count())) <= 0)
            return false;
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

} // namespace

TEST_F(LinkTest, CallsCarryArgumentsResultsAndTheCalleesErrors) {
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("echo:"), [](const QVariantList& arguments) { return arguments.value(0); })
        .on(QStringLiteral("setConfiguration:"), [](const QVariantList& arguments) -> Expected<QVariant> {
            return QVariant(!arguments.value(0).isValid());  // answers whether it got nil
        })
        .on(QStringLiteral("fail"), [](const QVariantList&) -> Expected<QVariant> {
            return Error(QStringLiteral("com.corvana.Halyard.TesseraAgent.distributedObject"), -1, QStringLiteral("nope"));
        });
    auto server = vend(QStringLiteral("tests.link"), root);
    auto connection = connect(QStringLiteral("tests.link"));
    ASSERT_TRUE(server && connection);

    const Error carried(QStringLiteral("com.corvana.Halyard.TesseraAgent.distributedObject"), 1001, QVariantMap{});
    const QVariantMap message{{QStringLiteral("LiveMonitoring"),
                               QVariantMap{{QStringLiteral("validateKQToken"), true},
                                           {QStringLiteral("error"), QVariant::fromValue(carried)}}}};
    auto echoed = call(connection, QStringLiteral("echo:"), {message});
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed->toMap().value(QStringLiteral("LiveMonitoring")).toMap().value(QStringLiteral("error")).value<Error>(),
              carried);

    auto nilArgument = call(connection, QStringLiteral("setConfiguration:"), {QVariant()});
    ASSERT_TRUE(nilArgument.ok());
    EXPECT_EQ(*nilArgument, QVariant(true));
    auto nilResult = call(connection, QStringLiteral("echo:"), {QVariant()});
    ASSERT_TRUE(nilResult.ok());
    EXPECT_FALSE(nilResult->isValid());

    auto failed = call(connection, QStringLiteral("fail"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().domain(), QStringLiteral("com.corvana.Halyard.TesseraAgent.distributedObject"));
    EXPECT_EQ(failed.error().code(), -1);
    EXPECT_EQ(failed.error().localizedDescription(), QStringLiteral("nope"));

    auto unknown = call(connection, QStringLiteral("autoRegistrationHandshake:"), {QVariantMap{}});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code(), EOPNOTSUPP);
}

TEST_F(LinkTest, CallsRunOnTheLinkThreadInTheOrderTheyWereSent) {
    std::shared_ptr<LinkServer> server;
    QVariantList seen;  // touched on the link thread only
    std::atomic<bool> allOnLinkThread = true;
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("record:"),
             [&](const QVariantList& arguments) -> Expected<QVariant> {
                 allOnLinkThread = allOnLinkThread && server->queue()->isCurrent();
                 seen.append(arguments.value(0));
                 return QVariant();
             })
        .on(QStringLiteral("seen"), [&](const QVariantList&) -> Expected<QVariant> { return QVariant(seen); });
    server = vend(QStringLiteral("tests.order"), root);
    auto connection = connect(QStringLiteral("tests.order"));
    ASSERT_TRUE(server && connection);

    auto proxy = connection->rootProxy().value();
    for (qint64 i = 1; i <= 5; ++i)
        ASSERT_TRUE(proxy.callOneway(QStringLiteral("record:"), {number(i)}).ok());
    auto recorded = proxy.call(QStringLiteral("seen"));
    ASSERT_TRUE(recorded.ok());
    EXPECT_EQ(recorded->toList().size(), 5);
    EXPECT_EQ(recorded->toList().value(4).toLongLong(), 5);
    EXPECT_TRUE(allOnLinkThread);
    EXPECT_FALSE(server->queue()->isCurrent());
}

TEST_F(LinkTest, ALinkThreadWaitingForItsOwnCallServesTheCallBack) {
    // A's link thread calls B, B's link thread calls A back: only an A that
    // serves while it waits can answer.
    std::map<QString, std::shared_ptr<LinkConnection>> connections;  // per link thread
    std::mutex connectionsMutex;
    auto nestingRoot = [&](const QString& own) {
        auto root = std::make_shared<FunctionRoot>();
        root->on(QStringLiteral("nest:"), [&, own](const QVariantList& arguments) -> Expected<QVariant> {
            const qint64 depth = integerValue(arguments.value(0));
            const QString other = stringValue(arguments.value(1));
            QVariantList trail{own};
            if (depth == 0)
                return QVariant(trail);
            std::shared_ptr<LinkConnection> connection;
            {
                std::lock_guard lock(connectionsMutex);
                auto& slot = connections[own + other];
                if (!slot)
                    slot = LinkConnection::connect(other).value();
                connection = slot;
            }
            auto answer = connection->rootProxy().value().call(QStringLiteral("nest:"), {number(depth - 1), own});
            if (!answer)
                return answer.error();
            return QVariant(trail + answer->toList());
        });
        return root;
    };
    auto a = vend(QStringLiteral("tests.A"), nestingRoot(QStringLiteral("tests.A")));
    auto b = vend(QStringLiteral("tests.B"), nestingRoot(QStringLiteral("tests.B")));
    auto toA = connect(QStringLiteral("tests.A"));
    ASSERT_TRUE(a && b && toA);
    toA->setReplyTimeout(Patience);

    auto trail = call(toA, QStringLiteral("nest:"), {number(qint64(4)), QStringLiteral("tests.B")});
    ASSERT_TRUE(trail.ok()) << qPrintable(trail.error().localizedDescription());
    EXPECT_EQ(trail->toStringList(), (QStringList{"tests.A", "tests.B", "tests.A", "tests.B", "tests.A"}));
    connections.clear();
}

// A link thread that waits for its reply reads replies itself; while it is
// busy with other work of its queue, a reply for another thread on the same
// connection still reaches that thread.
TEST_F(LinkTest, AReplyForAnotherThreadArrivesWhileTheThreadThatReadsItsOwnIsBusy) {
    std::shared_ptr<LinkServer> server;
    std::atomic<bool> released = false;  // set on the server's queue
    auto root = std::make_shared<FunctionRoot>();
    Event parked;
    root->on(QStringLiteral("park"), [&](const QVariantList&) -> Expected<QVariant> {
            parked.set();
            // Serves other calls meanwhile.
            server->queue()->wait([&] { return released.load(); }, Patience);
            return QVariant(QStringLiteral("parked"));
        })
        .on(QStringLiteral("echo:"), [](const QVariantList& arguments) -> Expected<QVariant> { return arguments.value(0); });
    server = vend(QStringLiteral("tests.busy"), root);
    auto connection = connect(QStringLiteral("tests.busy"));
    ASSERT_TRUE(server && connection);

    auto waiter = LinkQueue::create(QStringLiteral("tests.waiter"));
    Slot<Expected<QVariant>> parkedReply;
    waiter->async([&] { parkedReply.put(call(connection, QStringLiteral("park"))); });
    ASSERT_TRUE(parked.wait());
    Event busy, otherAnswered;
    waiter->async([&] {
        busy.set();
        otherAnswered.wait(2 * Patience);  // the waiter's thread polls nothing meanwhile
    });
    ASSERT_TRUE(busy.wait());

    Slot<Expected<QVariant>> otherReply;
    std::thread other([&] { otherReply.put(call(connection, QStringLiteral("echo:"), {7})); });
    const auto answered = otherReply.wait();
    otherAnswered.set();
    other.join();
    ASSERT_TRUE(answered.has_value()) << "the other thread's reply did not arrive";
    EXPECT_EQ(answered->value(), QVariant(7));

    server->queue()->async([&] { released = true; });
    const auto first = parkedReply.wait();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->value(), QVariant(QStringLiteral("parked")));
}

TEST_F(LinkTest, ACallWithoutAReplyInTimeFailsAndTheConnectionGoesOn) {
    Event entered;
    Event release;
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("block"),
             [&](const QVariantList&) -> Expected<QVariant> {
                 entered.set();
                 release.wait();
                 return QVariant(QStringLiteral("late"));
             })
        .on(QStringLiteral("echo:"), [](const QVariantList& arguments) { return arguments.value(0); });
    auto server = vend(QStringLiteral("tests.slow"), root);
    auto connection = connect(QStringLiteral("tests.slow"));
    ASSERT_TRUE(server && connection);
    const LinkProxy proxy = connection->rootProxy().value();

    // The connection's time-out, then one of a single call under a long one.
    connection->setReplyTimeout(50ms);
    auto timedOut = proxy.call(QStringLiteral("block"));
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().code(), ETIMEDOUT);
    EXPECT_TRUE(entered.wait());
    connection->setReplyTimeout(Patience);
    auto timedOutAlone = proxy.call(QStringLiteral("echo:"), {QStringLiteral("queued")}, 50ms);
    ASSERT_FALSE(timedOutAlone.ok());
    EXPECT_EQ(timedOutAlone.error().code(), ETIMEDOUT);
    EXPECT_EQ(connection->replyTimeout(), Patience);

    release.set();
    auto next = proxy.call(QStringLiteral("echo:"), {QStringLiteral("next")});
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, QVariant(QStringLiteral("next"))) << "not a late reply of the calls that timed out";
}

TEST_F(LinkTest, TimersAndDelayedRerunsRunOnTheLinkQueue) {
    std::shared_ptr<LinkServer> server;
    Slot<bool> rerun;
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("scheduleRerun"), [&](const QVariantList&) -> Expected<QVariant> {
        Queue* const current = Queue::current();
        current->after(20ms, [&] { rerun.put(server->queue()->isCurrent() && Queue::current() == server->queue().get()); });
        return QVariant(current == server->queue().get());
    });
    server = vend(QStringLiteral("tests.reruns"), root);
    auto connection = connect(QStringLiteral("tests.reruns"));
    ASSERT_TRUE(server && connection);

    EXPECT_EQ(call(connection, QStringLiteral("scheduleRerun")).value(), QVariant(true))
        << "Queue::current() is the link queue while a call is served";
    EXPECT_EQ(rerun.wait(), std::optional(true));

    std::atomic<int> ticks = 0;
    std::atomic<bool> allOnLinkQueue = true;
    Event thirdTick;
    auto timer = Timer::repeating(server->queue(), 5ms, [&] {
        allOnLinkQueue = allOnLinkQueue && server->queue()->isCurrent();
        if (++ticks == 3)
            thirdTick.set();
    });
    EXPECT_TRUE(thirdTick.wait());
    timer->invalidate();
    EXPECT_TRUE(allOnLinkQueue);
}

TEST_F(LinkTest, WhileItsThreadWaitsALinkQueueRunsItsWorkAndServesCalls) {
    // A's link thread posts work to itself and then waits in a call to B, whose
    // handler answers only once that work has run.
    Event postedWorkRan;
    auto a = std::make_shared<FunctionRoot>();
    auto b = std::make_shared<FunctionRoot>();
    std::shared_ptr<LinkConnection> toB;  // used on A's link thread
    a->on(QStringLiteral("callB"), [&](const QVariantList&) -> Expected<QVariant> {
        Queue::current()->after(0ms, [&] { postedWorkRan.set(); });
        return toB->rootProxy().value().call(QStringLiteral("awaitA"));
    });
    b->on(QStringLiteral("awaitA"), [&](const QVariantList&) -> Expected<QVariant> { return QVariant(postedWorkRan.wait()); });

    // The public wait: calls are served until the waited-for work arrives.
    std::shared_ptr<LinkServer> serverA;
    Event waiting;
    bool signalled = false;  // A's link thread only
    a->on(QStringLiteral("waitForSignal"), [&](const QVariantList&) -> Expected<QVariant> {
        waiting.set();
        const bool timedOut = !serverA->queue()->wait([] { return false; }, 1ms);
        return QVariant(timedOut && serverA->queue()->wait([&] { return signalled; }, Patience));
    });
    a->on(QStringLiteral("echo:"), [](const QVariantList& arguments) { return arguments.value(0); });

    serverA = vend(QStringLiteral("tests.waitA"), a);
    auto serverB = vend(QStringLiteral("tests.waitB"), b);
    toB = connect(QStringLiteral("tests.waitB"));
    auto toA = connect(QStringLiteral("tests.waitA"));
    auto alsoToA = connect(QStringLiteral("tests.waitA"));
    ASSERT_TRUE(serverA && serverB && toA && alsoToA && toB);

    EXPECT_EQ(call(toA, QStringLiteral("callB")).value(), QVariant(true));

    Slot<QVariant> waited;
    std::thread waiter([&] { waited.put(call(toA, QStringLiteral("waitForSignal")).valueOr(QVariant())); });
    ASSERT_TRUE(waiting.wait());
    EXPECT_EQ(call(alsoToA, QStringLiteral("echo:"), {7}).value(), QVariant(7)) << "served during the wait";
    EXPECT_FALSE(waited.isSet());
    serverA->queue()->async([&] { signalled = true; });
    EXPECT_EQ(waited.wait(), std::optional(QVariant(true)));
    waiter.join();
    toB.reset();
}

TEST_F(LinkTest, WaitingSynchronouslyForAQueueWhoseThreadWaitsInALinkCallIsLogged) {
    Event entered[2];
    Event release[2];
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("block:"), [&](const QVariantList& arguments) -> Expected<QVariant> {
        const auto index = integerValue(arguments.value(0));
        entered[index].set();
        release[index].wait();
        return QVariant();
    });
    auto server = vend(QStringLiteral("tests.blocker"), root);
    auto connection = connect(QStringLiteral("tests.blocker"));
    ASSERT_TRUE(server && connection);
    testing_support::QtMessageRecorder warnings(QtWarningMsg);

    // A link queue keeps running its work while its thread waits: no warning.
    auto linkQueue = LinkQueue::create(QStringLiteral("tests.linkqueue"));
    linkQueue->async([&] { (void)call(connection, QStringLiteral("block:"), {0}); });
    ASSERT_TRUE(entered[0].wait());
    bool ranDuringTheCall = false;
    linkQueue->sync([&] { ranDuringTheCall = true; });
    EXPECT_TRUE(ranDuringTheCall);
    release[0].set();

    // A serial queue does not: whoever waits for it waits for the other process.
    auto serial = SerialQueue::create(QStringLiteral("tests.serialqueue"));
    Event serialCallReturned;
    serial->async([&] {
        (void)call(connection, QStringLiteral("block:"), {1});
        serialCallReturned.set();
    });
    ASSERT_TRUE(entered[1].wait());
    Event synced;
    std::thread syncer([&] {
        serial->sync([] {});
        synced.set();
    });
    EXPECT_TRUE(warnings.waitFor(QStringLiteral("tests.serialqueue")));
    EXPECT_FALSE(synced.isSet());
    release[1].set();
    EXPECT_TRUE(synced.wait());
    syncer.join();
    EXPECT_TRUE(serialCallReturned.wait());
    const QString logged = warnings.taken().join('\n');
    EXPECT_FALSE(logged.contains(QStringLiteral("tests.linkqueue"))) << qPrintable(logged);
    EXPECT_TRUE(logged.contains(QStringLiteral("tests.blocker"))) << "names the link it waits for";
}

TEST_F(LinkTest, WhenTheVendorGoesAwayWaitingCallsFailAndTheDeathHandlerRunsOnItsQueue) {
    Event entered;
    Event release;
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("block"), [&](const QVariantList&) -> Expected<QVariant> {
        entered.set();
        release.wait();
        return QVariant();
    });
    auto server = vend(QStringLiteral("tests.dying"), root);
    auto connection = connect(QStringLiteral("tests.dying"));
    ASSERT_TRUE(server && connection);

    auto deathQueue = SerialQueue::create(QStringLiteral("death"));
    Slot<bool> died;
    connection->setDeathHandler([&] { died.put(deathQueue->isCurrent()); }, deathQueue);
    Slot<Error> waitingCall;
    const LinkProxy proxy = connection->rootProxy().value();
    std::thread caller([&] {
        auto result = proxy.call(QStringLiteral("block"));
        waitingCall.put(result.ok() ? Error(QStringLiteral("test"), 0, QVariantMap{}) : result.error());
    });
    ASSERT_TRUE(entered.wait());

    std::thread stopper([&] { server->invalidate(); });  // waits for the blocked call to end
    const auto failure = waitingCall.wait();
    release.set();
    stopper.join();
    caller.join();

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), ECONNRESET);
    EXPECT_EQ(died.wait(), std::optional(true));
    EXPECT_FALSE(connection->isValid());
    EXPECT_EQ(connection->rootProxy().error().code(), ENOTCONN);
    EXPECT_EQ(proxy.call(QStringLiteral("block")).error().code(), ENOTCONN);
    EXPECT_EQ(LinkConnection::connect(QStringLiteral("tests.dying")).error().code(), ENOENT);
}

TEST_F(LinkTest, ANameIsHeldByOneLiveVendorAndCheckedForUseAsAFileName) {
    auto first = vend(QStringLiteral("tests.name"), std::make_shared<FunctionRoot>());
    ASSERT_TRUE(first);
    auto second = LinkServer::vend(QStringLiteral("tests.name"), std::make_shared<FunctionRoot>());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code(), EADDRINUSE);
    EXPECT_TRUE(connect(QStringLiteral("tests.name")));  // the first still serves

    const QString socketPath = Paths::runtime() + QStringLiteral("/tests.name");
    EXPECT_EQ(QFileInfo(socketPath).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QFileInfo(Paths::runtime()).permissions() & (QFile::ExeGroup | QFile::ExeOther), 0);

    first.reset();
    EXPECT_FALSE(QFile::exists(socketPath));
    EXPECT_EQ(LinkConnection::connect(QStringLiteral("tests.name")).error().code(), ENOENT);
    EXPECT_TRUE(vend(QStringLiteral("tests.name"), std::make_shared<FunctionRoot>()));

    for (const char* bad : {"", ".hidden", "a/b", "../up", "with space"}) {
        SCOPED_TRACE(bad);
        auto refused = LinkServer::vend(QString::fromLatin1(bad), std::make_shared<FunctionRoot>());
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code(), EINVAL);
    }
    EXPECT_EQ(LinkServer::vend(QString(200, QLatin1Char('x')), std::make_shared<FunctionRoot>()).error().code(),
              ENAMETOOLONG);
}

TEST_F(LinkTest, ASocketFileLeftWithoutAListenerIsReplaced) {
    ASSERT_TRUE(Paths::ensure(Paths::Folder::Runtime).ok());
    const QByteArray path = QFile::encodeName(Paths::runtime() + QStringLiteral("/tests.stale"));
    {
        detail::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));
    EXPECT_EQ(LinkConnection::connect(QStringLiteral("tests.stale")).error().code(), ENOENT);

    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("echo:"), [](const QVariantList& arguments) { return arguments.value(0); });
    auto server = vend(QStringLiteral("tests.stale"), root);
    auto connection = connect(QStringLiteral("tests.stale"));
    ASSERT_TRUE(server && connection);
    EXPECT_EQ(call(connection, QStringLiteral("echo:"), {1}).value(), QVariant(1));
}

TEST_F(LinkTest, AMalformedFrameFromAClientClosesOnlyThatClientsConnection) {
    auto root = std::make_shared<FunctionRoot>();
    root->on(QStringLiteral("echo:"), [](const QVariantList& arguments) { return arguments.value(0); });
    auto server = vend(QStringLiteral("tests.garbage"), root);
    ASSERT_TRUE(server);

    for (const QByteArray& garbage : {QByteArray("\xff\xff\xff\xff", 4), QByteArray("\0\0\0\x05hello", 9)}) {
        auto raw = detail::connectToName(QStringLiteral("tests.garbage"));
        ASSERT_TRUE(raw.ok());
        ASSERT_EQ(::send(raw->get(), garbage.constData(), garbage.size(), MSG_NOSIGNAL), garbage.size());
        EXPECT_TRUE(closedByPeer(raw->get()));
    }
    auto connection = connect(QStringLiteral("tests.garbage"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(call(connection, QStringLiteral("echo:"), {2}).value(), QVariant(2));
}

TEST_F(LinkTest, AMalformedReplyFailsTheCallAndKillsTheConnection) {
    // A stand-in vendor that greets properly and answers the first call with garbage.
    auto listener = detail::SocketListener::start(QStringLiteral("tests.liar"), [](detail::UniqueFd fd, const PeerCredentials&) {
        const QByteArray greeting = detail::encodeFrame(detail::Message::accept()).value();
        (void)!::send(fd.get(), greeting.constData(), greeting.size(), MSG_NOSIGNAL);
        pollfd poller{fd.get(), POLLIN, 0};
        if (::poll(&poller, 1, static_cast<int>(Patience.count())) != 1)
            return;
        char call[4096];
        (void)!::recv(fd.get(), call, sizeof(call), 0);
        const QByteArray garbage("\0\0\0\x04junk", 8);
        (void)!::send(fd.get(), garbage.constData(), garbage.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(closedByPeer(fd.get()));
    });
    ASSERT_TRUE(listener.ok());
    auto connection = connect(QStringLiteral("tests.liar"));
    ASSERT_TRUE(connection);
    Event died;
    connection->setDeathHandler([&] { died.set(); });

    auto failed = call(connection, QStringLiteral("echo:"), {1});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), ECONNRESET);
    EXPECT_EQ(failed.error().userInfo().value(Error::UnderlyingErrorKey).value<Error>().code(), EPROTO);
    EXPECT_TRUE(died.wait());
    EXPECT_FALSE(connection->isValid());
}

TEST_F(LinkTest, ARefusalEndsTheLookUp) {
    auto listener = detail::SocketListener::start(QStringLiteral("tests.refuser"), [](detail::UniqueFd fd, const PeerCredentials&) {
        const QByteArray refusal = detail::encodeFrame(detail::Message::refuse()).value();
        (void)!::send(fd.get(), refusal.constData(), refusal.size(), MSG_NOSIGNAL);
    });
    ASSERT_TRUE(listener.ok());
    auto refused = LinkConnection::connect(QStringLiteral("tests.refuser"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), EACCES);
}
