#pragma once

// The live-monitoring handler's state and the names its sources share
// (private to app/signin).

#include "app/foundation/TracewellReporterHelper.h"
#include "app/foundation/QuarkUtil.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include "platform/LogRedaction.h"

#include <QString>

namespace tessera {

class TSLiveMonitoringAutoRegistrationWindowController;
class TSLiveMonitoringRequest;
class TSLiveMonitoringSession;

struct TSLiveMonitoringHandler::Impl {
    // Read and written from the main thread and the reply threads.
    std::atomic<bool> inProgress{false};
    std::atomic<bool> stopSessionStatus{false};
    mutable platform::Mutex mutex;
    QString lmToken TESSERA_GUARDED_BY(mutex);
    // The request owns the monitored session: the session is the request's
    // while the request still holds it.
    std::shared_ptr<TSLiveMonitoringRequest> request TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::Timer> countDownTimer TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController> controller TESSERA_GUARDED_BY(mutex);
    platform::ObserverToken sessionValidObserver TESSERA_GUARDED_BY(mutex) = 0;
    platform::ObserverToken autoRegistrationObserver TESSERA_GUARDED_BY(mutex) = 0;
    platform::ObserverToken windowListObserver TESSERA_GUARDED_BY(mutex) = 0;
};

namespace livemonitoring_detail {

inline const QString OriginName = QStringLiteral("TSLiveMonitoringHandler");
inline const QString ErrorRecord = QStringLiteral("SupervisorLiveMonitoring_Error");
inline const QString FailedValue = QStringLiteral("Number of LM Session Failed");
inline const QString IdentityFailedValue = QStringLiteral("Number of LM Session Failed Failed");
constexpr qint64 FailureEvent = 3108;
inline const QString OkButton = QStringLiteral("LOC_TSSOKTitle");
inline const QString QuitButton = QStringLiteral("LOC_TSSQuitAppTitle");
inline const QString RetryButton = QStringLiteral("LOC_TSSRetryAppTitle");
inline const QString LmTokenKey = QStringLiteral("lmToken");
inline const QString AdvisorNameKey = QStringLiteral("LMAdvisorName");
inline const QString AdvisorZuidKey = QStringLiteral("LMAdvisorZUID");
inline const QString AdvisorAccountKey = QStringLiteral("LMAdvisorNimbraID");

inline void reportTelemetry(const QString& identifier, const QString& value) {
    TracewellReporterHelper::reportEventWithUniqueID(identifier, OriginName, value);
}

// A request or reply as its log line shows it: the log rules applied (its
// tokens hidden), and the monitored advisor's account masked as a customer's
// identifier is (the session takes it as its customer's).
inline QVariant redacted(const QVariant& value) {
    return platform::loggableValue(value, {AdvisorAccountKey});
}

// Alert error 1107 with the generic message, the close title, Retry and Quit.
inline platform::Error genericRetryQuitError() {
    return TSLiveMonitoringHandler::alertError(TSLiveMonitoringHandler::GenericCode,
                                               QStringLiteral("LOC_LMGenericErrorMessage"),
                                               QStringLiteral("LOC_CloseScreenSharingSessionsTitle"),
                                               {RetryButton, QuitButton});
}

} // namespace livemonitoring_detail

} // namespace tessera
