#include "FakeInterfaces.h"
#include "IpcTestSupport.h"

#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/ipc/ServiceRegistry.h"
#include "platform/ipc/detail/LocalSocket.h"
#include "platform/ipc/detail/Wire.h"
#include "testing/TemporaryHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_test;

namespace {

const QString ServiceName = QStringLiteral("tests.service");

// Exports a table of methods; what it is given arrives on the connection's queue.
class FunctionObject final : public ExportedObject {
public:
    using Method = std::function<void(const Invocation&)>;

    FunctionObject& on(const QString& selector, Method method) {
        methods_[selector] = std::move(method);
        return *this;
    }
    void invoke(const Invocation& invocation) override { methods_.at(invocation.selector())(invocation); }

private:
    std::map<QString, Method> methods_;
};

// The service side: sets up every connection the way `setUp` says, or refuses.
class TestDelegate final : public ServiceListenerDelegate {
public:
    std::function<bool(const std::shared_ptr<ServiceConnection>&)> decide;
    Slot<std::weak_ptr<ServiceConnection>> lastAccepted;  // held weakly, as the services hold it

    bool shouldAcceptNewConnection(ServiceListener&, const std::shared_ptr<ServiceConnection>& connection) override {
        const bool accepted = decide(connection);
        if (accepted)
            lastAccepted.put(connection);
        return accepted;
    }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor = std::make_shared<FunctionObject>();
        processor->on(QStringLiteral("echo:withReply:"), [](const Invocation& call) { call.reply({call.arguments().value(0)}); })
            .on(QStringLiteral("dropReply:"), [](const Invocation&) {})
            .on(QStringLiteral("callBack:withReply:"), [](const Invocation& call) {
                call.connection()->remoteObjectProxy().send(QStringLiteral("ping:withReply:"), {call.arguments().value(0)},
                                                            [call](const QVariantList& values) { call.reply(values); });
            });
        delegate = std::make_shared<TestDelegate>();
        delegate->decide = [this](const std::shared_ptr<ServiceConnection>& connection) {
            connection->setExportedInterface(fakeProcessorInterface());
            connection->setRemoteObjectInterface(fakeClientInterface());
            connection->setExportedObject(processor);
            connection->resume();
            return true;
        };
        listener = ServiceListener::create(ServiceName);
        listener->setDelegate(delegate);
        ASSERT_TRUE(listener->resume().ok());
    }

    std::shared_ptr<ServiceConnection> client(const QString& name = ServiceName) {
        auto connection = ServiceConnection::create(name);
        connection->setRemoteObjectInterface(fakeProcessorInterface());
        connection->setExportedInterface(fakeClientInterface());
        return connection;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<FunctionObject> processor;
    std::shared_ptr<TestDelegate> delegate;
    std::shared_ptr<ServiceListener> listener;
};

} // namespace

TEST_F(ServiceTest, RepliesArriveOnTheQueueTheClientNames) {
    auto queue = SerialQueue::create(QStringLiteral("client replies"));
    auto connection = client();
    connection->setQueue(queue);
    connection->resume();

    Slot<std::pair<bool, QVariantList>> reply;
    connection->remoteObjectProxy().send(QStringLiteral("echo:withReply:"), {QVariantMap{{QStringLiteral("k"), 1}}},
                                         [&](const QVariantList& values) { reply.put({queue->isCurrent(), values}); });
    const auto received = reply.wait();
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->first);
    EXPECT_EQ(received->second, (QVariantList{QVariantMap{{QStringLiteral("k"), 1}}}));
    EXPECT_EQ(connection->processIdentifier(), QCoreApplication::applicationPid());
}

TEST_F(ServiceTest, MessagesSentBeforeResumeGoOutAfterIt) {
    auto connection = client();
    Slot<QVariantList> reply;
    connection->remoteObjectProxy().send(QStringLiteral("echo:withReply:"), {QStringLiteral("early")},
                                         [&](const QVariantList& values) { reply.put(values); });
    EXPECT_EQ(connection->processIdentifier(), 0);  // nothing connected yet
    connection->resume();
    EXPECT_EQ(reply.wait(), std::optional(QVariantList{QStringLiteral("early")}));
}

TEST_F(ServiceTest, AMessageSentJustBeforeTheClientLetsGoIsDelivered) {
    Slot<QVariant> received;
    processor->on(QStringLiteral("note:"), [&](const Invocation& call) { received.put(call.arguments().value(0)); });
    auto connection = client();
    connection->resume();
    connection->remoteObjectProxy().send(QStringLiteral("note:"), {QStringLiteral("the last word")});
    connection.reset();
    EXPECT_EQ(received.wait(), std::optional(QVariant(QStringLiteral("the last word"))));
}

