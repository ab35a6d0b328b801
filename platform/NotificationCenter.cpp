#include "platform/NotificationCenter.h"
#include "platform/Mutex.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Registration {
    ObserverToken token = 0;
    QString name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;
    QueuePtr queue;
    std::atomic<bool> active{true};

    bool matches(const Notification& notification) const {
        return (name.isEmpty() || notification.name == name) && (!sender || notification.sender == sender);
    }
};

} // namespace

struct NotificationCenter::Impl {
    platform::Mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations TESSERA_GUARDED_BY(mutex);
    ObserverToken nextToken TESSERA_GUARDED_BY(mutex) = 1;

    std::vector<std::shared_ptr<Registration>> takeAll() {
        platform::MutexLock lock(mutex);
        return std::exchange(registrations, {});
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}

NotificationCenter::~NotificationCenter() {
    for (auto& registration : impl_->takeAll())
        registration->active = false;  // queued deliveries still pending stop here
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // outlives every poster at exit
    return *center;
}

void NotificationCenter::resetDefaultCenter() {
    for (auto& registration : defaultCenter().impl_->takeAll())
        registration->active = false;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler,
                                              QueuePtr queue) {
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->sender = sender;
    registration->handler = std::move(handler);
    registration->queue = std::move(queue);
    platform::MutexLock lock(impl_->mutex);
    registration->token = impl_->nextToken++;
    impl_->registrations.push_back(registration);
    return registration->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::shared_ptr<Registration> removed;  // the handler dies outside the lock
    {
        platform::MutexLock lock(impl_->mutex);
        auto& list = impl_->registrations;
        auto it = std::find_if(list.begin(), list.end(), [token](const auto& r) { return r->token == token; });
        if (it == list.end())
            return;
        removed = *it;
        list.erase(it);
    }
    removed->active = false;
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        platform::MutexLock lock(impl_->mutex);
        for (const auto& registration : impl_->registrations)
            if (registration->matches(notification))
                matching.push_back(registration);
    }
    for (const auto& registration : matching) {
        if (!registration->active)
            continue;  // removed by an observer called before it
        if (!registration->queue) {
            registration->handler(notification);
            continue;
        }
        registration->queue->async([registration, notification] {
            if (registration->active)
                registration->handler(notification);
        });
    }
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo) {
    post(Notification{name, sender, QVariant(), userInfo});
}

} // namespace platform
