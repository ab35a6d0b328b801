/*
 * Starting an observation first ends the previous one, then registers an observer on the request's
 * advisor record that passes each status holding text to the handler through the caller's queue.
 * Stopping unregisters it and cancels the flag that queued statuses test just before the handler
 * runs.
 */
#include "app/sharedsettings/window/SigningStatusObservation.h"

#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/shareflows/TSBaseShareModel.h"

namespace tessera {

SigningStatusObservation::~SigningStatusObservation() {
    stop();
}

void SigningStatusObservation::observe(const std::shared_ptr<TSBaseShareModel>& request, platform::QueuePtr queue,
                                       std::function<void(const QString& status)> handler) {
    stop();
    advisor_ = request ? request->advisorInfo() : nullptr;
    if (!advisor_)
        return;
    // The flag shares its state with the copy the lambdas hold, so a new observation needs its
    // own; the old one must stay cancelled.
    observing_ = platform::Cancellable();
    token_ = advisor_->addSigningStatusObserver(
        [queue, handler = std::move(handler), observing = observing_](const AdvisorInfo::SigningStatus&,
                                                                      const AdvisorInfo::SigningStatus& status) {
            if (!status)
                return;
            queue->async([handler, observing, status] {
                if (!observing.isCancelled())
                    handler(*status);
            });
        });
}

void SigningStatusObservation::stop() {
    if (advisor_ && token_)
        advisor_->removeSigningStatusObserver(token_);
    advisor_.reset();
    token_ = 0;
    observing_.cancel();
}

} // namespace tessera
