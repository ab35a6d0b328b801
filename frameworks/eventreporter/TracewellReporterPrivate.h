#pragma once

// The reporter's state, shared by its sources.

#include "TracewellReporter.h"
#include "TracewellReporterConfig.h"
#include "TracewellReporterDelegate.h"
#include "TracewellReporterSession.h"

#include "platform/Mutex.h"
#include "platform/Observable.h"
#include "platform/Timer.h"

#include <mutex>
#include <vector>

namespace tracewell {

struct TracewellReporter::Impl {
    explicit Impl(Environment env) : env(std::move(env)) {}

    const Environment env;  // the reporter's clock and queues, from its constructor

    // Guards every field below; nothing outside is called while it is held
    // but the session record and the user defaults.
    mutable platform::Mutex mutex;
    QString tracewellID TESSERA_GUARDED_BY(mutex);
    quint64 appID TESSERA_GUARDED_BY(mutex) = 0;
    quint64 moduleID TESSERA_GUARDED_BY(mutex) = 0;
    std::shared_ptr<TracewellReporterConfig> config TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<TracewellReporterDelegate> delegate TESSERA_GUARDED_BY(mutex);
    QString location TESSERA_GUARDED_BY(mutex);
    bool hasLocation TESSERA_GUARDED_BY(mutex) = false;
    QString personZUID TESSERA_GUARDED_BY(mutex);
    QString sessionID TESSERA_GUARDED_BY(mutex);
    bool paused TESSERA_GUARDED_BY(mutex) = false;
    bool enabled TESSERA_GUARDED_BY(mutex) = false;
    bool autoDisabled TESSERA_GUARDED_BY(mutex) = false;
    std::shared_ptr<TracewellReporterSession> currentData TESSERA_GUARDED_BY(mutex);
    platform::TimerPtr uploadTimer TESSERA_GUARDED_BY(mutex);
    double timerRemainingTime TESSERA_GUARDED_BY(mutex) = 0;
    std::shared_ptr<TracewellEventService> eventService TESSERA_GUARDED_BY(mutex);
    std::vector<platform::ObserverToken> observations TESSERA_GUARDED_BY(mutex);
    // Whether this process stored unsent events that the buffer still holds.
    bool residueWritten TESSERA_GUARDED_BY(mutex) = false;
    QString crashedSessionsKey TESSERA_GUARDED_BY(mutex);
    QString residueEventsKey TESSERA_GUARDED_BY(mutex);
    QString unsentBatchesKey TESSERA_GUARDED_BY(mutex);
    // Batches posted and not yet accepted, as stored under unsentBatchesKey.
    std::vector<std::pair<quint64, QByteArray>> unsentBatches TESSERA_GUARDED_BY(mutex);
    quint64 nextBatch TESSERA_GUARDED_BY(mutex) = 1;

    bool appIDKind() const TESSERA_REQUIRES(mutex) { return tracewellID.isEmpty(); }
    // The delegate when it implements the method.
    std::shared_ptr<TracewellReporterDelegate> delegateFor(TracewellReporterDelegate::Method method) const {
        platform::MutexLock lock(mutex);
        auto current = delegate.lock();
        return current && current->implements(method) ? current : nullptr;
    }
    void formKeysLocked() TESSERA_REQUIRES(mutex) {
        if (!crashedSessionsKey.isEmpty())
            return;
        const QString suffix = config && config->tracewellEnvironment() == TracewellReporterConfig::Test
                                   ? QStringLiteral("_UAT")
                                   : QStringLiteral("_PROD");
        crashedSessionsKey = CrashedSessionKeyPrefix + suffix;
        residueEventsKey = ResidueEventsKeyPrefix + suffix;
        unsentBatchesKey = UnsentBatchesKeyPrefix + suffix;
    }
};

// Work queued for the reporter holds it weakly and does nothing once it is gone.
template <typename Work>
std::function<void()> TracewellReporter::weakly(Work work) {
    return [weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    };
}

// The retries-exhausted error of the service client.
bool isRetriesExhausted(const platform::OptionalError& error);

} // namespace tracewell
