/*
 * Carries out the advisor's answer to a failed session: it restarts the session, or stops it and
 * removes it from its request. One form returns at once with a flag, the other reports through a
 * callback. Both take the session from a weak pointer under the lock and act on it with the lock
 * released, so a session that has gone away is simply not touched.
 */
#include "app/channels/operations/TSSessionRecoveryAttempter.h"

#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/foundation/LocalizedText.h"
#include "platform/Mutex.h"

namespace tessera {

namespace {

const QVariantMap& restartOptions() {
    // Built once, at the first call, and shared by both forms of recovery; initialising a
    // function-local static is thread-safe in C++.
    static const QVariantMap options{{ScreenSharingSession::RestartOptionKey, true}};
    return options;
}

} // namespace

TSSessionRecoveryAttempter::TSSessionRecoveryAttempter(const std::shared_ptr<ScreenSharingSession>& session)
    : session_(session) {}

QString TSSessionRecoveryAttempter::recoverySuggestion() {
    return localizedText(QStringLiteral("Do you want to reconnect?"));
}

QStringList TSSessionRecoveryAttempter::recoveryOptions() {
    // The order must match the Option enum, because the index of the chosen text comes back as
    // optionIndex: 0 reconnects, 1 stops and removes, 2 does nothing.
    return {localizedText(QStringLiteral("Yes")), localizedText(QStringLiteral("No")),
            localizedText(QStringLiteral("LOC_TSTryAgain"))};
}

bool TSSessionRecoveryAttempter::attemptRecoveryFromError(const platform::Error&, int optionIndex) {
    // The strong pointer keeps the session alive until the chosen call has returned.
    const auto target = session();
    switch (optionIndex) {
    case Reconnect:
        if (target)
            target->startWithOptions(restartOptions(), nullptr);
        return true;
    case StopAndRemove:
        if (target)
            target->stopAndRemoveFromParentRequestWithHandler(nullptr);
        return true;
    default:
        // TryAgain and any unknown index end here and leave the session as it is.
        return false;
    }
}

void TSSessionRecoveryAttempter::attemptRecoveryFromError(const platform::Error&, int optionIndex,
                                                          const DidRecover& didRecover) {
    struct Outcome {
        platform::Mutex mutex;
        bool recovered TESSERA_GUARDED_BY(mutex) = false;
        QVariant context TESSERA_GUARDED_BY(mutex);
    };
    // The stop may report after this method has returned, or from another thread. The shared
    // pointer keeps the outcome alive for that late call, and its mutex orders the accesses.
    const auto outcome = std::make_shared<Outcome>();
    const auto target = session();
    if (optionIndex == Reconnect) {
        if (target)
            target->startWithOptions(restartOptions(), nullptr);
        platform::MutexLock lock(outcome->mutex);
        // A reconnect counts as recovered without waiting for the start to succeed, since no
        // handler is passed to it.
        outcome->recovered = true;
    } else if (optionIndex == StopAndRemove && target) {
        target->stopAndRemoveFromParentRequestWithHandler([outcome](const QVariant&, const platform::OptionalError& error) {
            platform::MutexLock lock(outcome->mutex);
            outcome->recovered = !error;
            outcome->context = error ? QVariant::fromValue(*error) : QVariant();
        });
    }
    // Only what the stop has reported by now counts.
    bool recovered = false;
    // If the stop has not reported yet, recovered is still false and the context is empty. A stop
    // that fails at once gives false with its error, and one that succeeds at once gives true with
    // an empty context.
    QVariant context;
    {
        platform::MutexLock lock(outcome->mutex);
        recovered = outcome->recovered;
        context = outcome->context;
    }
    if (didRecover)
        didRecover(recovered, context);
}

std::shared_ptr<TSSessionRecoveryAttempter> TSSessionRecoveryAttempter::attempterOfError(const platform::Error& error) {
    // If the key is missing or holds another type, value<>() yields a default-constructed, that is
    // null, pointer.
    return error.userInfo().value(RecoveryAttempterErrorKey).value<std::shared_ptr<TSSessionRecoveryAttempter>>();
}

std::shared_ptr<ScreenSharingSession> TSSessionRecoveryAttempter::session() const {
    platform::MutexLock lock(mutex_);
    // lock() gives a null pointer once the session has been destroyed, so callers have to test the
    // result.
    return session_.lock();
}

void TSSessionRecoveryAttempter::setSession(const std::shared_ptr<ScreenSharingSession>& session) {
    platform::MutexLock lock(mutex_);
    session_ = session;
}

} // namespace tessera
