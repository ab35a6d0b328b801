#pragma once

#include <QVariant>

// What the long-poll transport asks of the controller that started it.
class TransportControllerDelegate {
public:
    virtual ~TransportControllerDelegate() = default;

    // A parsed reply that carries events.
    virtual void recvdData(const QVariant& data) = 0;
    // True once the owner has ended the loop.
    virtual bool isStopped() const = 0;
};
