#pragma once

// The abstract communication channel and, through channelWithIdentifier, the
// registry of the process's four channels, made by what the application
// installs: 0 the product web service, 1 the
// link to the agent, 2 the server event transport, 3 the local diagnostics
// agent. A channel that does not answer an operation keeps the base
// behaviour, which does nothing and calls no handler.

#include "platform/Error.h"

#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace tessera {

class TSCommunicationChannel : public std::enable_shared_from_this<TSCommunicationChannel> {
public:
    // A reply (or an invalid QVariant for none) and an error or none.
    using ReplyHandler = std::function<void(const QVariant& reply, const platform::OptionalError& error)>;
    // An inbound payload (or none) and an error or none.
    using ListenBlock = std::function<void(const QVariant& payload, const platform::OptionalError& error)>;
    using CompletionBlock = std::function<void(const platform::OptionalError& error)>;

    static constexpr int ChannelCount = 4;

    using Channels = std::array<std::shared_ptr<TSCommunicationChannel>, ChannelCount>;

    // The channel for identifiers 0 to 3, or nullptr for any other value. The
    // first call after the application installed its channels creates all
    // four; the same identifier always gives the same instance. Before that
    // there are none.
    static std::shared_ptr<TSCommunicationChannel> channelWithIdentifier(int identifier);
    // The application's start installs what makes its channels
    // (installApplicationChannels, app/channels/ApplicationChannels.h).
    static void setChannelMaker(std::function<Channels()> maker);

    // Tests: puts a channel into a slot (the slots not set stay empty, so
    // channelWithIdentifier gives nullptr for them), or empties the registry.
    static void setChannelForTesting(int identifier, std::shared_ptr<TSCommunicationChannel> channel);
    static void resetForTesting();

    TSCommunicationChannel();
    virtual ~TSCommunicationChannel();
    TSCommunicationChannel(const TSCommunicationChannel&) = delete;
    TSCommunicationChannel& operator=(const TSCommunicationChannel&) = delete;

    virtual void getData(const QVariant& request, ReplyHandler handler);
    virtual void sendData(const QVariant& payload, ReplyHandler handler);
    virtual void listenWithBlock(ListenBlock block);
    virtual void startWithBlock(CompletionBlock block);
    virtual void stopWithBlock(CompletionBlock block);

    // YES for the product web service's channel, the one that carries the
    // application's events.
    virtual bool isProductWebService() const;

    qint32 communicationState() const;
    void setCommunicationState(qint32 state);

protected:
    // This channel as its own class, for handing weak references to the
    // services it is a delegate of.
    template <typename Channel>
    std::shared_ptr<Channel> selfAs() {
        return std::static_pointer_cast<Channel>(shared_from_this());
    }

private:
    std::atomic<qint32> communicationState_{0};
};

} // namespace tessera
