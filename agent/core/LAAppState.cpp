#include "agent/core/LAAppState.h"

#include "libs/agentlogger/AgentLogLine.h"
#include "platform/Mutex.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

#include <map>
#include <mutex>

namespace agent {

struct LAAppState::Impl {
    mutable platform::Mutex mutex;
    QVariantMap entries TESSERA_GUARDED_BY(mutex);
    bool quilletMode TESSERA_GUARDED_BY(mutex) = false;
    // Observers by entry key; the flag's under an empty key.
    platform::Mutex observersMutex;
    std::map<platform::ObserverToken, std::pair<QString, Observer>> observers TESSERA_GUARDED_BY(observersMutex);
    platform::ObserverToken nextToken TESSERA_GUARDED_BY(observersMutex) = 1;

    std::vector<Observer> observersOf(const QString& key) {
        platform::MutexLock lock(observersMutex);
        std::vector<Observer> found;
        for (const auto& [token, entry] : observers)
            if (entry.first == key)
                found.push_back(entry.second);
        return found;
    }
};

namespace {

platform::SharedInstance<LAAppState>& appStateInstance() {
    static platform::SharedInstance<LAAppState> instance([]() -> std::shared_ptr<LAAppState> {
        auto state = std::make_shared<LAAppState>();
        // Every agent log line shows the state's environment and TSID.
        std::weak_ptr<LAAppState> weak = state;
        setAgentStateProvider([weak] {
            const auto strong = weak.lock();
            return strong ? strong->appState() : QVariantMap();
        });
        return state;
    });
    return instance;
}

platform::SharedInstance<TesseraRequestSession>& requestSessionInstance() {
    static platform::SharedInstance<TesseraRequestSession> instance(
        []() -> std::shared_ptr<TesseraRequestSession> { return std::make_shared<TesseraRequestSession>(); });
    return instance;
}

const QString QuilletModeObserverKey;

} // namespace

LAAppState::LAAppState() : d(std::make_unique<Impl>()) {}
LAAppState::~LAAppState() = default;

std::shared_ptr<LAAppState> LAAppState::getInstance() {
    return appStateInstance().get();
}

void LAAppState::resetForTesting() {
    appStateInstance().set(nullptr);
    setAgentStateProvider(nullptr);
}

QVariantMap LAAppState::appState() const {
    platform::MutexLock lock(d->mutex);
    return d->entries;
}

QVariant LAAppState::value(const QString& key) const {
    platform::MutexLock lock(d->mutex);
    return d->entries.value(key);
}

void LAAppState::setValue(const QString& key, const QVariant& value) {
    QVariant old;
    {
        platform::MutexLock lock(d->mutex);
        old = d->entries.value(key);
        if (value.isValid())
            d->entries.insert(key, platform::deepCopy(value));
        else
            d->entries.remove(key);
    }
    for (const auto& observer : d->observersOf(key))
        observer(old, value);
}

void LAAppState::cleanAppState() {
    QVariantMap old;
    {
        platform::MutexLock lock(d->mutex);
        old.swap(d->entries);
    }
    std::vector<std::pair<QString, Observer>> all;
    {
        platform::MutexLock lock(d->observersMutex);
        for (const auto& [token, entry] : d->observers)
            if (entry.first != QuilletModeObserverKey)
                all.push_back(entry);
    }
    for (const auto& [key, observer] : all)
        observer(old.value(key), QVariant());
}

bool LAAppState::quilletMode() const {
    platform::MutexLock lock(d->mutex);
    return d->quilletMode;
}

void LAAppState::setQuilletMode(bool mode) {
    bool old;
    {
        platform::MutexLock lock(d->mutex);
        old = std::exchange(d->quilletMode, mode);
    }
    for (const auto& observer : d->observersOf(QuilletModeObserverKey))
        observer(old, mode);
}

platform::ObserverToken LAAppState::addObserver(const QString& key, Observer observer) {
    platform::MutexLock lock(d->observersMutex);
    const auto token = d->nextToken++;
    d->observers.emplace(token, std::make_pair(key, std::move(observer)));
    return token;
}

platform::ObserverToken LAAppState::addQuilletModeObserver(FlagObserver observer) {
    return addObserver(QuilletModeObserverKey, [observer = std::move(observer)](const QVariant& old, const QVariant& now) {
        observer(old.toBool(), now.toBool());
    });
}

void LAAppState::removeObserver(platform::ObserverToken token) {
    platform::MutexLock lock(d->observersMutex);
    d->observers.erase(token);
}

std::shared_ptr<TesseraRequestSession> TesseraRequestSession::getInstance() {
    return requestSessionInstance().get();
}

void TesseraRequestSession::resetForTesting() {
    requestSessionInstance().set(nullptr);
}

QVariantList TesseraRequestSession::tesseraRequests() const {
    platform::MutexLock lock(mutex_);
    return requests_;
}

void TesseraRequestSession::setTesseraRequests(const QVariantList& requests) {
    const QVariant copy = platform::deepCopy(QVariant(requests));
    platform::MutexLock lock(mutex_);
    requests_ = copy.toList();
}

namespace {

QString lsidOfRequest(const QVariant& request) {
    const QVariantList sessions = request.toMap().value(QStringLiteral("sessions")).toList();
    return sessions.isEmpty() ? QString() : platform::stringValue(sessions.first().toMap().value(QStringLiteral("lsid")));
}

} // namespace

void TesseraRequestSession::sessionReported(const QVariantMap& session) {
    const QString lsid = platform::stringValue(session.value(QStringLiteral("lsid")));
    if (lsid.isEmpty())
        return;
    platform::MutexLock lock(mutex_);
    for (const QVariant& request : requests_)
        if (lsidOfRequest(request) == lsid)
            return;  // known already: its first report's start stays
    requests_.append(QVariantMap{{QStringLiteral("sessions"), QVariantList{session}}});
}

void TesseraRequestSession::sessionEnded(const QString& lsid) {
    platform::MutexLock lock(mutex_);
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [&](const QVariant& request) { return lsidOfRequest(request) == lsid; }),
                    requests_.end());
}

QVariantList TesseraRequestSession::takeTesseraRequests() {
    platform::MutexLock lock(mutex_);
    return std::exchange(requests_, {});
}

} // namespace agent
