// The controller's message paths, its WebSocket kind over a scripted client,
// and the keep-alive pings on virtual time.

#include "LTWebSocketHandler.h"
#include "LintelLog.h"
#include "LintelReceiverDelegate.h"
#include "TransportProtocolController.h"

#include "platform/ManualQueue.h"
#include "platform/websocket/FakeWebSocket.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using platform::FakeWebSocket;
using platform::WebSocket;

struct Status {
    unsigned status;
    platform::OptionalError error;
};

class Receiver : public LintelReceiverDelegate {
public:
    void eventHandler(const QVariant& event) override { events.append(event); }
    void connectionStatus(unsigned status, const platform::OptionalError& error) override {
        statuses.push_back({status, error});
    }
    QVariantList events;
    std::vector<Status> statuses;
};

// A receiver without the optional status method and without session lists.
class EventsOnly : public LintelReceiverDelegate {
public:
    void eventHandler(const QVariant& event) override { events.append(event); }
    QVariantList events;
};

class TransportControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        lintel::setLogWriter([this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        });
        LTWebSocketHandler::setTimerQueue(timerQueue);
        TransportProtocolController::Environment environment;
        environment.webSocketFactory = [this](const QString& url) {
            sockets.push_back(std::make_shared<FakeWebSocket>(url));
            return sockets.back();
        };
        controller = TransportProtocolController::init(environment);
        controller->registerDelegate(receiver);
    }
    void TearDown() override {
        LTWebSocketHandler::setTimerQueue(nullptr);
        lintel::setLogWriter(nullptr);
    }

    bool logged(const QString& message) {
        std::lock_guard lock(mutex);
        for (const auto& line : lines)
            if (line.endsWith(QLatin1Char(' ') + message))
                return true;
        return false;
    }

    std::mutex mutex;
    QStringList lines;
    std::shared_ptr<platform::ManualQueue> timerQueue = platform::ManualQueue::create();
    std::vector<std::shared_ptr<FakeWebSocket>> sockets;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<TransportProtocolController> controller;
};

TEST_F(TransportControllerTest, RegisteringSetsReceiverAndSessionSource) {
    EXPECT_FALSE(controller->isStopped());
    EXPECT_EQ(controller->receiverDelegate(), receiver);
    // This receiver supplies no session lists.
    EXPECT_EQ(controller->sessionListDelegate(), nullptr);
    EXPECT_EQ(controller->sessionList(), std::nullopt);
    controller->setStopped(true);
    EXPECT_TRUE(controller->stopped());
    EXPECT_TRUE(controller->isStopped());
}

TEST_F(TransportControllerTest, MessagePathByKind) {
    controller->recvdData(QVariantMap{{"response", QVariantList{}}});
    controller->recvdData(TransportProtocolController::DataWebSocketMessage, QStringLiteral(R"({"response":[1]})"));
    controller->recvdData(TransportProtocolController::DataWebSocketMessage, QStringLiteral("[1,2]"));
    controller->recvdData(TransportProtocolController::DataWebSocketMessage, QByteArray("{}"));  // binary
    controller->recvdData(TransportProtocolController::DataBytes, QByteArray("caf\xc3\xa9"));
    controller->recvdData(TransportProtocolController::DataLogOnly, QStringLiteral("hello"));
    controller->recvdData(9, QStringLiteral("ignored"));

    const QVariantList expected{
        QVariantMap{{"response", QVariantList{}}},
        QVariantMap{{"response", QVariantList{qint64(1)}}},
        QVariantList{qint64(1), qint64(2)},
        QVariant(),
        QStringLiteral("café"),
    };
    EXPECT_EQ(receiver->events, expected);
    EXPECT_TRUE(logged("[CommetD][RecvdData]: hello"));
}

TEST_F(TransportControllerTest, TextThatIsNotJsonIsLoggedAndNotDelivered) {
    controller->recvdData(TransportProtocolController::DataWebSocketMessage, QStringLiteral("{nope"));
    EXPECT_TRUE(receiver->events.isEmpty());
    EXPECT_TRUE(logged("JSONDataToDictionary parse error!"));
}

