#include "agent/core/LAStatisticsChannel.h"

#include "agent/core/AgentQueue.h"
#include "agent/core/TSLAUtility.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "platform/KeyedArchive.h"
#include "platform/LoopbackPeer.h"
#include "platform/Value.h"

#include <algorithm>

namespace agent {

namespace {

const QString ConnectedText = QStringLiteral("Connected");
const QString NotConnectedText = QStringLiteral("Not Connected");
const QString RequestIdKey = QStringLiteral("Requestid");
constexpr long StatisticsTag = 1;

QString stateText(int identifier) {
    const auto channel = LACommunicationChannel::channelWithIdentifier(identifier);
    return channel && channel->communicationState() == LACommunicationChannel::Connected ? ConnectedText
                                                                                        : NotConnectedText;
}

} // namespace

QString LAStatistics::quilletStatus() {
    return stateText(LACommunicationChannel::HostSocket);
}

QString LAStatistics::tesseraStatus() {
    return stateText(LACommunicationChannel::DistributedLink);
}

QVariantMap LAStatistics::getStatistics() {
    return {{QStringLiteral("quilletState"), quilletStatus()}, {QStringLiteral("tesseraState"), tesseraStatus()}};
}

std::shared_ptr<LAStatisticsChannel> LAStatisticsChannel::create() {
    return std::shared_ptr<LAStatisticsChannel>(new LAStatisticsChannel());
}

LAStatisticsChannel::~LAStatisticsChannel() = default;

void LAStatisticsChannel::startWithBlock(ErrorBlock block) {
    TAV_LOG_FUNCTION("-[LAStatisticsChannel startWithBlock:]");
    TA_LOG_INFO("LAStatisticsChannel startWithBlock");
    asyncSocket_ = platform::Socket::create(weak_from_this(), mainQueue(), mainQueue());
    if (const auto listening = asyncSocket_->acceptOnPort(0); !listening) {
        if (block)
            block(listening.error());
        TA_LOG_INFO("Error in acceptOnPort:error: %@", listening.error());
        return;
    }
    const quint16 port = asyncSocket_->localPort();
    TA_LOG_INFO("Stats Port: %hu", port);
    const QString type = QStringLiteral("_SS%1._tcp.").arg(TSLAUtility::machineSerialNumber().value_or(QString()));
    netService_ = platform::DiscoverableService::create(QStringLiteral("local."), type, QString(), port, mainQueue());
    netService_->setDelegate(weak_from_this());
    netService_->publish();
}

void LAStatisticsChannel::serviceDidPublish(platform::DiscoverableService& service) {
    TAV_LOG_FUNCTION("-[LAStatisticsChannel netServiceDidPublish:]");
    TA_LOG_INFO("Bonjour Service Published: domain(%@) type(%@) name(%@) port(%i)", service.domain(), service.type(),
                service.name(), service.port());
}

void LAStatisticsChannel::serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) {
    TAV_LOG_FUNCTION("-[LAStatisticsChannel netService:didNotPublish:]");
    TA_LOG_INFO("Failed to Publish Service: domain(%@) type(%@) name(%@) - %@", service.domain(), service.type(),
                service.name(), errorDictionary);
}

void LAStatisticsChannel::socketDidAcceptNewSocket(platform::Socket&, std::shared_ptr<platform::Socket> newSocket) {
    sequence_.check("the statistics channel");
    TAV_LOG_FUNCTION("-[LAStatisticsChannel socket:didAcceptNewSocket:]");
    const QString host = newSocket->connectedHost();
    const quint16 port = newSocket->connectedPort();
    if (const auto peer = platform::checkLoopbackPeerIsOwnUser({newSocket->localHost(), newSocket->localPort(), host, port});
        !peer) {
        TA_LOG_INFO("Refusing client %@:%hu: %@", host, port, peer.error());
        newSocket->disconnect();
        return;
    }
    // Clients that wait keep no newer one out: the one that has waited
    // longest makes room.
    if (clients_.size() >= MaximumClients) {
        const platform::SocketPtr oldest = clients_.front()->socket;
        clients_.erase(clients_.begin());
        oldest->disconnect();
    }
    auto client = std::make_unique<Client>();
    client->socket = newSocket;
    TA_LOG_INFO("Accepted new socket from %@:%hu", host, port);
    // One limit for the whole request, however it trickles in: a time-out per
    // read would start again with every byte.
    client->deadline = platform::Timer::singleShot(mainQueue(), RequestTimeout, [client = std::weak_ptr(newSocket)] {
        if (const auto socket = client.lock())
            socket->disconnect();
    });
    clients_.push_back(std::move(client));
    newSocket->readData(platform::Socket::NoTimeout, StatisticsTag);
}

LAStatisticsChannel::Clients::iterator LAStatisticsChannel::clientOf(const platform::Socket& socket) {
    return std::find_if(clients_.begin(), clients_.end(), [&](const auto& client) { return client->socket.get() == &socket; });
}

void LAStatisticsChannel::socketDidReadData(platform::Socket& socket, const QByteArray& data, long) {
    sequence_.check("the statistics channel");
    const auto client = clientOf(socket);
    if (client == clients_.end())
        return;
    (*client)->reader.append(data);
    while (auto frame = (*client)->reader.next()) {
        if (frame->kind == HostFrame::Kind::TooLarge) {
            socket.disconnect();
            return;
        }
        if (frame->kind != HostFrame::Kind::Archive)
            continue;
        const auto request = platform::keyedUnarchive(frame->bytes, platform::ArchiveRootKind::Dictionary);
        if (request && platform::isDictionary(*request) && platform::intValue(request->toMap().value(RequestIdKey)) == 1) {
            answer(client, LAStatistics::getStatistics());
            return;
        }
    }
    socket.readData(platform::Socket::NoTimeout, StatisticsTag);
}

void LAStatisticsChannel::sendData(const QVariant& data, SendHandler) {
    if (!clients_.empty())
        answer(clients_.begin(), data);
}

void LAStatisticsChannel::answer(Clients::iterator client, const QVariant& data) {
    const std::unique_ptr<Client> served = std::move(*client);
    clients_.erase(client);
    served->deadline->invalidate();
    served->socket->writeData(platform::keyedArchive(data), WriteTimeout, StatisticsTag);
    served->socket->disconnectAfterWriting();
}

void LAStatisticsChannel::socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) {
    sequence_.check("the statistics channel");
    TAV_LOG_FUNCTION("-[LAStatisticsChannel socketDidDisconnect:withError:]");
    TA_LOG_INFO("Socket Disconnected wirh error:%@", error ? QVariant::fromValue(*error) : QVariant());
    if (const auto client = clientOf(socket); client != clients_.end()) {
        (*client)->deadline->invalidate();
        clients_.erase(client);
    }
}

quint16 LAStatisticsChannel::localPort() const {
    return asyncSocket_ ? asyncSocket_->localPort() : 0;
}

void LAStatisticsChannel::shutDownForTesting() {
    for (const auto& client : std::exchange(clients_, {})) {
        client->deadline->invalidate();
        client->socket->disconnect();
    }
    if (asyncSocket_)
        asyncSocket_->disconnect();
    netService_.reset();
}

} // namespace agent
