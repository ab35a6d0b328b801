#include "TransportProtocolController.h"

#include "LTWebSocketHandler.h"
#include "LintelLog.h"
#include "LintelReceiverDelegate.h"
#include "NSDictionaryJSONCategories.h"

#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

using platform::format;

std::shared_ptr<TransportProtocolController> TransportProtocolController::init(Environment environment) {
    if (!environment.webSocketFactory)
        environment.webSocketFactory = &platform::WebSocket::create;
    return std::shared_ptr<TransportProtocolController>(new TransportProtocolController(std::move(environment)));
}

TransportProtocolController::TransportProtocolController(Environment environment)
    : environment_(std::move(environment)) {}

void TransportProtocolController::registerDelegate(const std::shared_ptr<LintelReceiverDelegate>& delegate,
                                                   const std::shared_ptr<void>& /*object*/) {
    platform::MutexLock lock(mutex_);
    receiverDelegate_ = delegate;
    sessionListDelegate_ = std::dynamic_pointer_cast<SessionListDelegate>(delegate);
}

std::shared_ptr<LintelReceiverDelegate> TransportProtocolController::receiverDelegate() const {
    platform::MutexLock lock(mutex_);
    return receiverDelegate_.lock();
}

std::shared_ptr<SessionListDelegate> TransportProtocolController::sessionListDelegate() const {
    platform::MutexLock lock(mutex_);
    return sessionListDelegate_.lock();
}

platform::WebSocketPtr TransportProtocolController::webSocket() const {
    platform::MutexLock lock(mutex_);
    return webSocket_;
}

void TransportProtocolController::connectToServer(int protocol, const QVariant& sessionID, const QString& serverURL,
                                                  const QString& /*authToken*/) {
    switch (protocol) {
    case ProtocolWebSocket:
        startWebSocket(sessionID, serverURL);
        break;
    case ProtocolLongPolling:
        startLongPolling(sessionID, serverURL);
        break;
    case ProtocolLogOnly:
        lintel::infoLog("-[TransportProtocolController connectToServer:sessionID:serverURL:authToken:]", __LINE__,
                        format("[CommetD][Connection Request][sessionId: %@][serverUrl: %@]", sessionID, serverURL));
        break;
    default:
        break;
    }
}

void TransportProtocolController::startLongPolling(const QVariant& sessionID, const QString& serverURL) {
    const auto transport = LTLongPollingTransport::create(environment_.longPolling);
    const auto self = shared_from_this();
    transport->setSessionListDelegate(self);
    transport->setCallerDelegate(self);
    transport->longPoll({sessionID, serverURL, self});
}

void TransportProtocolController::startWebSocket(const QVariant& sessionID, const QString& serverURL) {
    lintel::infoLog("-[TransportProtocolController connectToServer:sessionID:serverURL:authToken:]", __LINE__,
                    format("[WebSocket][Connection Request][sessionId: %@][serverUrl: %@]", sessionID, serverURL));
    const auto socket = environment_.webSocketFactory(serverURL);
    platform::WebSocketPtr previous;
    {
        platform::MutexLock lock(mutex_);
        previous = std::exchange(webSocket_, socket);
    }
    if (previous)
        previous->close();
    socket->setDelegate(weak_from_this());
    socket->open();
    LTWebSocketHandler::startHandlerWithConfig(QVariantMap{
        {LTWebSocketHandler::WebSocketObjKey, QVariant::fromValue(socket)},
        {LTWebSocketHandler::PingIntervalKey, KeepAliveIntervalSeconds},
    });
}

void TransportProtocolController::setStopped(bool stopped) {
    stopped_ = stopped;
}

bool TransportProtocolController::stopped() const {
    return stopped_;
}

bool TransportProtocolController::isStopped() const {
    return stopped_;
}

void TransportProtocolController::startLogging() {}

