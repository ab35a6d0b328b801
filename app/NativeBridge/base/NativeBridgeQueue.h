#pragma once

// The diagnostics requests that arrive before the bridge's configuration has
// loaded, oldest first. The queue does no locking of its own: its user (the
// bridge coordinator) serialises every use.

#include "app/NativeBridge/base/NBRequest.h"

#include <QList>

#include <memory>

namespace tessera {

class NativeBridgeQueue {
public:
    static NativeBridgeQueue& shared() {
        static NativeBridgeQueue queue;
        return queue;
    }

    const QList<NBRequestPtr>& elements() const { return elements_; }
    void setElements(QList<NBRequestPtr> elements) { elements_ = std::move(elements); }

    bool isEmpty() const { return elements_.isEmpty(); }
    qsizetype count() const { return elements_.size(); }
    void enqueue(NBRequestPtr request) { elements_.append(std::move(request)); }
    // The first request, taken out; null when the queue is empty.
    NBRequestPtr dequeue() { return elements_.isEmpty() ? nullptr : elements_.takeFirst(); }
    // The first request, left in place; null when the queue is empty.
    NBRequestPtr peek() const { return elements_.isEmpty() ? nullptr : elements_.first(); }
    void clear() { elements_.clear(); }

private:
    QList<NBRequestPtr> elements_;
};

} // namespace tessera
