#pragma once

// A scriptable WebSocket client for tests: it records what its owner asks of it
// (open, close, pings) and reports, on the calling thread, the events the test
// plays.

#include "platform/websocket/WebSocket.h"
#include "platform/Mutex.h"

#include <QByteArrayList>

#include <atomic>
#include <mutex>

namespace platform {

class FakeWebSocket : public WebSocket {
public:
    explicit FakeWebSocket(QString url) : url_(std::move(url)) {}

    QString url() const override { return url_; }
    ReadyState readyState() const override { return state_.load(); }
    void setDelegate(std::weak_ptr<WebSocketDelegate> delegate) override {
        platform::MutexLock lock(mutex_);
        delegate_ = std::move(delegate);
    }
    void open() override { ++openCount_; }
    void close() override {
        ++closeCount_;
        state_ = ReadyState::Closed;
    }
    void sendPing(const QByteArray& payload) override {
        platform::MutexLock lock(mutex_);
        pings_.append(payload);
    }

    int openCount() const { return openCount_.load(); }
    int closeCount() const { return closeCount_.load(); }
    QByteArrayList pings() const {
        platform::MutexLock lock(mutex_);
        return pings_;
    }
    void setReadyState(ReadyState state) { state_ = state; }

    // Events played by the test.
    void playOpen() {
        state_ = ReadyState::Open;
        if (const auto d = delegate())
            d->webSocketDidOpen(*this);
    }
    void playMessage(const QVariant& message) {
        if (const auto d = delegate())
            d->didReceiveMessage(*this, message);
    }
    void playFailure(const Error& error) {
        state_ = ReadyState::Closed;
        if (const auto d = delegate())
            d->didFailWithError(*this, error);
    }
    void playClose(int code, const QString& reason, bool wasClean) {
        state_ = ReadyState::Closed;
        if (const auto d = delegate())
            d->didCloseWithCode(*this, code, reason, wasClean);
    }

private:
    std::shared_ptr<WebSocketDelegate> delegate() const {
        platform::MutexLock lock(mutex_);
        return delegate_.lock();
    }

    const QString url_;
    std::atomic<ReadyState> state_{ReadyState::Connecting};
    std::atomic<int> openCount_{0};
    std::atomic<int> closeCount_{0};
    mutable platform::Mutex mutex_;
    std::weak_ptr<WebSocketDelegate> delegate_ TESSERA_GUARDED_BY(mutex_);
    QByteArrayList pings_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
