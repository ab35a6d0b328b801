#pragma once

// Observation in place of the platform's key-value observing: a value, or the
// keys of a shared dictionary, with observers that are called after the store,
// on the thread that stored, outside any lock (an observer may read or set the
// value again).

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include "platform/Mutex.h"

namespace platform {

// Identifies one registration; 0 is never handed out.
using ObserverToken = quint64;

// A thread-safe list of callbacks. notify() calls them outside the list's lock,
// in the order they were added; one removed during a notification (also by
// itself) is not called afterwards.
template <typename... Args>
class ObserverList {
public:
    using Callback = std::function<void(Args...)>;

    ObserverToken add(Callback callback) {
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        platform::MutexLock lock(mutex_);
        entry->token = nextToken_++;
        entries_.push_back(entry);
        return entry->token;
    }

    // True when the token was registered here.
    bool remove(ObserverToken token) {
        std::shared_ptr<Entry> removed;  // the callback dies outside the lock
        {
            platform::MutexLock lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if ((*it)->token == token) {
                    removed = *it;
                    entries_.erase(it);
                    break;
                }
            }
        }
        if (removed)
            removed->active = false;
        return removed != nullptr;
    }

    void removeAll() {
        std::vector<std::shared_ptr<Entry>> removed;
        {
            platform::MutexLock lock(mutex_);
            removed.swap(entries_);
        }
        for (auto& entry : removed)
            entry->active = false;
    }

    void notify(Args... args) const {
        std::vector<std::shared_ptr<Entry>> current;
        {
            platform::MutexLock lock(mutex_);
            current = entries_;
        }
        for (const auto& entry : current)
            if (entry->active)
                entry->callback(args...);
    }

private:
    struct Entry {
        ObserverToken token = 0;
        Callback callback;
        std::atomic<bool> active{true};
    };

    mutable platform::Mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_ TESSERA_GUARDED_BY(mutex_);
    ObserverToken nextToken_ TESSERA_GUARDED_BY(mutex_) = 1;
};

// A value whose observers get (old value, new value) after every store, also
// when the new value equals the old one, as the platform's setters announce.
// Two threads storing at once each notify with their own pair.
template <typename T>
class Observable {
public:
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        platform::MutexLock lock(mutex_);
        return value_;
    }

    void set(T value) {
        const T old = [&] {
            platform::MutexLock lock(mutex_);
            return std::exchange(value_, value);
        }();
        observers_.notify(old, value);
    }

    ObserverToken addObserver(Observer observer) { return observers_.add(std::move(observer)); }
    void removeObserver(ObserverToken token) { observers_.remove(token); }

private:
    mutable platform::Mutex mutex_;
    T value_ TESSERA_GUARDED_BY(mutex_){};
    ObserverList<const T&, const T&> observers_;
};

// A shared dictionary whose keys are observed one by one. An observer gets
// (key, old value, new value); a missing value is an invalid QVariant.
class ObservableDictionary {
public:
    using Observer = std::function<void(const QString& key, const QVariant& oldValue, const QVariant& newValue)>;

    ObservableDictionary() = default;
    explicit ObservableDictionary(QVariantMap initial);
    ObservableDictionary(const ObservableDictionary&) = delete;
    ObservableDictionary& operator=(const ObservableDictionary&) = delete;

    QVariantMap values() const;
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);
    // Replaces the whole dictionary: observers of every key of the old or the
    // new dictionary are told, as when the platform replaces an observed
    // dictionary property.
    void setValues(const QVariantMap& values);

    ObserverToken addObserver(const QString& key, Observer observer);
    void removeObserver(ObserverToken token);

private:
    mutable platform::Mutex mutex_;
    QVariantMap values_ TESSERA_GUARDED_BY(mutex_);
    ObserverList<const QString&, const QVariant&, const QVariant&> observers_;
};

} // namespace platform
