#pragma once

// A distributed notification centre for tests: what this process posts is
// recorded and reaches this process's observers, as it would over the bus;
// receive() hands them a notification as if another process had posted it.

#include "platform/PropertyList.h"
#include "platform/session/DistributedNotificationCenter.h"
#include "platform/Mutex.h"

#include <QList>

#include <mutex>

namespace platform {

class FakeDistributedNotificationCenter : public DistributedNotificationCenter {
public:
    struct Posted {
        QString name;
        QString object;
        QVariantMap userInfo;
    };

    Expected<void> postNotificationName(const QString& name, const QString& object = {},
                                        const QVariantMap& userInfo = {}) override {
        if (!userInfo.isEmpty()) {
            if (auto written = writePropertyList(userInfo, PlistFormat::Binary); !written)
                return written.error();
        }
        {
            platform::MutexLock lock(mutex_);
            posted_.append({name, object, userInfo});
        }
        deliver(name, object, userInfo);
        return {};
    }

    void receive(const QString& name, const QString& object = {}, const QVariantMap& userInfo = {}) {
        deliver(name, object, userInfo);
    }

    QList<Posted> posted() const {
        platform::MutexLock lock(mutex_);
        return posted_;
    }

private:
    mutable platform::Mutex mutex_;
    QList<Posted> posted_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
