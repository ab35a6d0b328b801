#include "LTSocketChannel.h"

#include "LTSocketStreamReader.h"
#include "LintelLog.h"

#include "platform/DiscoverableService.h"
#include "platform/Format.h"
#include "platform/KeyedArchive.h"
#include "platform/LoopbackPeer.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/ServiceDiscovery.h"
#include "platform/Socket.h"
#include "platform/Value.h"

#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace {

using platform::SocketPtr;

const QString ServiceNameKey = QStringLiteral("SOCKET_SERVICE_NAME");
const QString DelimiterKey = QStringLiteral("SOCKET_DELIMITER");
const QString PortKey = QStringLiteral("SOCKET_PORT");
const QString ListenTagKey = QStringLiteral("SOCKET_LISTEN_TAG");
const QString PeerDelimiterKey = QStringLiteral("DELIMITER");

const QString ConfigurationErrorText = QStringLiteral(
    "Configuration should be NSDictionary and keys: SOCKET_DELIMITER:NSString:nil, SOCKET_PORT:NSNumber:0, "
    "SOCKET_SERVICE_NAME:NSString:Mandatory, SOCKET_LISTEN_TAG:NSNumber:1");
const QString UpdateErrorText =
    QStringLiteral("Configuration should be NSDictionary and keys: SOCKET_LISTEN_TAG:NSNumber");
const QString LaunchMessageErrorText =
    QStringLiteral("The first message should be a keyed-archived NSDictionary with DELIMITER:NSString");
const QString MessageTooLongText =
    QStringLiteral("A message did not end within %1 bytes; the connection was closed")
        .arg(LTSocketChannel::MaximumMessageLength);

constexpr auto WriteTimeout = std::chrono::seconds(30);

void log(const char* function, int line, const QString& message) {
    lintel::infoLog(function, line, message);
}

platform::Error channelError(LTSocketChannel::ErrorCode code, const QString& text) {
    return platform::Error(LTSocketChannel::ErrorDomain, code, text);
}

bool isKeyedDictionary(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<platform::KeyedDictionary>();
}

// The class a decoded value would have had on the platform, for log lines.
QString className(const QVariant& value) {
    switch (platform::kindOf(value)) {
    case platform::ValueKind::Absent: return QStringLiteral("(null)");
    case platform::ValueKind::Null: return QStringLiteral("NSNull");
    case platform::ValueKind::Boolean:
    case platform::ValueKind::Integer:
    case platform::ValueKind::Real: return QStringLiteral("NSNumber");
    case platform::ValueKind::String: return QStringLiteral("NSString");
    case platform::ValueKind::Data: return QStringLiteral("NSData");
    case platform::ValueKind::Date: return QStringLiteral("NSDate");
    case platform::ValueKind::Array: return QStringLiteral("NSArray");
    case platform::ValueKind::Dictionary: return QStringLiteral("NSDictionary");
    case platform::ValueKind::Other: break;
    }
    return isKeyedDictionary(value) ? QStringLiteral("NSDictionary") : QStringLiteral("NSObject");
}

// The "DELIMITER" of a decoded first message: a non-empty text in a dictionary.
std::optional<QString> peerDelimiter(const QVariant& message) {
    QVariant value;
    if (platform::isDictionary(message))
        value = message.toMap().value(PeerDelimiterKey);
    else if (isKeyedDictionary(message))
        for (const auto& [key, entry] : message.value<platform::KeyedDictionary>().entries)
            if (platform::isString(key) && key.toString() == PeerDelimiterKey)
                value = entry;
    if (!platform::isString(value) || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);  // the conversion runs here
    return !decoder.hasError();
}

} // namespace

// --- the channel's state, delegate of its sockets and of its publication --------