TEST_F(ServiceTest, TheServiceCallsTheClientsExportedObjectWithinACall) {
    auto clientSide = std::make_shared<FunctionObject>();
    clientSide->on(QStringLiteral("ping:withReply:"), [](const Invocation& call) {
        call.reply({QStringLiteral("pong %1").arg(stringValue(call.arguments().value(0))), QVariant()});
    });
    auto connection = client();
    connection->setExportedObject(clientSide);
    connection->resume();

    Slot<QVariantList> reply;
    connection->remoteObjectProxy().send(QStringLiteral("callBack:withReply:"), {QStringLiteral("token")},
                                         [&](const QVariantList& values) { reply.put(values); });
    const auto values = reply.wait();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->value(0), QVariant(QStringLiteral("pong token")));
    EXPECT_FALSE(values->value(1).isValid());
}

TEST_F(ServiceTest, AReplyThatIsNeverSentReachesTheErrorHandler) {
    auto connection = client();
    connection->resume();
    Slot<Error> failure;
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { failure.put(error); })
        .send(QStringLiteral("dropReply:"), {}, [](const QVariantList&) { ADD_FAILURE() << "no reply was sent"; });
    const auto error = failure.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ServiceErrorDomain);
    EXPECT_EQ(error->code(), ConnectionReplyInvalid);
}

TEST_F(ServiceTest, MessagesOutsideTheInterfacesAreRefused) {
    auto connection = client();
    // The client believes in a method the service does not export.
    connection->setRemoteObjectInterface(ServiceInterface(
        QStringLiteral("Wider"), {{QStringLiteral("echo:withReply:"), true}, {QStringLiteral("secret:withReply:"), true}}));
    connection->resume();
    Slot<Error> notInOurInterface;
    Slot<Error> notInTheirs;
    Slot<Error> wrongShape;
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { notInOurInterface.put(error); })
        .send(QStringLiteral("format:"), {});
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { wrongShape.put(error); })
        .send(QStringLiteral("echo:withReply:"), {1});  // a reply method sent without a reply handler
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { notInTheirs.put(error); })
        .send(QStringLiteral("secret:withReply:"), {}, [](const QVariantList&) { ADD_FAILURE() << "answered"; });

    EXPECT_EQ(notInOurInterface.wait().value().code(), EINVAL);
    EXPECT_EQ(wrongShape.wait().value().code(), EINVAL);
    EXPECT_EQ(notInTheirs.wait().value().code(), EOPNOTSUPP);
}

TEST_F(ServiceTest, ARefusedConnectionIsInvalidatedOnceAndStaysInvalid) {
    delegate->decide = [](const std::shared_ptr<ServiceConnection>&) { return false; };
    auto connection = client();
    Slot<int> invalidations;
    std::atomic<int> invalidationCount = 0;
    connection->setInvalidationHandler([&] { invalidations.put(++invalidationCount); });
    connection->resume();

    Slot<Error> first;
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { first.put(error); })
        .send(QStringLiteral("echo:withReply:"), {1}, [](const QVariantList&) { ADD_FAILURE() << "answered"; });
    const auto error = first.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ConnectionInvalid);
    EXPECT_EQ(error->userInfo().value(Error::UnderlyingErrorKey).value<Error>().code(), EACCES);
    EXPECT_EQ(invalidations.wait(), std::optional(1));

    Slot<Error> later;
    connection->remoteObjectProxyWithErrorHandler([&](const Error& e) { later.put(e); }).send(QStringLiteral("note:"), {});
    EXPECT_EQ(later.wait().value().code(), ConnectionInvalid);
    connection->invalidate();
    EXPECT_FALSE(connection->isValid());
    EXPECT_EQ(invalidationCount.load(), 1);
}

TEST_F(ServiceTest, AServiceThatNobodyServesOrRegistersInvalidatesTheConnection) {
    ServiceRegistry::shared().reset();
    auto connection = client(QStringLiteral("tests.nobody"));
    Event invalidated;
    connection->setInvalidationHandler([&] { invalidated.set(); });
    connection->resume();
    Slot<Error> failure;
    connection->remoteObjectProxyWithErrorHandler([&](const Error& error) { failure.put(error); })
        .send(QStringLiteral("echo:withReply:"), {1}, [](const QVariantList&) {});
    const auto error = failure.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ConnectionInvalid);
    EXPECT_EQ(error->userInfo().value(Error::UnderlyingErrorKey).value<Error>().code(), ENOENT);
    EXPECT_TRUE(invalidated.wait());
}

