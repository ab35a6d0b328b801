#include "app/views/SessionRecoveryAttempter.h"

namespace tessera {

SessionRecoveryAttempter::SessionRecoveryAttempter(std::shared_ptr<SessionRecoveryTarget> sessionViewModel)
    : sessionViewModel_(std::move(sessionViewModel)) {}

bool SessionRecoveryAttempter::attemptRecoveryFromError(const platform::Error&, int optionIndex) {
    if (!sessionViewModel_)
        return false;
    if (optionIndex == recoveryIndexYes) {
        sessionViewModel_->start({{SessionRestartKey, true}}, nullptr);
        return true;
    }
    if (optionIndex == recoveryIndexNo) {
        sessionViewModel_->stopAndRemoveFromParentRequest(nullptr);
        return true;
    }
    return false;
}

void SessionRecoveryAttempter::attemptRecoveryFromError(const platform::Error& error, int optionIndex,
                                                        const DidRecover& didRecover) {
    const bool recovered = attemptRecoveryFromError(error, optionIndex);
    if (didRecover)
        didRecover(recovered);
}

} // namespace tessera