class LTSocketChannel::Impl : public platform::SocketDelegate,
                              public platform::DiscoverableServiceDelegate,
                              public std::enable_shared_from_this<LTSocketChannel::Impl> {
public:
    explicit Impl(std::shared_ptr<platform::Queue> queue) : queue_(std::move(queue)) {}

    void createListener() {
        listeningSocket = platform::Socket::create(weak_from_this(), queue_);
    }

    // --- calls of the channel ---

    void start(const QVariant& configuration, const CompletionHandler& handler);
    void update(const QVariant& configuration, const CompletionHandler& handler);
    void listen(ListenBlock block);
    void stop(CompletionHandler block);
    void send(const QByteArray& data, long tag);

    // --- socket callbacks, on the delegate queue ---

    void socketDidAcceptNewSocket(platform::Socket& listener, SocketPtr newSocket) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;
    void socketDidWriteData(platform::Socket& socket, long tag) override;
    Timeout socketShouldTimeoutWrite(platform::Socket& socket, long tag, Timeout elapsed, qint64 bytesDone) override;
    void socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) override;

    void serviceDidPublish(platform::DiscoverableService& service) override;
    void serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) override;

    mutable platform::Mutex mutex;
    SocketPtr listeningSocket;  // made by the channel's constructor, before anyone has it; only read after
    SocketPtr client TESSERA_GUARDED_BY(mutex);
    QList<SocketPtr> sockets TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::DiscoverableService> service TESSERA_GUARDED_BY(mutex);
    std::optional<QString> delimiter TESSERA_GUARDED_BY(mutex);
    int listenTag TESSERA_GUARDED_BY(mutex) = 1;
    ListenBlock listenBlock TESSERA_GUARDED_BY(mutex);
    CompletionHandler stopBlock TESSERA_GUARDED_BY(mutex);

private:
    bool isClient(const platform::Socket& socket) const {
        platform::MutexLock lock(mutex);
        return client.get() == &socket;
    }
    void deliver(const QVariant& message, const platform::OptionalError& error) {
        ListenBlock block;
        {
            platform::MutexLock lock(mutex);
            block = listenBlock;
        }
        if (block)
            block(message, error);
    }

    bool refusedPeer(const SocketPtr& socket);
    // Hands on every whole message read so far; false when the client was refused.
    bool drainMessages(platform::Socket& socket);
    bool applyLaunchMessage(platform::Socket& socket, const QByteArray& bytes);
    void applyMessage(const QByteArray& bytes);
    void refuseClient(platform::Socket& socket, const QVariant& decoded);
    void dropOverlongMessage(platform::Socket& socket);

    std::shared_ptr<platform::Queue> queue_;
    // The connected client's stream, on the delegate queue only.
    LTSocketStreamReader reader_{MaximumLaunchMessageLength, MaximumMessageLength};
};

void LTSocketChannel::Impl::start(const QVariant& configuration, const CompletionHandler& handler) {
    const QVariantMap settings = configuration.toMap();
    const QVariant serviceName = settings.value(ServiceNameKey);
    const QVariant configuredDelimiter = settings.value(DelimiterKey);
    const QVariant port = settings.value(PortKey);
    const QVariant tag = settings.value(ListenTagKey);
    const bool valid = platform::isDictionary(configuration) && platform::isString(serviceName)
        && (!configuredDelimiter.isValid() || platform::isString(configuredDelimiter))
        && (!port.isValid() || (platform::isNumber(port) && platform::integerValue(port) >= 0
                                && platform::integerValue(port) <= 0xffff))
        && (!tag.isValid() || platform::isNumber(tag));
    if (!valid) {
        if (handler)
            handler(channelError(ConfigurationError, ConfigurationErrorText));
        return;
    }
    {
        platform::MutexLock lock(mutex);
        if (configuredDelimiter.isValid())
            delimiter = configuredDelimiter.toString();
        if (tag.isValid())
            listenTag = platform::intValue(tag);
    }

    const auto listening = listeningSocket->acceptOnPort(quint16(platform::intValue(port)));
    if (!listening) {
        const platform::Error& cause = listening.error();
        QVariantMap details = cause.userInfo();
        details.insert(platform::Error::UnderlyingErrorKey, QVariant::fromValue(cause));
        if (!details.contains(platform::Error::LocalizedDescriptionKey))
            details.insert(platform::Error::LocalizedDescriptionKey, cause.localizedDescription());
        const platform::Error error(ErrorDomain, ListenError, details);
        if (handler)
            handler(error);
        log("-[LTSocketChannel startWithConfiguration:withHandler:]", __LINE__,
            platform::format("AcceptOnPort Error Status = %@", error));
        return;
    }
    const quint16 boundPort = listeningSocket->localPort();
    log("-[LTSocketChannel startWithConfiguration:withHandler:]", __LINE__,
        platform::format("Socket Port: %hu", boundPort));

    const QString type = serviceName.toString();
    auto published = platform::DiscoverableService::create(platform::ServiceDiscovery::DefaultDomain, type,
                                                           QString(), boundPort, queue_);
    log("-[LTSocketChannel startWithConfiguration:withHandler:]", __LINE__,
        platform::format("Bonjour service Created %@", type));
    published->setDelegate(weak_from_this());
    {
        platform::MutexLock lock(mutex);
        service = published;
    }
    published->publish();
    log("-[LTSocketChannel startWithConfiguration:withHandler:]", __LINE__, QStringLiteral("Bonjour service Publish"));
    if (handler)
        handler(std::nullopt);
}

