#pragma once

// The process-wide coordinator of training mode: whether a training session
// runs and the request that started it, the default training request, the
// advisor's training access, the training flow's two alerts and the
// training-queue request (api 1065). Safe from any thread; its alerts show
// on the main queue.

#include "app/channels/operations/OperationNeighbours.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera {

class TSTrainingScreenSharing : public TrainingCoordinator {
public:
    static std::shared_ptr<TSTrainingScreenSharing> sharedTrainingScreenSharing();

    bool isTrainingSessionRunning() override;
    bool isTrainingSession() override;
    bool isAdvisorHasTrainingAccess() override;
    void showTrainingAccessErrorAlert() override;
    void showOnGoingTrainingSessionErrorAlert() override;
    // A dictionary starts a training session and is kept; anything else
    // (an invalid value) changes nothing.
    void initiateTrainingScreenSharingWithInfo(const QVariantMap& request) override;
    void initiateTrainingScreenSharingWithValue(const QVariant& request);
    void stopTrainingSession() override;
    std::optional<QVariantMap> trainingSessionInfo();
    QVariantMap populateDefaultValuesForTraining(const QVariantMap& request) override;

    // The training queue's answer: the "training" dictionary, or the
    // connection-failed error (code 1); once, on the reply's queue.
    using ZEBHandler = std::function<void(const std::optional<QVariantMap>& training, const platform::OptionalError& error)>;
    void getAvailableZEB(ZEBHandler handler);
    static QVariantMap generateZEBNimbraApiPayload();
    static platform::Error trainingQueueError();

private:
    platform::Mutex mutex_;
    bool trainingSessionStatus_ TESSERA_GUARDED_BY(mutex_) = false;
    std::optional<QVariantMap> trainingSessionInfoDictionary_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