TEST_F(TransportControllerTest, WebSocketKindOpensAndReportsEveryEvent) {
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, "4711", "ws://127.0.0.1:1/events", "tok");
    ASSERT_EQ(sockets.size(), 1u);
    const auto socket = sockets.at(0);
    EXPECT_EQ(socket->url(), "ws://127.0.0.1:1/events");
    EXPECT_EQ(socket->openCount(), 1);
    EXPECT_EQ(controller->webSocket(), socket);
    EXPECT_TRUE(logged("[WebSocket][Connection Request][sessionId: 4711][serverUrl: ws://127.0.0.1:1/events]"));
    EXPECT_TRUE(logged("Websocket keepalive timer started"));

    socket->playOpen();
    socket->playMessage(QStringLiteral(R"({"response":[{"command":"X"}]})"));
    const platform::Error failure(WebSocket::ErrorDomain, 1, QStringLiteral("Connection refused"));
    socket->playFailure(failure);
    socket->playClose(1000, QString(), true);
    socket->playClose(4000, QStringLiteral("going away"), true);

    ASSERT_EQ(receiver->statuses.size(), 4u);
    EXPECT_EQ(receiver->statuses[0].status, LintelReceiverDelegate::StatusOpened);
    EXPECT_FALSE(receiver->statuses[0].error);
    EXPECT_EQ(receiver->statuses[1].status, LintelReceiverDelegate::StatusFailed);
    EXPECT_EQ(receiver->statuses[1].error, failure);
    // A close without a reason: code -1 of the transport's domain, no description.
    EXPECT_EQ(receiver->statuses[2].status, LintelReceiverDelegate::StatusClosed);
    EXPECT_EQ(receiver->statuses[2].error->domain(), "com.corvana.Lintel.LTTransportProtocol");
    EXPECT_EQ(receiver->statuses[2].error->code(), -1);
    EXPECT_FALSE(receiver->statuses[2].error->userInfo().contains(platform::Error::LocalizedDescriptionKey));
    EXPECT_EQ(receiver->statuses[3].error->localizedDescription(), "going away");
    EXPECT_EQ(receiver->events.size(), 1);
    EXPECT_TRUE(logged("webSocketDidOpen:"));
    EXPECT_TRUE(logged("webSocketdidFailWithError=Connection refused"));
    EXPECT_TRUE(logged("webSocketdidCloseReason=going away"));
}

TEST_F(TransportControllerTest, ReceiverWithoutStatusMethodStillGetsEvents) {
    auto plain = std::make_shared<EventsOnly>();
    controller->registerDelegate(plain);
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, 1, "ws://127.0.0.1:1/", QString());
    sockets.at(0)->playOpen();
    sockets.at(0)->playMessage(QStringLiteral("{}"));
    EXPECT_EQ(plain->events, QVariantList{QVariantMap()});
}

TEST_F(TransportControllerTest, ConnectingAgainClosesThePreviousSocket) {
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, 1, "ws://127.0.0.1:1/a", QString());
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, 1, "ws://127.0.0.1:1/b", QString());
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0]->closeCount(), 1);
    EXPECT_EQ(sockets[1]->closeCount(), 0);
    EXPECT_EQ(controller->webSocket(), sockets[1]);
}

TEST_F(TransportControllerTest, KeepAlivePingsTheOpenSocketEveryInterval) {
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, 1, "ws://127.0.0.1:1/", QString());
    const auto socket = sockets.at(0);
    timerQueue->runUntilIdle();  // starts at once; the socket is still connecting
    EXPECT_TRUE(socket->pings().isEmpty());

    socket->playOpen();
    timerQueue->advance(4s);
    EXPECT_TRUE(socket->pings().isEmpty());
    timerQueue->advance(1s);
    EXPECT_EQ(socket->pings(), QByteArrayList{"qsm"});
    timerQueue->advance(10s);
    EXPECT_EQ(socket->pings().size(), 3);

    // A new connection takes the process's one keep-alive over.
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, 1, "ws://127.0.0.1:1/", QString());
    sockets.at(1)->playOpen();
    socket->setReadyState(WebSocket::ReadyState::Open);
    timerQueue->advance(5s);
    EXPECT_EQ(socket->pings().size(), 3);
    EXPECT_EQ(sockets.at(1)->pings().size(), 2);
}

TEST_F(TransportControllerTest, KeepAliveConfigurationMustBeADictionary) {
    LTWebSocketHandler::startHandlerWithConfig(QStringLiteral("not a dictionary"));
    EXPECT_EQ(timerQueue->pendingCount(), 0u);
    EXPECT_FALSE(logged("Websocket keepalive timer started"));
}

} // namespace
