#include "testing/DiagnosticsAgentStandIn.h"

#include "platform/KeyedArchive.h"
#include "platform/Queue.h"

namespace testing_support {

namespace {

const QByteArray ArchiveMagic = QByteArrayLiteral("bplist00");

} // namespace

DiagnosticsAgentStandIn::~DiagnosticsAgentStandIn() {
    stop();
}

void DiagnosticsAgentStandIn::start() {
    listener_ = platform::Socket::create(weak_from_this(), platform::Queue::global());
    if (!listener_->acceptOnPort(0))
        return;
    service_ = platform::DiscoverableService::create(QStringLiteral("local."), QStringLiteral("_PX%1._tcp.").arg(serialNumber_),
                                                     QStringLiteral("diagnostics"), listener_->localPort());
    service_->publish();
}

void DiagnosticsAgentStandIn::stop() {
    platform::SocketPtr connection;
    {
        std::lock_guard lock(mutex_);
        connection = std::exchange(connection_, nullptr);
    }
    if (service_)
        service_->stop();
    service_.reset();
    if (listener_)
        listener_->disconnect();
    listener_.reset();
    if (connection)
        connection->disconnect();
}

bool DiagnosticsAgentStandIn::isConnected() {
    std::lock_guard lock(mutex_);
    return connection_ != nullptr;
}

void DiagnosticsAgentStandIn::socketDidAcceptNewSocket(platform::Socket&, std::shared_ptr<platform::Socket> socket) {
    socket->readData(platform::Socket::NoTimeout, 0);
    std::lock_guard lock(mutex_);
    connection_ = std::move(socket);
}

void DiagnosticsAgentStandIn::socketDidReadData(platform::Socket& socket, const QByteArray& data, long) {
    {
        std::lock_guard lock(mutex_);
        pending_.append(data);
        // Archives that arrived together: each starts with the magic.
        for (;;) {
            const qsizetype next = pending_.indexOf(ArchiveMagic, ArchiveMagic.size());
            const QByteArray piece = next < 0 ? pending_ : pending_.left(next);
            const auto decoded = platform::keyedUnarchive(piece, platform::ArchiveRootKind::Dictionary);
            if (!decoded) {
                if (next < 0)
                    break;  // the rest is still on its way
                pending_.remove(0, next);  // a broken one
                continue;
            }
            requests_.append(decoded->toMap());
            pending_.remove(0, piece.size());
            if (pending_.isEmpty())
                break;
        }
    }
    socket.readData(platform::Socket::NoTimeout, 0);
}

QList<QVariantMap> DiagnosticsAgentStandIn::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

QList<qint64> DiagnosticsAgentStandIn::requestTypes() {
    QList<qint64> types;
    for (const QVariantMap& request : requests())
        types.append(request.value(QStringLiteral("requestType")).toLongLong());
    return types;
}

bool DiagnosticsAgentStandIn::send(const QVariant& message) {
    platform::SocketPtr connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (!connection)
        return false;
    connection->writeData(platform::keyedArchive(message), platform::Socket::NoTimeout, 0);
    return true;
}

bool DiagnosticsAgentStandIn::reply(qint64 type, const QVariant& data) {
    return send(QVariantMap{{QStringLiteral("requestType"), type}, {QStringLiteral("data"), data}});
}

} // namespace testing_support
