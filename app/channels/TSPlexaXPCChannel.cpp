#include "app/channels/TSPlexaXPCChannel.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtility.h"
#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"
#include "platform/LoopbackPeer.h"
#include "platform/Queue.h"
#include "platform/ServiceDiscovery.h"
#include "platform/Value.h"

#include <cstdio>

namespace tessera {

namespace {

using namespace std::chrono_literals;

const QString ServiceTypeFormat = QStringLiteral("_PX%1._tcp.");
const QString LocalHost = QStringLiteral("localhost");
const QString SocketTimeoutKey = QStringLiteral("SocketTimoutTime");
constexpr qint64 DefaultSocketTimeoutSeconds = 10;

constexpr char IPv4Family = 2;
constexpr char IPv6Family = 30;
constexpr int IPv4AddressLength = 16;
constexpr int IPv6AddressLength = 28;

TS_LOCALIZED_TEXT(socketNotOpenedText, "LOC_FeedbackSocketIsNotOpened")

platform::Error socketNotOpened(const QString& domain) {
    return platform::Error(domain, TSPlexaXPCChannel::SocketNotOpenedErrorCode, socketNotOpenedText());
}

} // namespace

TSPlexaXPCChannel::TSPlexaXPCChannel() : TSPlexaXPCChannel(Environment{}) {}

TSPlexaXPCChannel::TSPlexaXPCChannel(Environment environment) : environment_(std::move(environment)) {}

TSPlexaXPCChannel::~TSPlexaXPCChannel() {
    if (browser_)
        browser_->stop();
    if (service_)
        service_->stop();
    if (socket_)
        socket_->disconnect();
}

void TSPlexaXPCChannel::log(const QString& line) const {
    if (environment_.systemLog) {
        environment_.systemLog(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

QString TSPlexaXPCChannel::delimiter() const {
    platform::MutexLock lock(mutex_);
    return delimiter_;
}

void TSPlexaXPCChannel::setDelimiter(const QString& delimiter) {
    platform::MutexLock lock(mutex_);
    delimiter_ = delimiter;
}

void TSPlexaXPCChannel::listenWithBlock(ListenBlock block) {
    platform::MutexLock lock(mutex_);
    listnerBlock_ = std::move(block);
}

void TSPlexaXPCChannel::notifyListener(const QVariant& payload, const platform::OptionalError& error) {
    ListenBlock listener;
    {
        platform::MutexLock lock(mutex_);
        listener = listnerBlock_;
    }
    if (listener)
        listener(payload, error);
}

quint16 TSPlexaXPCChannel::portOfAddress(const QByteArray& address) {
    if (address.size() < IPv4AddressLength)
        return 0;
    const char family = address.at(1);
    if (!((family == IPv4Family && address.size() >= IPv4AddressLength)
          || (family == IPv6Family && address.size() >= IPv6AddressLength)))
        return 0;
    return static_cast<quint16>((static_cast<quint8>(address.at(2)) << 8) | static_cast<quint8>(address.at(3)));
}

std::chrono::milliseconds TSPlexaXPCChannel::connectTimeout() {
    const QVariant value = platform::Bundle::main().objectForInfoDictionaryKey(SocketTimeoutKey);
    // The time-out must leave at least no wait at all: values below 1 count as
    // absent.
    const qint64 seconds = platform::isInteger(value) && platform::integerValue(value) >= 1
                               ? platform::integerValue(value)
                               : DefaultSocketTimeoutSeconds;
    return std::chrono::seconds(seconds - 1);
}

QList<QByteArray> TSPlexaXPCChannel::splitMessages(const QByteArray& chunk, const QByteArray& delimiter,
                                                  const std::function<void(const QString&)>& systemLog) {
    if (delimiter.isEmpty())
        return {chunk};
    QList<QByteArray> messages;
    qsizetype offset = 0;
    while (offset < chunk.size()) {
        const qsizetype found = chunk.indexOf(delimiter, offset);
        if (found < 0)
            break;
        if (found > offset) {
            if (systemLog)
                systemLog(QStringLiteral("Spliing Data with range = {%1, %2}").arg(offset).arg(found - offset));
            messages.append(chunk.mid(offset, found - offset));
        }
        offset = found + delimiter.size();
    }
    if (systemLog)
        systemLog(QStringLiteral("Spliing Data Stopped.... after location = %1").arg(offset));
    return messages;
}

std::optional<QVariantMap> TSPlexaXPCChannel::decodeMessage(const QByteArray& message) {
    const auto decoded = platform::keyedUnarchive(message, platform::ArchiveRootKind::Dictionary);
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return decoded->toMap();
}

void TSPlexaXPCChannel::startWithBlock(CompletionBlock) {
    std::shared_ptr<platform::Queue> queue = environment_.searchQueue;
    if (!queue) {
        platform::Queue* current = platform::Queue::current();
        queue = current ? current->shared_from_this() : platform::Queue::main();
    }
    const std::weak_ptr<TSPlexaXPCChannel> weakSelf = selfAs<TSPlexaXPCChannel>();
    queue->after(SearchDelay, [weakSelf, queue] {
        if (const auto self = weakSelf.lock())
            self->search(queue);
    });
}

void TSPlexaXPCChannel::search(const std::shared_ptr<platform::Queue>& queue) {
    const QString serial = TSUtility::getMacSerialNumber().value_or(QString());
    auto browser = platform::ServiceBrowser::create(queue, environment_.browsePollInterval);
    browser->setDelegate(selfAs<TSPlexaXPCChannel>());
    platform::ServiceBrowserPtr old;
    {
        platform::MutexLock lock(mutex_);
        old = std::exchange(browser_, browser);
    }
    if (old) {
        old->setDelegate({});
        old->stop();
    }
    browser->searchForServicesOfType(ServiceTypeFormat.arg(serial), platform::ServiceDiscovery::DefaultDomain);
}

void TSPlexaXPCChannel::browserDidFindService(platform::ServiceBrowser&,
                                              std::shared_ptr<platform::DiscoverableService> service, bool) {
    {
        platform::MutexLock lock(mutex_);
        // The first service found is the one; later finds are ignored.
        if (service_ || !service)
            return;
        service_ = service;
    }
    service->setDelegate(selfAs<TSPlexaXPCChannel>());
    service->resolveWithTimeout(ResolveTimeout);
}

void TSPlexaXPCChannel::serviceDidResolveAddress(platform::DiscoverableService& service) {
    {
        platform::MutexLock lock(mutex_);
        if (service_.get() != &service)
            return;
        if (!addresses_)
            addresses_ = service.addresses();
        if (socket_)
            return;
        socket_ = platform::Socket::create(selfAs<TSPlexaXPCChannel>(),
                                           environment_.socketQueue ? environment_.socketQueue
                                                                    : platform::Queue::global(),
                                           environment_.timerQueue);
    }
    connectToNextAddress();
}

void TSPlexaXPCChannel::connectToNextAddress() {
    const auto timeout = connectTimeout();
    for (;;) {
        platform::SocketPtr socket;
        QByteArray address;
        {
            platform::MutexLock lock(mutex_);
            if (!socket_ || !addresses_ || addresses_->isEmpty())
                return;
            socket = socket_;
            address = addresses_->takeFirst();
        }
        // Only the port counts: every connection goes to this machine.
        if (socket->connectToHost(LocalHost, portOfAddress(address), timeout))
            return;
    }
}

void TSPlexaXPCChannel::socketDidConnectToHost(platform::Socket& socket, const QString&, quint16) {
    const platform::TcpEndpoints endpoints{socket.localHost(), socket.localPort(), socket.connectedHost(),
                                           socket.connectedPort()};
    const auto accepted = environment_.peerCheck ? environment_.peerCheck(endpoints)
                                                 : platform::checkLoopbackPeerIsOwnUser(endpoints);
    if (!accepted) {
        log(QStringLiteral("Peer refused: %1").arg(accepted.error().localizedDescription()));
        socket.disconnect();
        return;
    }
    {
        // Written under the lock, so that a send cannot overtake what waited.
        platform::MutexLock lock(mutex_);
        peerAccepted_ = true;
        for (const QByteArray& bytes : std::exchange(heldWrites_, {}))
            socket.writeData(bytes, WriteTimeout, Tag);
    }
    socket.readData(platform::Socket::NoTimeout, Tag);
}

void TSPlexaXPCChannel::socketDidReadData(platform::Socket& socket, const QByteArray& data, long) {
    log(QStringLiteral("Reading Data...."));
    if (data.isEmpty()) {
        log(QStringLiteral("Data should not come as empty"));
    } else {
        const QByteArray delimiterData = delimiter().toUtf8();
        if (!delimiterData.isEmpty()) {
            log(QStringLiteral("Spliing Data Start at.... data length = %1").arg(data.size()));
            log(QStringLiteral("delimiterData = %1 and it's length = %2")
                    .arg(platform::description(QVariant(delimiterData)))
                    .arg(delimiterData.size()));
        }
        const QList<QByteArray> messages =
            splitMessages(data, delimiterData, [this](const QString& line) { log(line); });
        if (!delimiterData.isEmpty())
            log(QStringLiteral("Spliing Data End...."));
        for (const QByteArray& message : messages) {
            log(QStringLiteral("PayLoad Data::%1").arg(platform::description(QVariant(message))));
            const auto payload = decodeMessage(message);
            if (!payload) {
                log(QStringLiteral("payload is nil"));
                continue;
            }
            log(QStringLiteral("didReadData payload=%1").arg(platform::description(*payload)));
            log(QStringLiteral("payload=%1").arg(platform::description(*payload)));
            notifyListener(*payload, std::nullopt);
        }
    }
    socket.readData(platform::Socket::NoTimeout, Tag);
}

void TSPlexaXPCChannel::socketDidDisconnect(platform::Socket&, const platform::OptionalError& error) {
    {
        // What waited for this connection goes with it, as the socket's own queued writes do.
        platform::MutexLock lock(mutex_);
        peerAccepted_ = false;
        heldWrites_.clear();
    }
    connectToNextAddress();
    notifyListener(QVariant(), socketNotOpened(error ? error->domain() : PosixErrorDomain));
}

void TSPlexaXPCChannel::sendData(const QVariant& payload, ReplyHandler handler) {
    const QByteArray bytes = platform::keyedArchive(payload);
    {
        platform::MutexLock lock(mutex_);
        if (socket_) {
            if (peerAccepted_)
                socket_->writeData(bytes, WriteTimeout, Tag);
            else
                heldWrites_.append(bytes);
            return;
        }
    }
    const platform::Error error = socketNotOpened(PosixErrorDomain);
    notifyListener(QVariant(), error);
    if (handler)
        handler(QVariant(), error);
}

} // namespace tessera
