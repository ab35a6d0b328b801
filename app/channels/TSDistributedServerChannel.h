#pragma once

// Channel 1: the application's end of the link to the agent, and through it
// to the host application.
//
// startWithBlock vends the application's root object (an implementation of
// TSLaunchAgentInterface, the application's TSInterfaceImp) under
// launchagent::applicationLinkName(), served on a link thread of its own,
// connects to the agent's name and sends it the handshake configuration with
// setConfiguration: (LaunchMode, ISNewQuillet, LaunchToken, HOST_APPLICATION,
// Environment). The agent answers by calling the application's
// setConfiguration: back within that call; the link thread serves it while
// the starting thread waits.
//
// sendData routes one dictionary to one protocol call: "LiveMonitoring" to
// validateKQTokenResponse:, "Authentication" to authenticationResponse:,
// "autoRegistration" to autoRegistrationHandshake: (the only call whose
// handler is called), anything else to sendData:withError: for the host.
//
// When the agent's connection dies the application quits, unless it runs
// standalone; with an automatic-login profile the registration state
// becomes 4 and "AutoRegistrationStatus" is posted.

#include "app/channels/ChannelNeighbours.h"
#include "app/channels/TSCommunicationChannel.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace platform::ipc {
class LinkConnection;
class LinkServer;
} // namespace platform::ipc

namespace tessera {

class TSLaunchAgentInterface;

class TSDistributedServerChannel : public TSCommunicationChannel {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Halyard.distributedObject");
    static constexpr qint64 AgentNotFoundErrorCode = 500;
    static inline const QString AutoRegistrationStatusNotification = QStringLiteral("AutoRegistrationStatus");

    // The root object that channels made by the registry vend: the
    // application's implementation of the protocol. Set it before channel 1
    // starts; returns the one it replaced.
    static std::shared_ptr<TSLaunchAgentInterface> setDefaultInterfaceImp(
        std::shared_ptr<TSLaunchAgentInterface> interfaceImp);

    // Vends `interfaceImp`, or the default one when none is given; tells the
    // agent how the application runs and follows the advisor's automatic
    // registration through the neighbours.
    explicit TSDistributedServerChannel(ChannelNeighbours neighbours,
                                        std::shared_ptr<TSLaunchAgentInterface> interfaceImp = nullptr);
    ~TSDistributedServerChannel() override;

    // Blocks until the agent has taken the handshake. The block gets the
    // error 500 "LaunchAgent connection is nil" when the agent's name is not
    // found, nothing when the connection is made, and is not called when a
    // connection was already there.
    void startWithBlock(CompletionBlock block) override;
    // Blocks until the agent has taken the call.
    void sendData(const QVariant& payload, ReplyHandler handler) override;
    // The link runs for the life of the process.
    void stopWithBlock(CompletionBlock block) override;

    std::shared_ptr<platform::ipc::LinkConnection> launchagentConnection() const;

private:
    std::shared_ptr<TSLaunchAgentInterface> interfaceImp() const;
    void startServer();
    // The connection to the agent, made (and watched) once; none when the
    // agent's name is not found.
    std::shared_ptr<platform::ipc::LinkConnection> connection(bool* created = nullptr);
    void connectionDidDie(const std::weak_ptr<platform::ipc::LinkConnection>& died);
    void handleAutoRegistrationReply(const QVariant& reply, const ReplyHandler& handler);
    // What the application tells the agent at the start, read now.
    QVariantMap handshakeConfiguration() const;
    bool autoLoginProfile() const;

    const ChannelNeighbours neighbours_;
    const std::shared_ptr<TSLaunchAgentInterface> interfaceImp_;
    mutable platform::Mutex mutex_;
    // Held while the connection is looked up, so that two senders make one.
    platform::Mutex connectMutex_;
    std::shared_ptr<platform::ipc::LinkServer> server_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<platform::ipc::LinkConnection> launchagentConnection_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
