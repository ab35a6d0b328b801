#include "LTWebSocketHandler.h"

#include "LintelLog.h"

#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "platform/websocket/WebSocket.h"

#include <chrono>
#include <mutex>

namespace {

const QByteArray PingPayload = QByteArrayLiteral("qsm");

platform::Mutex handlerLock;
platform::TimerPtr keepAliveTimer TESSERA_GUARDED_BY(handlerLock);
platform::QueuePtr timerQueue TESSERA_GUARDED_BY(handlerLock);

} // namespace

void LTWebSocketHandler::startHandlerWithConfig(const QVariant& config) {
    if (!platform::isDictionary(config))
        return;
    const QVariantMap values = config.toMap();
    const std::weak_ptr<platform::WebSocket> socket = values.value(WebSocketObjKey).value<platform::WebSocketPtr>();
    const std::chrono::seconds interval(platform::integerValue(values.value(PingIntervalKey)));

    platform::MutexLock lock(handlerLock);
    const auto queue = timerQueue ? timerQueue : platform::Queue::global();
    // A replaced keep-alive would go on pinging a socket nobody uses.
    if (keepAliveTimer)
        keepAliveTimer->invalidate();
    lintel::infoLog("+[LTWebSocketHandler startHandlerWithConfig:]", __LINE__,
                    QStringLiteral("Websocket keepalive timer started"));
    keepAliveTimer = platform::Timer::repeating(queue, interval, std::chrono::seconds(0), [socket] {
        const auto current = socket.lock();
        if (current && current->readyState() == platform::WebSocket::ReadyState::Open)
            current->sendPing(PingPayload);
    });
}

void LTWebSocketHandler::setTimerQueue(std::shared_ptr<platform::Queue> queue) {
    platform::MutexLock lock(handlerLock);
    timerQueue = std::move(queue);
}
