#pragma once

// What the agent knows of the connected host, the application's launch values
// and the advisor's authentication, for the whole process, and the list of the
// application's open requests.
//
// Entries are read and stored from the main queue, the link's thread and the
// validation service's queue; every access takes the state's lock. Observers
// of an entry are called after the store, on the storing thread, outside the
// lock, also when the same value is stored again, and when cleanAppState()
// empties the dictionary (then with nothing as the new value).

#include "platform/Mutex.h"
#include "platform/Observable.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace agent {

class LAAppState {
public:
    // Entry keys.
    static inline const QString EnvironmentKey = QStringLiteral("Environment");
    static inline const QString TsidKey = QStringLiteral("TSID");
    static inline const QString TxnGuidKey = QStringLiteral("TXN_GUID");
    static inline const QString HostApplicationKey = QStringLiteral("HOST_APPLICATION");
    static inline const QString LaunchTokenKey = QStringLiteral("LaunchToken");
    static inline const QString StandaloneKey = QStringLiteral("Standalone");
    static inline const QString AuthenticationKey = QStringLiteral("Authentication");
    static inline const QString AuthResponseKey = QStringLiteral("AuthResponse");

    using Observer = std::function<void(const QVariant& oldValue, const QVariant& newValue)>;
    using FlagObserver = std::function<void(bool oldValue, bool newValue)>;

    static std::shared_ptr<LAAppState> getInstance();
    static void resetForTesting();

    QVariantMap appState() const;
    QVariant value(const QString& key) const;
    // Stores a value; an invalid QVariant removes the entry.
    void setValue(const QString& key, const QVariant& value);
    void cleanAppState();

    bool quilletMode() const;
    void setQuilletMode(bool mode);

    platform::ObserverToken addObserver(const QString& key, Observer observer);
    platform::ObserverToken addQuilletModeObserver(FlagObserver observer);
    void removeObserver(platform::ObserverToken token);

    LAAppState();
    ~LAAppState();
    LAAppState(const LAAppState&) = delete;
    LAAppState& operator=(const LAAppState&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The application's open requests as it last handed them over.
class TesseraRequestSession {
public:
    static std::shared_ptr<TesseraRequestSession> getInstance();
    static void resetForTesting();

    QVariantList tesseraRequests() const;
    void setTesseraRequests(const QVariantList& requests);
    // The sessions that the application told the host of: a session whose
    // status went to the host is kept (as a request of its own) until its end
    // goes, so that the host hears of its end when the application is lost.
    void sessionReported(const QVariantMap& session);
    void sessionEnded(const QString& lsid);
    // The requests, which are then gone.
    QVariantList takeTesseraRequests();

private:
    mutable platform::Mutex mutex_;
    QVariantList requests_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace agent
