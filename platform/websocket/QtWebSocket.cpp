// The WebSocket client over Qt WebSockets. The QWebSocket lives on the main
// thread; every call is carried there, and its signals are turned into the
// delegate's reports.

#include "platform/websocket/WebSocket.h"

#include "platform/Queue.h"
#include "platform/Mutex.h"

#include <QUrl>
#include <QWebSocket>

#include <atomic>
#include <mutex>
#include <optional>

namespace platform {

namespace {

class QtWebSocket final : public WebSocket, public std::enable_shared_from_this<QtWebSocket> {
public:
    explicit QtWebSocket(QString url) : url_(std::move(url)) {}

    ~QtWebSocket() override {
        // The socket belongs to the main thread; let its event loop delete it.
        if (socket_) {
            QObject::disconnect(socket_, nullptr, nullptr, nullptr);
            socket_->deleteLater();
        }
    }

    QString url() const override { return url_; }
    ReadyState readyState() const override { return state_.load(); }

    void setDelegate(std::weak_ptr<WebSocketDelegate> delegate) override {
        platform::MutexLock lock(mutex_);
        delegate_ = std::move(delegate);
    }

    void open() override {
        onMain([](QtWebSocket& self) { self.openOnMain(); });
    }

    void close() override {
        onMain([](QtWebSocket& self) { self.closeOnMain(); });
    }

    void sendPing(const QByteArray& payload) override {
        onMain([payload](QtWebSocket& self) {
            if (self.socket_ && self.state_.load() == ReadyState::Open)
                self.socket_->ping(payload);
        });
    }

private:
    template <typename Work>
    void onMain(Work work) {
        auto self = shared_from_this();
        auto run = [self, work] { work(*self); };
        const auto main = Queue::main();
        if (main->isCurrent())
            run();
        else
            main->async(run);
    }

    std::shared_ptr<WebSocketDelegate> delegate() const {
        platform::MutexLock lock(mutex_);
        return delegate_.lock();
    }

    void openOnMain() {
        if (socket_ || ended_)
            return;
        socket_ = new QWebSocket();
        const std::weak_ptr<QtWebSocket> weak = weak_from_this();
        QObject::connect(socket_, &QWebSocket::connected, socket_, [weak] {
            if (const auto self = weak.lock())
                self->didConnect();
        });
        QObject::connect(socket_, &QWebSocket::textMessageReceived, socket_, [weak](const QString& text) {
            if (const auto self = weak.lock())
                self->didReceive(QVariant(text));
        });
        QObject::connect(socket_, &QWebSocket::binaryMessageReceived, socket_, [weak](const QByteArray& data) {
            if (const auto self = weak.lock())
                self->didReceive(QVariant(data));
        });
        QObject::connect(socket_, &QWebSocket::pong, socket_, [weak](quint64, const QByteArray& payload) {
            if (const auto self = weak.lock())
                self->didPong(payload);
        });
        QObject::connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket_,
                         [weak](QAbstractSocket::SocketError error) {
                             if (const auto self = weak.lock())
                                 self->didError(error);
                         });
        QObject::connect(socket_, &QWebSocket::disconnected, socket_, [weak] {
            if (const auto self = weak.lock())
                self->didDisconnect();
        });
        socket_->open(QUrl(url_));
    }

    void closeOnMain() {
        if (ended_)
            return;
        if (socket_ && state_.load() == ReadyState::Open) {
            state_ = ReadyState::Closing;
            socket_->close();
            return;
        }
        // Not connected yet: nothing to shake hands with.
        if (socket_)
            socket_->abort();
        finish();
        if (const auto d = delegate())
            d->didCloseWithCode(*this, int(QWebSocketProtocol::CloseCodeNormal), QString(), true);
    }

    void didConnect() {
        if (ended_)
            return;
        state_ = ReadyState::Open;
        if (const auto d = delegate())
            d->webSocketDidOpen(*this);
    }

    void didReceive(const QVariant& message) {
        if (ended_)
            return;
        if (const auto d = delegate())
            d->didReceiveMessage(*this, message);
    }

    void didPong(const QByteArray& payload) {
        if (ended_)
            return;
        if (const auto d = delegate())
            d->didReceivePong(*this, payload);
    }

    // Qt reports a refused connection as a disconnect followed by the error, and
    // a dropped one the other way round; the end is settled once both are in.
    void didError(QAbstractSocket::SocketError error) {
        if (ended_ || failure_)
            return;
        failure_ = Error(ErrorDomain, qint64(error), socket_->errorString());
        settleLater();
    }

    void didDisconnect() {
        if (ended_)
            return;
        settleLater();
    }

    void settleLater() {
        const std::weak_ptr<QtWebSocket> weak = weak_from_this();
        QMetaObject::invokeMethod(
            socket_,
            [weak] {
                if (const auto self = weak.lock())
                    self->settle();
            },
            Qt::QueuedConnection);
    }

    void settle() {
        if (ended_)
            return;
        finish();
        if (failure_)
            socket_->abort();  // whatever is left of the connection goes with it
        const auto d = delegate();
        if (!d)
            return;
        if (failure_) {
            d->didFailWithError(*this, *failure_);
            return;
        }
        // As a number at once: peers send codes (4000 and up) that the enumeration
        // does not hold.
        const int code = int(socket_->closeCode());
        d->didCloseWithCode(*this, code, socket_->closeReason(), code != QWebSocketProtocol::CloseCodeAbnormalDisconnection);
    }

    void finish() {
        ended_ = true;
        state_ = ReadyState::Closed;
    }

    const QString url_;
    std::atomic<ReadyState> state_{ReadyState::Connecting};
    mutable platform::Mutex mutex_;
    std::weak_ptr<WebSocketDelegate> delegate_ TESSERA_GUARDED_BY(mutex_);
    // Main thread only.
    QWebSocket* socket_ = nullptr;
    bool ended_ = false;
    std::optional<Error> failure_;
};

} // namespace

std::shared_ptr<WebSocket> WebSocket::create(const QString& url) {
    return std::make_shared<QtWebSocket>(url);
}

} // namespace platform