TEST_F(ServiceTest, AConnectionDroppedUnansweredIsTriedAgainAFewTimes) {
    // A stand-in of a service that is going away: it takes connections and
    // closes them without a word, `drops` times, then greets.
    const struct {
        int drops;
        bool reached;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        const QString name = QStringLiteral("tests.dropping%1").arg(c.drops);
        std::atomic<int> taken = 0;
        auto stand = detail::SocketListener::start(name, [&, drops = c.drops](detail::UniqueFd fd, const PeerCredentials&) {
            if (++taken <= drops)
                return;  // closed unanswered
            const QByteArray greeting = detail::encodeFrame(detail::Message::accept()).value();
            (void)!::send(fd.get(), greeting.constData(), greeting.size(), MSG_NOSIGNAL);
            pollfd poller{fd.get(), POLLIN, 0};
            (void)::poll(&poller, 1, static_cast<int>(Patience.count()));  // held until the client goes
        });
        ASSERT_TRUE(stand.ok()) << c.drops;
        auto connection = client(name);
        // Shared with the handler, which runs after this round when the round
        // ends the connection itself.
        auto invalidated = std::make_shared<Event>();
        connection->setInvalidationHandler([invalidated] { invalidated->set(); });
        connection->resume();
        connection->remoteObjectProxy().send(QStringLiteral("note:"), {});
        if (c.reached) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return taken.load() == c.drops + 1; })) << c.drops;
            EXPECT_TRUE(connection->isValid()) << c.drops;
        } else {
            EXPECT_TRUE(invalidated->wait()) << c.drops;
            EXPECT_EQ(taken.load(), c.drops);
        }
        connection->invalidate();
    }
}

TEST_F(ServiceTest, TheServiceSideLivesUntilTheClientGoesAway) {
    Event serviceSideInvalidated;
    delegate->decide = [&](const std::shared_ptr<ServiceConnection>& connection) {
        connection->setExportedInterface(fakeProcessorInterface());
        connection->setExportedObject(processor);
        connection->setInvalidationHandler([&] { serviceSideInvalidated.set(); });
        connection->resume();
        return true;
    };
    auto connection = client();
    connection->resume();
    Slot<QVariantList> reply;
    connection->remoteObjectProxy().send(QStringLiteral("echo:withReply:"), {1}, [&](const QVariantList& v) { reply.put(v); });
    ASSERT_TRUE(reply.wait());

    std::weak_ptr<ServiceConnection> serviceSide = delegate->lastAccepted.wait().value();
    ASSERT_FALSE(serviceSide.expired());
    EXPECT_EQ(serviceSide.lock()->processIdentifier(), QCoreApplication::applicationPid());

    connection->invalidate();
    EXPECT_TRUE(serviceSideInvalidated.wait());
}

TEST_F(ServiceTest, AMalformedFrameFromAClientEndsItsConnectionOnly) {
    // Shared: the service side of the second connection is invalidated only
    // when the test's client goes away, after this scope.
    const auto serviceSideInvalidated = std::make_shared<Event>();
    delegate->decide = [&, serviceSideInvalidated](const std::shared_ptr<ServiceConnection>& connection) {
        connection->setExportedInterface(fakeProcessorInterface());
        connection->setExportedObject(processor);
        connection->setInvalidationHandler([serviceSideInvalidated] { serviceSideInvalidated->set(); });
        connection->resume();
        return true;
    };
    auto raw = detail::connectToName(ServiceName);
    ASSERT_TRUE(raw.ok());
    const QByteArray garbage("\0\0\0\x03" "abc", 7);
    ASSERT_EQ(::send(raw->get(), garbage.constData(), garbage.size(), MSG_NOSIGNAL), garbage.size());
    EXPECT_TRUE(serviceSideInvalidated->wait());

    auto connection = client();
    connection->resume();
    Slot<QVariantList> reply;
    connection->remoteObjectProxy().send(QStringLiteral("echo:withReply:"), {3}, [&](const QVariantList& v) { reply.put(v); });
    EXPECT_EQ(reply.wait(), std::optional(QVariantList{3}));
}

TEST_F(ServiceTest, TheListenerReportsEntitlementsFromItsRequirements) {
    const QString self = QCoreApplication::applicationFilePath();
    const struct {
        const char* name;
        QStringList allowed;
        bool holds;
    } cases[] = {
        {"this executable allowed", {QStringLiteral("/usr/bin/env"), self}, true},
        {"another executable allowed", {QStringLiteral("/usr/bin/env")}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        listener->setEntitlementRequirements({PeerRequirement(LiveEntitlement, test.allowed)});
        Slot<QVariant> value;
        delegate->decide = [&](const std::shared_ptr<ServiceConnection>& connection) {
            value.put(connection->valueForEntitlement(LiveEntitlement));
            return false;
        };
        auto connection = client();
        connection->resume();
        connection->remoteObjectProxy().send(QStringLiteral("note:"), {});
        const auto seen = value.wait();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->isValid(), test.holds);
    }
}