std::optional<QVariantList> TransportProtocolController::sessionList() {
    const auto source = sessionListDelegate();
    return source ? source->sessionList() : std::nullopt;
}

void TransportProtocolController::recvdData(const QVariant& data) {
    const QVariant events = data.toMap().value(QStringLiteral("response"));
    if (!platform::isDictionary(data) || !platform::isArray(events)) {
        deliverEvent(data);
        return;
    }
    QVariantList fresh;
    QSet<QByteArray> held;
    {
        platform::MutexLock lock(mutex_);
        for (const QVariant& event : events.toList()) {
            const auto json = platform::writeJson(event);
            const QByteArray text = json ? *json : platform::description(event).toUtf8();
            held.insert(text);
            if (!lastReplysEvents_.contains(text))
                fresh.append(event);
            else
                lintel::infoLog("-[TransportProtocolController recvdData:]", __LINE__,
                                QStringLiteral("An event of the last reply came again: handled once"));
        }
        lastReplysEvents_ = std::move(held);
    }
    QVariantMap reply = data.toMap();
    reply.insert(QStringLiteral("response"), fresh);
    deliverEvent(reply);
}

void TransportProtocolController::recvdData(int kind, const QVariant& data) {
    switch (kind) {
    case DataWebSocketMessage: {
        if (data.typeId() != QMetaType::QString) {
            deliverEvent(QVariant());  // binary messages are not parsed
            return;
        }
        platform::OptionalError error;
        const QVariant parsed = NSDictionaryJSONCategories::jsonDataToDictionary(data.toString().toUtf8(), &error);
        if (error) {
            lintel::infoLog("-[TransportProtocolController recvdData:Data:]", __LINE__,
                            QStringLiteral("JSONDataToDictionary parse error!"));
            return;
        }
        deliverEvent(parsed);
        return;
    }
    case DataBytes:
        deliverEvent(QString::fromUtf8(data.toByteArray()));
        return;
    case DataLogOnly:
        lintel::infoLog("-[TransportProtocolController recvdData:Data:]", __LINE__, format("[CommetD][RecvdData]: %@", data));
        return;
    default:
        return;
    }
}

void TransportProtocolController::deliverEvent(const QVariant& event) {
    if (const auto receiver = receiverDelegate())
        receiver->eventHandler(event);
}

void TransportProtocolController::reportStatus(unsigned status, const platform::OptionalError& error) {
    if (const auto receiver = receiverDelegate())
        receiver->connectionStatus(status, error);
}

void TransportProtocolController::webSocketDidOpen(platform::WebSocket&) {
    lintel::infoLog("-[TransportProtocolController webSocketDidOpen:]", __LINE__, QStringLiteral("webSocketDidOpen:"));
    reportStatus(LintelReceiverDelegate::StatusOpened, std::nullopt);
}

void TransportProtocolController::didReceiveMessage(platform::WebSocket&, const QVariant& message) {
    recvdData(DataWebSocketMessage, message);
}

void TransportProtocolController::didFailWithError(platform::WebSocket&, const platform::Error& error) {
    lintel::infoLog("-[TransportProtocolController webSocket:didFailWithError:]", __LINE__,
                    format("webSocketdidFailWithError=%@", error.localizedDescription()));
    reportStatus(LintelReceiverDelegate::StatusFailed, error);
}

void TransportProtocolController::didCloseWithCode(platform::WebSocket&, int /*code*/, const QString& reason,
                                                   bool /*wasClean*/) {
    lintel::infoLog("-[TransportProtocolController webSocket:didCloseWithCode:reason:wasClean:]", __LINE__,
                    format("webSocketdidCloseReason=%@", reason));
    QVariantMap userInfo;
    if (!reason.isEmpty())
        userInfo.insert(platform::Error::LocalizedDescriptionKey, reason);
    reportStatus(LintelReceiverDelegate::StatusClosed, platform::Error(ErrorDomain, -1, userInfo));
}