void LTSocketChannel::Impl::update(const QVariant& configuration, const CompletionHandler& handler) {
    const QVariant tag = configuration.toMap().value(ListenTagKey);
    if (platform::isDictionary(configuration) && platform::isNumber(tag)) {
        platform::MutexLock lock(mutex);
        listenTag = platform::intValue(tag);
        return;
    }
    if (handler)
        handler(channelError(ConfigurationError, UpdateErrorText));
}

void LTSocketChannel::Impl::listen(ListenBlock block) {
    log("-[LTSocketChannel listenWithBlock:]", __LINE__, QStringLiteral("listenWithBlock"));
    platform::MutexLock lock(mutex);
    listenBlock = std::move(block);
}

void LTSocketChannel::Impl::stop(CompletionHandler block) {
    log("-[LTSocketChannel stopWithBlock:]", __LINE__, QStringLiteral("stopWithBlock"));
    SocketPtr connected;
    {
        platform::MutexLock lock(mutex);
        stopBlock = std::move(block);
        connected = std::exchange(client, nullptr);
    }
    if (connected) {
        log("-[LTSocketChannel stopWithBlock:]", __LINE__, QStringLiteral("AsyncSocket disconnecting"));
        connected->disconnect();
    }
}

void LTSocketChannel::Impl::send(const QByteArray& data, long tag) {
    SocketPtr connected;
    QByteArray framed = data;
    {
        platform::MutexLock lock(mutex);
        connected = client;
        if (delimiter)
            framed += delimiter->toUtf8();
    }
    log("-[LTSocketChannel sendData:withTag:withHandler:]", __LINE__,
        platform::format("Socket Payload WRITE: %@", QVariant(data)));
    if (connected)
        connected->writeData(framed, WriteTimeout, tag);
}

// --- connections -------------------------------------------------------------------

// Only a client of this machine that runs as our user may talk to the channel.
bool LTSocketChannel::Impl::refusedPeer(const SocketPtr& socket) {
    const platform::TcpEndpoints endpoints{socket->localHost(), socket->localPort(), socket->connectedHost(),
                                           socket->connectedPort()};
    const auto allowed = platform::checkLoopbackPeerIsOwnUser(endpoints);
    if (allowed)
        return false;
    log("-[LTSocketChannel socket:didAcceptNewSocket:]", __LINE__,
        platform::format("Refusing socket from %@:%hu: %@", endpoints.peerHost, endpoints.peerPort,
                         allowed.error()));
    socket->disconnect();
    return true;
}

void LTSocketChannel::Impl::socketDidAcceptNewSocket(platform::Socket&, SocketPtr newSocket) {
    log("-[LTSocketChannel socket:didAcceptNewSocket:]", __LINE__, QStringLiteral("socket: didAcceptNewSocket"));
    {
        platform::MutexLock lock(mutex);
        if (client) {
            log("-[LTSocketChannel socket:didAcceptNewSocket:]", __LINE__,
                QStringLiteral("Socket connection already exists, ignoring and disconnecting new socket connection"));
            newSocket->disconnect();
            return;
        }
    }
    if (refusedPeer(newSocket))
        return;
    {
        platform::MutexLock lock(mutex);
        client = newSocket;
        sockets.append(newSocket);
    }
    log("-[LTSocketChannel socket:didAcceptNewSocket:]", __LINE__,
        platform::format("Accepted new socket from %@:%hu", newSocket->connectedHost(), newSocket->connectedPort()));
    reader_ = LTSocketStreamReader(MaximumLaunchMessageLength, MaximumMessageLength);
    newSocket->readData(platform::Socket::NoTimeout, SOCKET_TAG_LAUNCH);
    deliver(QVariant(), std::nullopt);
    log("-[LTSocketChannel socket:didAcceptNewSocket:]", __LINE__, QStringLiteral("didAcceptNewSocket: END"));
}

void LTSocketChannel::Impl::socketDidReadData(platform::Socket& socket, const QByteArray& data, long) {
    if (!isClient(socket))
        return;
    reader_.append(data);
    if (!drainMessages(socket))
        return;
    // One plain read at a time: the messages are cut out of the stream here.
    socket.readData(platform::Socket::NoTimeout,
                    reader_.awaitsFirstMessage() ? SOCKET_TAG_LAUNCH : SOCKET_TAG_MESSAGE);
}

