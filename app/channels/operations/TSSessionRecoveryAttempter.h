#pragma once

// The recovery attempter of a failed session's error: it offers to reconnect
// ("Yes"), to stop the session and remove it from its request ("No"), or
// nothing ("LOC_TSTryAgain"), and carries out the option the advisor picked.
// It holds its session weakly.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <memory>

namespace tessera {

class ScreenSharingSession;

class TSSessionRecoveryAttempter {
public:
    enum Option { Reconnect = 0, StopAndRemove = 1, TryAgain = 2 };
    // The delegate's did-recover call: the flag, and the context (the error of
    // a failed stop, or none).
    using DidRecover = std::function<void(bool didRecover, const QVariant& context)>;

    explicit TSSessionRecoveryAttempter(const std::shared_ptr<ScreenSharingSession>& session);

    // Where an error's user information carries its recovery attempter, its
    // suggestion and its options.
    static inline const QString RecoveryAttempterErrorKey = QStringLiteral("NSRecoveryAttempter");
    static inline const QString RecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString RecoveryOptionsErrorKey = QStringLiteral("NSLocalizedRecoveryOptions");

    static QString recoverySuggestion();
    static QStringList recoveryOptions();
    // The attempter an error carries; none when it carries none.
    static std::shared_ptr<TSSessionRecoveryAttempter> attempterOfError(const platform::Error& error);

    // The application-modal form: YES when an option was carried out.
    bool attemptRecoveryFromError(const platform::Error& error, int optionIndex);
    // The sheet form: answers through didRecover.
    void attemptRecoveryFromError(const platform::Error& error, int optionIndex, const DidRecover& didRecover);

    std::shared_ptr<ScreenSharingSession> session() const;
    void setSession(const std::shared_ptr<ScreenSharingSession>& session);

private:
    mutable platform::Mutex mutex_;
    std::weak_ptr<ScreenSharingSession> session_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera

Q_DECLARE_METATYPE(std::shared_ptr<tessera::TSSessionRecoveryAttempter>)
