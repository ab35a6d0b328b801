// The Qt WebSocket client against a WebSocket server on loopback, alone and
// under the transport controller.

#include "LintelLog.h"
#include "LintelReceiverDelegate.h"
#include "TransportProtocolController.h"
#include "Waiting.h"

#include "platform/websocket/WebSocket.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::WebSocket;

using lintel_test::waitUntil;

struct Recorder : platform::WebSocketDelegate {
    void webSocketDidOpen(WebSocket&) override { opened = true; }
    void didReceiveMessage(WebSocket&, const QVariant& message) override { messages.append(message); }
    void didFailWithError(WebSocket&, const platform::Error& error) override {
        ++ends;
        failure = error;
    }
    void didCloseWithCode(WebSocket&, int code, const QString& reason, bool wasClean) override {
        ++ends;
        closeCode = code;
        closeReason = reason;
        clean = wasClean;
    }
    void didReceivePong(WebSocket&, const QByteArray& payload) override { pongs.append(payload); }

    bool opened = false;
    QVariantList messages;
    QByteArrayList pongs;
    int ends = 0;
    platform::OptionalError failure;
    int closeCode = 0;
    QString closeReason;
    bool clean = false;
};

// A WebSocket server whose one peer the test drives.
class Server {
public:
    Server() : server_(QStringLiteral("events"), QWebSocketServer::NonSecureMode) {
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            peer_.reset(server_.nextPendingConnection());
            QObject::connect(peer_.get(), &QWebSocket::textMessageReceived, peer_.get(),
                             [this](const QString& text) { received_.append(text); });
        });
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/events").arg(server_.serverPort()); }
    QWebSocket* peer() const { return peer_.get(); }

private:
    QWebSocketServer server_;
    std::unique_ptr<QWebSocket> peer_;
    QStringList received_;
};

TEST(WebSocketClient, OpensReceivesPingsAndEndsWithThePeersReason) {
    lintel::setLogWriter([](const QString&) {});
    Server server;
    ASSERT_TRUE(server.listen());
    auto recorder = std::make_shared<Recorder>();
    const auto socket = WebSocket::create(server.url());
    socket->setDelegate(recorder);
    EXPECT_EQ(socket->readyState(), WebSocket::ReadyState::Connecting);
    socket->open();
    ASSERT_TRUE(waitUntil([&] { return recorder->opened && server.peer(); }));
    EXPECT_EQ(socket->readyState(), WebSocket::ReadyState::Open);

    server.peer()->sendTextMessage(QStringLiteral("hello"));
    server.peer()->sendBinaryMessage(QByteArray("\x01\x02", 2));
    socket->sendPing("qsm");
    ASSERT_TRUE(waitUntil([&] { return recorder->messages.size() == 2 && !recorder->pongs.isEmpty(); }));
    EXPECT_EQ(recorder->messages.at(0), QStringLiteral("hello"));
    EXPECT_EQ(recorder->messages.at(1), QByteArray("\x01\x02", 2));
    EXPECT_EQ(recorder->pongs.at(0), "qsm");

    server.peer()->close(QWebSocketProtocol::CloseCode(4000), QStringLiteral("bye"));
    ASSERT_TRUE(waitUntil([&] { return recorder->ends > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_FALSE(recorder->failure);
    EXPECT_EQ(recorder->closeCode, 4000);
    EXPECT_EQ(recorder->closeReason, "bye");
    EXPECT_TRUE(recorder->clean);
    EXPECT_EQ(socket->readyState(), WebSocket::ReadyState::Closed);
    lintel::setLogWriter(nullptr);
}

TEST(WebSocketClient, RefusedConnectionFails) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const auto port = closed.serverPort();
    closed.close();

    auto recorder = std::make_shared<Recorder>();
    const auto socket = WebSocket::create(QStringLiteral("ws://127.0.0.1:%1/").arg(port));
    socket->setDelegate(recorder);
    socket->open();
    ASSERT_TRUE(waitUntil([&] { return recorder->ends > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->ends, 1);
    ASSERT_TRUE(recorder->failure);
    EXPECT_EQ(recorder->failure->domain(), WebSocket::ErrorDomain);
    EXPECT_FALSE(recorder->opened);
    EXPECT_EQ(socket->readyState(), WebSocket::ReadyState::Closed);
}

TEST(WebSocketClient, OwnCloseEndsWithACleanClose) {
    Server server;
    ASSERT_TRUE(server.listen());
    auto recorder = std::make_shared<Recorder>();
    const auto socket = WebSocket::create(server.url());
    socket->setDelegate(recorder);
    socket->open();
    ASSERT_TRUE(waitUntil([&] { return recorder->opened; }));
    socket->close();
    ASSERT_TRUE(waitUntil([&] { return recorder->ends > 0; }));
    EXPECT_FALSE(recorder->failure);
    EXPECT_TRUE(recorder->clean);
    socket->sendPing("late");  // dropped: the socket has ended
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->pongs.isEmpty());
}

class WebSocketReceiver : public LintelReceiverDelegate {
public:
    void eventHandler(const QVariant& event) override { events.append(event); }
    void connectionStatus(unsigned status, const platform::OptionalError& error) override {
        statuses.append(status);
        lastError = error;
    }
    QVariantList events;
    QList<unsigned> statuses;
    platform::OptionalError lastError;
};

TEST(WebSocketClient, ControllerDeliversServerEventsAndTheClose) {
    lintel::setLogWriter([](const QString&) {});
    Server server;
    ASSERT_TRUE(server.listen());
    auto receiver = std::make_shared<WebSocketReceiver>();
    const auto controller = TransportProtocolController::init();
    controller->registerDelegate(receiver);
    controller->connectToServer(TransportProtocolController::ProtocolWebSocket, "4711", server.url(), QString());
    ASSERT_TRUE(waitUntil([&] { return !receiver->statuses.isEmpty() && server.peer(); }));
    EXPECT_EQ(receiver->statuses.at(0), LintelReceiverDelegate::StatusOpened);

    server.peer()->sendTextMessage(QStringLiteral(R"({"response":[{"command":"SPEEDTEST"}]})"));
    ASSERT_TRUE(waitUntil([&] { return !receiver->events.isEmpty(); }));
    EXPECT_EQ(receiver->events.at(0).toMap().value("response").toList().at(0).toMap().value("command"), "SPEEDTEST");

    server.peer()->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server restart"));
    ASSERT_TRUE(waitUntil([&] { return receiver->statuses.size() == 2; }));
    EXPECT_EQ(receiver->statuses.at(1), LintelReceiverDelegate::StatusClosed);
    EXPECT_EQ(receiver->lastError->code(), -1);
    EXPECT_EQ(receiver->lastError->localizedDescription(), "server restart");
    lintel::setLogWriter(nullptr);
}

} // namespace
