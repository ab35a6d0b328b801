#pragma once

// A window capture for tests: the pictures the test set, by window number;
// other windows give a null image. Requests are recorded.

#include "platform/gui/WindowCapture.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace platform {

class FakeWindowCapture : public WindowCapture {
public:
    void setImage(quint32 windowNumber, QImage image) {
        std::lock_guard lock(mutex_);
        images_.insert(windowNumber, std::move(image));
    }
    QList<quint32> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    QImage captureWindow(quint32 windowNumber) override {
        std::lock_guard lock(mutex_);
        requests_.append(windowNumber);
        return images_.value(windowNumber);
    }

private:
    mutable std::mutex mutex_;
    QHash<quint32, QImage> images_;
    QList<quint32> requests_;
};

} // namespace platform
