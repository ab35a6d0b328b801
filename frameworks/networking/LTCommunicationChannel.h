#pragma once

#include "platform/Error.h"

#include <QVariant>

#include <functional>
#include <memory>

// The framework's local channels behind one interface: a socket channel that a
// local peer connects to, and an HTTP channel. The base class does nothing.
class LTCommunicationChannel {
public:
    // A reply (or none) and an error (or none).
    using ResponseHandler = std::function<void(const QVariant& response, const platform::OptionalError& error)>;
    // A message (or none) and an error (or none).
    using ListenBlock = std::function<void(const QVariant& message, const platform::OptionalError& error)>;
    using CompletionHandler = std::function<void(const platform::OptionalError& error)>;

    // The identifiers of channelWithIdentifier.
    static constexpr int SocketChannelIdentifier = 0;
    static constexpr int HTTPChannelIdentifier = 4;

    virtual ~LTCommunicationChannel() = default;

    virtual void sendData(const QVariant& data, ResponseHandler handler);
    virtual void listenWithBlock(ListenBlock block);
    virtual void startWithConfiguration(const QVariant& configuration, CompletionHandler handler);
    virtual void stopWithBlock(CompletionHandler block);
    virtual void updateConfiguration(const QVariant& configuration, CompletionHandler handler);

    // The process's one socket channel (0) or HTTP channel (4), created at the
    // first request; none for any other identifier.
    static std::shared_ptr<LTCommunicationChannel> channelWithIdentifier(int identifier);
};
