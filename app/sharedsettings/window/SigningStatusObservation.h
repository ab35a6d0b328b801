#pragma once

// A screen of the shared-settings window following the advisor's sign-in
// status: each status stored as text reaches the screen on its queue, for as
// long as the observation lives.

#include "platform/Queue.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessera {

class AdvisorInfo;
class TSBaseShareModel;

class SigningStatusObservation {
public:
    SigningStatusObservation() = default;
    ~SigningStatusObservation();
    SigningStatusObservation(const SigningStatusObservation&) = delete;
    SigningStatusObservation& operator=(const SigningStatusObservation&) = delete;

    // Follows the request's advisor record (nothing without one), replacing
    // what was followed before.
    void observe(const std::shared_ptr<TSBaseShareModel>& request, platform::QueuePtr queue,
                 std::function<void(const QString& status)> handler);
    void stop();

private:
    std::shared_ptr<AdvisorInfo> advisor_;
    quint64 token_ = 0;
    // Cancelled when the observation ends: statuses queued before do nothing.
    platform::Cancellable observing_;
};

} // namespace tessera