bool LTSocketChannel::Impl::drainMessages(platform::Socket& socket) {
    // A listen block may stop the channel; nothing more is handed on then.
    while (isClient(socket)) {
        const bool first = reader_.awaitsFirstMessage();
        QByteArray message;
        switch (reader_.next(message)) {
        case LTSocketStreamReader::Result::NeedMore:
            return true;
        case LTSocketStreamReader::Result::NotAnArchive:
            refuseClient(socket, QVariant());
            return false;
        case LTSocketStreamReader::Result::TooLong:
            dropOverlongMessage(socket);
            return false;
        case LTSocketStreamReader::Result::Message:
            if (!first)
                applyMessage(message);
            else if (!applyLaunchMessage(socket, message))
                return false;
            break;
        }
    }
    return false;
}

bool LTSocketChannel::Impl::applyLaunchMessage(platform::Socket& socket, const QByteArray& bytes) {
    log("-[LTSocketChannel socket:didReadData:withTag:]", __LINE__,
        platform::format("START: socket:didReadData, tag = %ld", SOCKET_TAG_LAUNCH));
    log("-[LTSocketChannel socket:didReadData:withTag:]", __LINE__, QStringLiteral("tag is SOCKET_TAG_LAUNCH"));
    const auto decoded = platform::keyedUnarchive(bytes, platform::AnyArchiveRoot);
    const QVariant message = decoded ? *decoded : QVariant();
    const auto named = peerDelimiter(message);
    if (!named) {
        refuseClient(socket, message);
        return false;
    }
    {
        platform::MutexLock lock(mutex);
        delimiter = *named;
    }
    reader_.setDelimiter(named->toUtf8());
    log("-[LTSocketChannel socket:didReadData:withTag:]", __LINE__,
        platform::format("Socket Payload READ: %@", message));
    deliver(message, std::nullopt);
    log("-[LTSocketChannel socket:didReadData:withTag:]", __LINE__, QStringLiteral("socket:didReadData END"));
    return true;
}

void LTSocketChannel::Impl::applyMessage(const QByteArray& bytes) {
    const char* function = "-[LTSocketChannel socket:didReadData:withTag:]";
    log(function, __LINE__, platform::format("START: socket:didReadData, tag = %ld", SOCKET_TAG_MESSAGE));
    log(function, __LINE__, QStringLiteral("tag is SOCKET_TAG_MESSAGE"));
    log(function, __LINE__, QStringLiteral("Delimiter is available, removing delimiter from incoming message data"));
    const QByteArray archive = bytes.left(bytes.size() - reader_.delimiter().size());
    log(function, __LINE__, QStringLiteral("Unarchiving message after removing delimiter"));
    const auto decoded = platform::keyedUnarchive(archive, platform::AnyArchiveRoot);
    if (!decoded && !isUtf8(archive)) {
        log(function, __LINE__,
            platform::format("Error: Unable to convert message data to string. Data: %@", QVariant(archive)));
        log(function, __LINE__,
            platform::format("Error: Unable to unarchive message data. Data: %@", QVariant(archive)));
    }
    // A message that does not decode is handed on as nothing; the delimiter still
    // frames the next one, so reading goes on.
    const QVariant message = decoded ? *decoded : QVariant();
    log(function, __LINE__, platform::format("Socket Payload READ: %@", message));
    deliver(message, std::nullopt);
    log(function, __LINE__, QStringLiteral("socket:didReadData END"));
}

// The first message must name the delimiter that frames the rest; anything else
// would leave the stream without framing, so the client is told and dropped.
void LTSocketChannel::Impl::refuseClient(platform::Socket& socket, const QVariant& decoded) {
    const char* function = "-[LTSocketChannel socket:didReadData:withTag:]";
    if (platform::isDictionary(decoded) || isKeyedDictionary(decoded))
        log(function, __LINE__, QStringLiteral("Warning: delimiterString is missing"));
    else
        log(function, __LINE__, platform::format("Error: Unknown payload type. Type: %@", className(decoded)));
    deliver(QVariant(), channelError(LaunchMessageError, LaunchMessageErrorText));
    socket.disconnect();
}

// Without an end in sight the rest of the stream cannot be framed, and keeping it
// would cost memory without bound.
void LTSocketChannel::Impl::dropOverlongMessage(platform::Socket& socket) {
    log("-[LTSocketChannel socket:didReadData:withTag:]", __LINE__,
        platform::format("Error: %@", MessageTooLongText));
    deliver(QVariant(), channelError(MessageTooLongError, MessageTooLongText));
    socket.disconnect();
}

