#include "platform/Observable.h"
#include "platform/Mutex.h"

#include <QStringList>

namespace platform {

ObservableDictionary::ObservableDictionary(QVariantMap initial) : values_(std::move(initial)) {}

QVariantMap ObservableDictionary::values() const {
    platform::MutexLock lock(mutex_);
    return values_;
}

QVariant ObservableDictionary::value(const QString& key) const {
    platform::MutexLock lock(mutex_);
    return values_.value(key);
}

bool ObservableDictionary::contains(const QString& key) const {
    platform::MutexLock lock(mutex_);
    return values_.contains(key);
}

void ObservableDictionary::setValue(const QString& key, const QVariant& value) {
    QVariant old;
    {
        platform::MutexLock lock(mutex_);
        old = values_.value(key);
        values_.insert(key, value);
    }
    observers_.notify(key, old, value);
}

void ObservableDictionary::removeValue(const QString& key) {
    QVariant old;
    {
        platform::MutexLock lock(mutex_);
        old = values_.take(key);
    }
    observers_.notify(key, old, QVariant());
}

void ObservableDictionary::setValues(const QVariantMap& values) {
    QVariantMap old;
    {
        platform::MutexLock lock(mutex_);
        old = std::exchange(values_, values);
    }
    QStringList keys = old.keys() + values.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString& key : keys)
        observers_.notify(key, old.value(key), values.value(key));
}

ObserverToken ObservableDictionary::addObserver(const QString& key, Observer observer) {
    return observers_.add(
        [key, observer = std::move(observer)](const QString& changed, const QVariant& oldValue, const QVariant& newValue) {
            if (changed == key)
                observer(changed, oldValue, newValue);
        });
}

void ObservableDictionary::removeObserver(ObserverToken token) {
    observers_.remove(token);
}

} // namespace platform
