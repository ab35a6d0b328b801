#pragma once

#include "platform/Queue.h"

#include <QList>

#include <memory>

// An array whose every read and write runs on one serial queue, so writes from
// many threads are kept in the order they were submitted and a read sees every
// write submitted before it.
template <typename Element>
class tsdSynchronizedArray {
public:
    tsdSynchronizedArray()
        : state(std::make_shared<QList<Element>>()),
          accessQueue(platform::SerialQueue::create(QStringLiteral("com.corvana.sp.tsdiagnose.SynchronizedArrayAccess"))) {}

    void append(Element element) {
        accessQueue->async([state = state, element = std::move(element)] { state->append(element); });
    }

    qsizetype count() const {
        qsizetype result = 0;
        accessQueue->sync([&] { result = state->size(); });
        return result;
    }

    // `index` must be within 0 ..< count().
    Element at(qsizetype index) const {
        Element result;
        accessQueue->sync([&] { result = state->at(index); });
        return result;
    }

    // `index` must still be in range when the write runs.
    void set(qsizetype index, Element element) {
        accessQueue->async([state = state, index, element = std::move(element)] { (*state)[index] = element; });
    }

    QList<Element> allElements() const {
        QList<Element> result;
        accessQueue->sync([&] { result = *state; });
        return result;
    }

private:
    // Shared with queued writes, which may outlive a call.
    std::shared_ptr<QList<Element>> state;
    std::shared_ptr<platform::SerialQueue> accessQueue;
};
