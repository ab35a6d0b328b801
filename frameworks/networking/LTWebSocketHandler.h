#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace platform {
class Queue;
}

// The process's one WebSocket keep-alive: a repeating timer that pings the
// socket it was started for while that socket is open.
class LTWebSocketHandler {
public:
    static inline const QString WebSocketObjKey = QStringLiteral("LtWebSocketObj");
    static inline const QString PingIntervalKey = QStringLiteral("LtWebSocketPingInterval");

    // A dictionary with the socket (a platform::WebSocketPtr) and the interval
    // in whole seconds. Replaces the keep-alive started before; anything but a
    // dictionary does nothing.
    static void startHandlerWithConfig(const QVariant& config);

    // The queue the timer runs on: the global queue unless set (tests set a
    // ManualQueue; nullptr restores the global queue).
    static void setTimerQueue(std::shared_ptr<platform::Queue> queue);
};
