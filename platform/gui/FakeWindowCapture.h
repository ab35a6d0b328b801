#pragma once

// A window capture for tests: the pictures the test set, by window number;
// other windows give a null image. Requests are recorded.

#include "platform/gui/WindowCapture.h"
#include "platform/Mutex.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace platform {

class FakeWindowCapture : public WindowCapture {
public:
    void setImage(quint32 windowNumber, QImage image) {
        platform::MutexLock lock(mutex_);
        images_.insert(windowNumber, std::move(image));
    }
    QList<quint32> requests() const {
        platform::MutexLock lock(mutex_);
        return requests_;
    }

    QImage captureWindow(quint32 windowNumber) override {
        platform::MutexLock lock(mutex_);
        requests_.append(windowNumber);
        return images_.value(windowNumber);
    }

private:
    mutable platform::Mutex mutex_;
    QHash<quint32, QImage> images_ TESSERA_GUARDED_BY(mutex_);
    QList<quint32> requests_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