void LTSocketChannel::Impl::socketDidWriteData(platform::Socket& socket, long tag) {
    log("-[LTSocketChannel socket:didWriteDataWithTag:]", __LINE__,
        platform::format("socket:%p didWriteDataWithTag:%ld", static_cast<const void*>(&socket), tag));
}

platform::SocketDelegate::Timeout LTSocketChannel::Impl::socketShouldTimeoutWrite(platform::Socket&, long, Timeout,
                                                                                  qint64) {
    log("-[LTSocketChannel socket:shouldTimeoutWriteWithTag:elapsed:bytesDone:]", __LINE__,
        QStringLiteral("socket:shouldTimeoutWriteWithTag:elapsed:"));
    return Timeout::zero();
}

void LTSocketChannel::Impl::socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) {
    CompletionHandler stopped;
    ListenBlock listening;
    {
        platform::MutexLock lock(mutex);
        // Connections that were turned away at once are not reported.
        const auto known = std::find_if(sockets.begin(), sockets.end(),
                                        [&](const SocketPtr& candidate) { return candidate.get() == &socket; });
        if (known == sockets.end())
            return;
        if (client.get() == &socket)
            client.reset();
        sockets.erase(known);
        stopped = stopBlock;
        listening = listenBlock;
    }
    const char* function = "-[LTSocketChannel socketDidDisconnect:withError:]";
    log(function, __LINE__, QStringLiteral("socketDidDisconnect START"));
    log(function, __LINE__, QStringLiteral("closing the socket"));
    log(function, __LINE__, error ? platform::format("error :%@", *error) : QStringLiteral("error :(null)"));
    if (stopped)
        stopped(error);
    else if (listening)
        listening(QVariant(), error);
    log(function, __LINE__, QStringLiteral("socketDidDisconnect END"));
}

void LTSocketChannel::Impl::serviceDidPublish(platform::DiscoverableService& published) {
    log("-[LTSocketChannel netServiceDidPublish:]", __LINE__,
        platform::format("Bonjour Service Published: domain(%@) type(%@) name(%@) port(%i)", published.domain(),
                         published.type(), published.name(), published.port()));
}

void LTSocketChannel::Impl::serviceDidNotPublish(platform::DiscoverableService& published,
                                                 const QVariantMap& errorDictionary) {
    log("-[LTSocketChannel netService:didNotPublish:]", __LINE__,
        platform::format("Failed to Publish Service: domain(%@) type(%@) name(%@) - %@", published.domain(),
                         published.type(), published.name(), errorDictionary));
}

// --- LTSocketChannel ------------------------------------------------------------------

LTSocketChannel::LTSocketChannel(std::shared_ptr<platform::Queue> delegateQueue)
    : impl_(std::make_shared<Impl>(delegateQueue ? std::move(delegateQueue) : platform::Queue::main())) {
    impl_->createListener();
}

LTSocketChannel::~LTSocketChannel() {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->service)
        impl_->service->stop();
    for (const SocketPtr& socket : impl_->sockets)
        socket->disconnect();
    impl_->listeningSocket->disconnect();
}

void LTSocketChannel::startWithConfiguration(const QVariant& configuration, CompletionHandler handler) {
    impl_->start(configuration, handler);
}

void LTSocketChannel::updateConfiguration(const QVariant& configuration, CompletionHandler handler) {
    impl_->update(configuration, handler);
}

void LTSocketChannel::listenWithBlock(ListenBlock block) {
    impl_->listen(std::move(block));
}

void LTSocketChannel::stopWithBlock(CompletionHandler block) {
    impl_->stop(std::move(block));
}

void LTSocketChannel::sendData(const QByteArray& data, long tag, ResponseHandler handler) {
    impl_->send(data, tag);
    if (handler)
        handler(QVariant(), std::nullopt);
}

std::shared_ptr<platform::Socket> LTSocketChannel::asyncSocket() const {
    return impl_->listeningSocket;
}

std::shared_ptr<platform::Socket> LTSocketChannel::connectedAsyncSocket() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->client;
}

QList<std::shared_ptr<platform::Socket>> LTSocketChannel::connectedSockets() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->sockets;
}

std::shared_ptr<platform::DiscoverableService> LTSocketChannel::netService() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->service;
}

std::optional<QString> LTSocketChannel::delimiterString() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->delimiter;
}

int LTSocketChannel::portListenTag() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->listenTag;
}
