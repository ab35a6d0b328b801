#pragma once

// Channel 2: a small socket that tells a local tool whether the host and the
// application are connected. Each client (of this user only) is served on its
// own, so that one that sends nothing keeps no other out: a keyed archive
// {"Requestid": 1} is answered with the two states and the connection is
// closed. A client that sends nothing in time is closed, and so is the one
// that has waited longest when MaximumClients wait at once.

#include "agent/core/AgentQueue.h"
#include "agent/core/HostFrameReader.h"
#include "agent/core/LACommunicationChannel.h"

#include "platform/DiscoverableService.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "platform/WeakPtr.h"

#include <QVariantMap>

#include <chrono>
#include <memory>
#include <vector>

namespace agent {

class LAStatistics {
public:
    static QVariantMap getStatistics();
    static QString quilletStatus();
    static QString tesseraStatus();
};

class LAStatisticsChannel : public LACommunicationChannel,
                            public platform::SocketDelegate,
                            public platform::DiscoverableServiceDelegate,
                            public std::enable_shared_from_this<LAStatisticsChannel> {
public:
    static constexpr std::chrono::seconds WriteTimeout{30};
    // How long a client may take to send its whole request, from the moment
    // it connected.
    static constexpr std::chrono::seconds RequestTimeout{30};
    // Clients served at once; the next one takes the place of the oldest.
    static constexpr std::size_t MaximumClients = 16;

    static std::shared_ptr<LAStatisticsChannel> create();
    ~LAStatisticsChannel() override;

    // Writes the keyed archive of the data to the client that has waited
    // longest, and closes its connection after the write.
    void sendData(const QVariant& data, SendHandler handler) override;
    void startWithBlock(ErrorBlock block) override;

    // What tests look at.
    quint16 localPort() const;
    bool hasClient() const { return !clients_.empty(); }
    std::size_t clientCount() const { return clients_.size(); }
    void shutDownForTesting() override;

    void socketDidAcceptNewSocket(platform::Socket& listener, std::shared_ptr<platform::Socket> newSocket) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;
    void socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) override;
    void serviceDidPublish(platform::DiscoverableService& service) override;
    void serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) override;

private:
    LAStatisticsChannel() = default;

    // A client waiting for its answer, with what it sent so far and the end
    // of its time.
    struct Client {
        platform::SocketPtr socket;
        HostFrameReader reader;
        platform::TimerPtr deadline;
    };
    using Clients = std::vector<std::unique_ptr<Client>>;
    Clients::iterator clientOf(const platform::Socket& socket);
    // Answers the client and lets it go.
    void answer(Clients::iterator client, const QVariant& data);

    // Everything here lives on the agent's main queue.
    // The sockets' reports check it.
    const platform::SequenceChecker sequence_{mainQueue()};
    platform::SocketPtr asyncSocket_;
    Clients clients_;  // oldest first
    platform::DiscoverableServicePtr netService_;
};

} // namespace agent
