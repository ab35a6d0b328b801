#pragma once

// The state of a screen-sharing session and the helpers its parts share.

#include "platform/RectString.h"
#include "app/session/TSScreenSharingSession.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/TSEventManager.h"
#include "platform/DateStyle.h"
#include "platform/Observable.h"
#include "platform/Queue.h"
#include "platform/UserNotificationCenter.h"
#include "platform/WeakPtr.h"
#include "platform/ResidentMemory.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessera {

class TSKelvaneInterfaceBridge;
class TSSessionRecoveryAttempter;
class TSSessionView;

struct TSScreenSharingSession::Impl {
    // The session's view and bridge go back to the system once freed.
    const platform::ReleaseFreedMemoryWhenGone releaseFreedMemoryWhenGone;

    // All of it is the main queue's: the view's callbacks, the advisor's
    // calls and the masking engine come there, timers are taken from it, and
    // replies and late configuration values are posted to it (onMainQueue).
    // Checked builds stop at a use elsewhere.
    const platform::SequenceChecker mainQueue{platform::Queue::main()};

    // The masking state that the advisor window and its masking engine keep
    // on the session, the screen quality and the system report flag.
    bool isMaskOverride TESSERA_GUARDED_BY(mainQueue) = false;
    bool isManualMasked TESSERA_GUARDED_BY(mainQueue) = false;
    bool isKelvaneOCRDisabled TESSERA_GUARDED_BY(mainQueue) = false;
    bool isPiiExist TESSERA_GUARDED_BY(mainQueue) = false;
    QString piiType TESSERA_GUARDED_BY(mainQueue);
    QString kelvaneMaskMessage TESSERA_GUARDED_BY(mainQueue);
    qint32 screenQualityModeValue TESSERA_GUARDED_BY(mainQueue) = 0;
    bool isSystemReportNotOpen TESSERA_GUARDED_BY(mainQueue) = false;

    std::shared_ptr<TSSessionView> sessionView TESSERA_GUARDED_BY(mainQueue);
    std::shared_ptr<TSKelvaneInterfaceBridge> bridge TESSERA_GUARDED_BY(mainQueue);
    std::shared_ptr<TSSessionRecoveryAttempter> recoveryAttempter TESSERA_GUARDED_BY(mainQueue);

    // Observed by the message panel, which sends nothing while it is YES.
    platform::Observable<bool> oneWayChannelBlocked{false};
    std::optional<platform::Cancellable> throttleTimer TESSERA_GUARDED_BY(mainQueue);

    std::optional<QDateTime> startTime TESSERA_GUARDED_BY(mainQueue);
    std::optional<QDateTime> endTime TESSERA_GUARDED_BY(mainQueue);
    qint64 terminationStatusCode TESSERA_GUARDED_BY(mainQueue) = -1;
    QString terminationStatusMessage TESSERA_GUARDED_BY(mainQueue);
    bool sessionCreationStatusSent TESSERA_GUARDED_BY(mainQueue) = false;
    bool isUpdateQREventToTWS TESSERA_GUARDED_BY(mainQueue) = false;
    QVariant tsSessionID TESSERA_GUARDED_BY(mainQueue);
    QVariantList messgaeEvents TESSERA_GUARDED_BY(mainQueue);
    // The system-report notification posted for this session; withdrawn at
    // stop and release.
    std::optional<platform::NotificationRequest> notification TESSERA_GUARDED_BY(mainQueue);

    // The identity-messaging end: the one automatic retry, a decision waiting
    // for its token validation, and the last declined invitation's info.
    bool retryIXS TESSERA_GUARDED_BY(mainQueue) = false;
    bool ignoreRetryIXS TESSERA_GUARDED_BY(mainQueue) = false;
    std::optional<QVariantMap> ssErrorResponseDictionary TESSERA_GUARDED_BY(mainQueue);
    QVariant currentSessionID TESSERA_GUARDED_BY(mainQueue);

    // System-information requests of the advisor (profile report, defaults
    // read) and the device's details asked at every connection: options of
    // the last request, the waiting handlers and their time-outs.
    std::optional<QVariantMap> remoteSystemInfo TESSERA_GUARDED_BY(mainQueue);
    Handler remoteSystemInfoBlock TESSERA_GUARDED_BY(mainQueue);
    Handler remoteSystemDefaultBlock TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::Cancellable> remoteSystemInfoRequestTimer TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::Cancellable> remoteSystemDefaultRequestTimer TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::Cancellable> detailsRequestTimer TESSERA_GUARDED_BY(mainQueue);

    Handler startupBlock TESSERA_GUARDED_BY(mainQueue);
    Handler closeBlock TESSERA_GUARDED_BY(mainQueue);
    // The last left-button press on the view of all displays.
    std::optional<std::chrono::nanoseconds> lastMouseClickEventTime TESSERA_GUARDED_BY(mainQueue);

    // Armed timers; cancelling one drops its work.
    std::optional<platform::Cancellable> reconnectTimer TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::Cancellable> durationTimer TESSERA_GUARDED_BY(mainQueue);
    // The start time's text, with the locale it was read in and the date it
    // gave: the duration's tick reads the text again only when it changed.
    std::optional<std::pair<QString, QString>> startTextRead TESSERA_GUARDED_BY(mainQueue);
    std::optional<QDateTime> startRead TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::Cancellable> resumeDelay TESSERA_GUARDED_BY(mainQueue);
    // Counts connection attempts: a late answer for an earlier one is dropped.
    quint64 connectAttempt TESSERA_GUARDED_BY(mainQueue) = 0;
};

namespace session_support {

// Where the session's telemetry events originate.
inline const QString SessionClassName = QStringLiteral("TSScreenSharingSession");

// The main queue of the application (the view's and the windows' queue).
std::shared_ptr<platform::Queue> mainQueue();
// Runs work with the session on the main queue, which owns the session's
// state: at once when the caller is there, else posted with the session held
// weakly (work for a session gone by then is dropped). For what may come on
// a reply queue: a configuration value that arrived late, a reply.
void onMainQueue(const std::weak_ptr<TSScreenSharingSession>& weak, std::function<void(TSScreenSharingSession& session)> work);
QDateTime now();

// The signed-in advisor's information; empty before sign-in.
QVariantMap advisorInfo();
// The advisor's web-service id as the decimal text of its integer value.
QString advisorTesseraIdText();
bool advisorOCRAccess();

// A bridge that samples the view (the one the tests installed, if any).
std::shared_ptr<TSKelvaneInterfaceBridge> workingBridge(std::shared_ptr<TSSessionView> view);

// How long a system-information request waits for its answer: the server's
// "SYSTEM_INFO_REQUEST_TIMEOUT", or DefaultSystemInfoTimeout while it is not
// at hand or not positive.
inline constexpr std::chrono::seconds DefaultSystemInfoTimeout{60};
std::chrono::seconds systemInfoTimeout();

// The platform's rectangle text: "{{x, y}, {width, height}}".
using platform::stringFromRect;

// Sends an audit event (api 1003) for the session.
void logSessionEvent(qint64 eventId, qint64 sessionId, const QString& message,
                     TSEventManager::MessageInLog shown = TSEventManager::MessageInLog::Whole);

// Sends a request on the web-service channel (channel 0).
void sendToWebService(const QVariantMap& request, TSCommunicationChannel::ReplyHandler handler);

using platform::dateFromShortDateMediumTimeText;
using platform::shortDateMediumTimeText;

} // namespace session_support

} // namespace tessera
