#pragma once

#include "platform/Observable.h"  // ObserverToken
#include "platform/Queue.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

struct Notification {
    QString name;
    // The posting object, compared by identity when observers filter by sender.
    const void* sender = nullptr;
    // A value travelling as the notification's object, where the poster sends
    // data (a dictionary, say) rather than itself.
    QVariant object;
    QVariantMap userInfo;

    template <typename T>
    T* senderAs() const {
        return static_cast<T*>(const_cast<void*>(sender));
    }
};

// Notifications by name within the process. post() delivers synchronously, on
// the posting thread, to every matching observer in the order they were added,
// outside the centre's lock (an observer may post, add or remove observers).
// An observer registered with a queue gets the notification asynchronously on
// that queue instead. After removeObserver() returns, no new delivery to that
// observer starts.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's default centre.
    static NotificationCenter& defaultCenter();
    // Drops every observer of the default centre (for tests).
    static void resetDefaultCenter();

    // An empty name matches every name; a null sender matches every sender.
    ObserverToken addObserver(const QString& name, const void* sender, Handler handler, QueuePtr queue = nullptr);
    void removeObserver(ObserverToken token);

    void post(const Notification& notification);
    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
