#pragma once

// The recovery attempter of a shared-settings session's error: "Yes" starts
// the same session again, "No" stops it and takes it out of its request, the
// try-again option does nothing. The modal and the sheet form act alike.
// Its target is set once, when it is made; it is called on the main queue,
// where the alerts answer.

#include "platform/Error.h"

#include <QMetaType>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessera {

// What the attempter asks of the session's progress view model.
class SessionRecoveryTarget {
public:
    virtual ~SessionRecoveryTarget() = default;
    virtual void start(const QVariantMap& options, std::function<void()> completion) = 0;
    virtual void stopAndRemoveFromParentRequest(std::function<void()> handler) = 0;
};

class SessionRecoveryAttempter {
public:
    using DidRecover = std::function<void(bool didRecover)>;

    // The options of a restart of the same session.
    static inline const QString SessionRestartKey = QStringLiteral("TSSessionRestart");

    // The view model is kept by the attempter, as the view model keeps the
    // attempter: both live as long as the error that carries them.
    explicit SessionRecoveryAttempter(std::shared_ptr<SessionRecoveryTarget> sessionViewModel);

    const int recoveryIndexYes = 0;
    const int recoveryIndexNo = 1;

    bool attemptRecoveryFromError(const platform::Error& error, int optionIndex);
    void attemptRecoveryFromError(const platform::Error& error, int optionIndex, const DidRecover& didRecover);

    std::shared_ptr<SessionRecoveryTarget> sessionViewModel() const { return sessionViewModel_; }

private:
    std::shared_ptr<SessionRecoveryTarget> sessionViewModel_;
};

} // namespace tessera

Q_DECLARE_METATYPE(std::shared_ptr<tessera::SessionRecoveryAttempter>)
