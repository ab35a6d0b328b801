#pragma once

#include "LTLongPollingTransport.h"
#include "SessionListDelegate.h"
#include "TransportControllerDelegate.h"

#include "platform/Mutex.h"
#include "platform/websocket/WebSocket.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

class LintelReceiverDelegate;

// Keeps a request standing at the event server and hands every batch of server
// events to its receiver. The owner registers itself as receiver and session
// list source (both held weakly), connects with a protocol number and ends the
// loop with setStopped(true).
class TransportProtocolController : public TransportControllerDelegate,
                                   public SessionListDelegate,
                                   public platform::WebSocketDelegate,
                                   public std::enable_shared_from_this<TransportProtocolController> {
public:
    // Protocol numbers of connectToServer.
    static constexpr int ProtocolWebSocket = 0;
    static constexpr int ProtocolLongPolling = 1;
    static constexpr int ProtocolLogOnly = 2;

    // Kinds of recvdData(kind, data).
    static constexpr int DataWebSocketMessage = 0;
    static constexpr int DataBytes = 1;
    static constexpr int DataLogOnly = 2;

    static constexpr int KeepAliveIntervalSeconds = 5;

    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Lintel.LTTransportProtocol");

    // What the transports run on; tests replace parts of it.
    struct Environment {
        LTLongPollingTransport::Environment longPolling;
        platform::WebSocket::Factory webSocketFactory;  // the Qt client when empty
    };

    static std::shared_ptr<TransportProtocolController> init(Environment environment = {});

    // Sets the receiver and, when it also supplies session lists, the session
    // list source. The object is not used.
    void registerDelegate(const std::shared_ptr<LintelReceiverDelegate>& delegate,
                          const std::shared_ptr<void>& object = nullptr);
    std::shared_ptr<LintelReceiverDelegate> receiverDelegate() const;
    std::shared_ptr<SessionListDelegate> sessionListDelegate() const;
    platform::WebSocketPtr webSocket() const;

    // Starts the transport of the given kind; the session id (text or number)
    // is the poll's client identifier. The token is used by no kind.
    void connectToServer(int protocol, const QVariant& sessionID, const QString& serverURL, const QString& authToken);

    void setStopped(bool stopped);
    bool stopped() const;
    bool isStopped() const override;

    void startLogging();

    // SessionListDelegate: what the registered source answers.
    std::optional<QVariantList> sessionList() override;
    // TransportControllerDelegate: hands the reply to the receiver, without
    // the events that the reply before it held already. The event server
    // answers a poll from the millisecond of its last answer on, so an event
    // of that millisecond comes in two replies in a row: it is one event, and
    // is handled once.
    void recvdData(const QVariant& data) override;
    // The message path by kind (see the Data* constants).
    void recvdData(int kind, const QVariant& data);

    // platform::WebSocketDelegate
    void webSocketDidOpen(platform::WebSocket& socket) override;
    void didReceiveMessage(platform::WebSocket& socket, const QVariant& message) override;
    void didFailWithError(platform::WebSocket& socket, const platform::Error& error) override;
    void didCloseWithCode(platform::WebSocket& socket, int code, const QString& reason, bool wasClean) override;

private:
    explicit TransportProtocolController(Environment environment);

    void startLongPolling(const QVariant& sessionID, const QString& serverURL);
    void startWebSocket(const QVariant& sessionID, const QString& serverURL);
    void deliverEvent(const QVariant& event);
    void reportStatus(unsigned status, const platform::OptionalError& error);

    const Environment environment_;
    std::atomic<bool> stopped_{false};
    mutable platform::Mutex mutex_;
    std::weak_ptr<LintelReceiverDelegate> receiverDelegate_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<SessionListDelegate> sessionListDelegate_ TESSERA_GUARDED_BY(mutex_);
    platform::WebSocketPtr webSocket_ TESSERA_GUARDED_BY(mutex_);
    // The events of the last reply delivered, as JSON texts.
    QSet<QByteArray> lastReplysEvents_ TESSERA_GUARDED_BY(mutex_);
};
