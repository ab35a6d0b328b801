#pragma once

// The object a service connection exports: the other side's messages arrive
// here, one after the other, on the connection's queue.

#include "platform/Error.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace platform::ipc {

class ServiceConnection;

// One message that arrived. Copies share the same reply.
class Invocation {
public:
    const QString& selector() const;
    const QVariantList& arguments() const;
    // True when the method has a reply block.
    bool hasReply() const;

    // Calls the sender's reply block with these values, from any thread, at most
    // once (later calls are ignored). When every copy is gone without a reply,
    // the sender's error handler gets ConnectionReplyInvalid, so that nobody
    // waits for a reply that cannot come.
    void reply(const QVariantList& values = {}) const;

    // The connection the message came on (gone once the connection is).
    std::shared_ptr<ServiceConnection> connection() const;

    struct State;
    explicit Invocation(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

class ExportedObject {
public:
    virtual ~ExportedObject() = default;
    virtual void invoke(const Invocation& invocation) = 0;
};

} // namespace platform::ipc
