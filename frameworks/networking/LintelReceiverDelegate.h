#pragma once

#include "platform/Error.h"

#include <QVariant>

// The owner of a server event transport: it receives every batch of server
// events and, optionally, the state of a WebSocket connection.
class LintelReceiverDelegate {
public:
    // Values of connectionStatus's status.
    static constexpr unsigned StatusOpened = 0;
    static constexpr unsigned StatusClosed = 1;
    static constexpr unsigned StatusFailed = 2;

    virtual ~LintelReceiverDelegate() = default;

    // The event object: the parsed reply of a poll, a parsed WebSocket message,
    // or none for a binary message.
    virtual void eventHandler(const QVariant& event) = 0;
    virtual void connectionStatus(unsigned /*status*/, const platform::OptionalError& /*error*/) {}
};
