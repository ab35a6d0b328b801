// The shared-settings engine's events: the device's messages, the ends of
// the identity-messaging session with the automated retry, the connection's
// failures, the customer's settings and the device updates, the pushed
// events, the host's messages, the token check, the re-initiation and the
// stop.

#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/sharedsettings/engine/SharedSettingsEngineRules.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/TSUserSession.h"
#include "app/views/SessionRecoveryAttempter.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <QLocale>

namespace tessera {

namespace ss = sharedsettings;

namespace {

// Absent and non-text values look the same to the caller: both give nullopt, while an empty text
// is returned as a present, empty value. The event handlers rely on this, since comparing nullopt
// with a status text is false, so a message without a text status matches no branch.
std::optional<QString> eventText(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return platform::isString(value) ? std::optional(value.toString()) : std::nullopt;
}

// Gives nullopt at each missing step: no session, a session that was not initiated yet, or
// initiation details without session details. Callers can therefore pass the result of
// getActiveSession() straight in without testing it first.
std::optional<SessionDetails> sessionDetails(const std::shared_ptr<TSBaseShareSessionModel>& session) {
    if (!session)
        return std::nullopt;
    const std::optional<SessionInfo> info = session->sessionInitiationDetails();
    return info ? info->sessionDetails : std::nullopt;
}

// The version comes from the main bundle's information dictionary. When the entry is missing or
// not text, the host messages are built with no version rather than with an empty one.
std::optional<QString> apiVersion() {
    const QVariant version = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("ApiVersion"));
    return platform::isString(version) ? std::optional(version.toString()) : std::nullopt;
}

// The moment kept when the customer's result arrives (whole seconds).
const QString ResultMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// markResultReceived writes the moment under this key and the session-ended update parses it back
// with the same format. Changing the format on one side only would make the parsed date invalid,
// and the reported duration would then stay 0.
const QString ResultMomentKey = QStringLiteral("TSRequestSessionMoment");

// Restarts and stops the session for its error's recovery options; holds the
// engine weakly, so the engine and its attempter keep no cycle.
class RecoveryTarget : public SessionRecoveryTarget {
public:
    // The engine owns the attempter through recoveryAttempter_, and the attempter is built around
    // this target, so a strong pointer here would keep the engine alive for ever.
    explicit RecoveryTarget(std::weak_ptr<SharedSettingsProgressViewModel> engine) : engine_(std::move(engine)) {}
    // Adapts the engine's completion, which carries an optional error, to one without arguments,
    // so the error is dropped here. When the engine is already gone nothing is started and the
    // completion is not called.
    void start(const QVariantMap& options, std::function<void()> completion) override {
        if (const auto engine = engine_.lock())
            engine->start(options, [completion](const platform::OptionalError&) {
                if (completion)
                    completion();
            });
    }
    // Same adaptation as in start: the stop's error does not reach the handler, and a destroyed
    // engine means no call at all.
    void stopAndRemoveFromParentRequest(std::function<void()> handler) override {
        if (const auto engine = engine_.lock())
            engine->stopAndRemoveFromParentRequest([handler](const platform::OptionalError&) {
                if (handler)
                    handler();
            });
    }

private:
    std::weak_ptr<SharedSettingsProgressViewModel> engine_;
};

// Builds the payload from the model at once and sends it through the shared event manager. The
// callback captures only the event id, so a pending log request does not keep the model alive; a
// failure is logged and changes nothing else.
void logSessionEvent(const std::shared_ptr<TSBaseViewModel>& model, int eventId, const QString& message) {
    SharedSettingsEventManager::shared()->logSessionEvent(
        model->getEventPayload(eventId, message, EventType::session), [eventId](const QVariant&, const platform::OptionalError& error) {
            if (error)
                TS_LOG_INFO_IN("logSessionEvent", "Error in %d Log Event=%@", eventId, platform::description(*error));
        });
}

} // namespace

// --- the device's messages ----------------------------------------------------------------

void SharedSettingsProgressViewModel::ixsServiceMessageReceived(const QVariantMap& message,
                                                                const platform::screensharing::IXSMessageContext& context) {
    const char* const function = "ixsServiceMessageReceived(_:context:)";
    TS_LOG_INFO_IN(function, "%s", function);
    // The session is looked up here and travels with the message, so the queued work handles the
    // session that was active when the message arrived, even if another one has become active by
    // then.
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    if (context.fromID.isEmpty()) {
        TS_LOG_INFO_IN(function, "%sfromID not found in context.", function);
        return;
    }
    const std::optional<QString> device = ss::deviceIDFromSender(context.fromID);
    if (!device) {
        TS_LOG_INFO_IN(function, "%scannot retrieve DeviceID from fromID.", function);
        return;
    }
    // The device's message by its status and keys: settings values stay out of the log.
    TS_LOG_INFO_IN(function, "IXSServiceMessageReceived: status=%@ device=%@ keys=%@",
                   platform::stringValue(message.value(QStringLiteral("status"))), *device,
                   QStringList(message.keys()).join(QStringLiteral(",")));
    {
        // The message is kept before the dispatch is queued, because createDeviceState counts over
        // the kept events at the end of the dispatch: queued first, the newest message could be
        // missing from its own count. While messageEvents_ holds no list the message is not kept,
        // but it is still dispatched.
        platform::MutexLock lock(mutex_);
        if (messageEvents_)
            messageEvents_->append(QVariantMap{{QStringLiteral("DeviceID"), *device}, {QStringLiteral("DeviceState"), message}});
    }
    // The engine is captured weakly and the session strongly: a queued message does not prolong
    // the engine's life, and the session is still there for the dispatch if the engine is.
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    mainQueue()->async([weak, message, session] {
        if (const auto engine = weak.lock())
            engine->dispatchMessage(message, session);
    });
}

// Runs on the main queue, which is what allows declinedSession_ to be used without the mutex. Each
// status has its own branch, and a message with an unknown or missing status only refreshes the
// device counts.
void SharedSettingsProgressViewModel::dispatchMessage(const QVariantMap& message, const std::shared_ptr<TSBaseShareSessionModel>& session) {
    const char* const function = "ixsServiceMessageReceived(_:context:)";
    const std::optional<QString> status = eventText(message, "status");
    if (status == QStringLiteral("UserDeclined")) {
        TS_LOG_INFO_IN(function, "%skTSUserDeclinedDomain", function);
        // The session ended at the first decline: its end is reported once.
        if (session && declinedSession_.lock() == session) {
            TS_LOG_INFO_IN(function, "%sthe session's decline was handled already", function);
            createDeviceState();
            return;
        }
        // The mark is set before the end is reported, so a second decline of the same session
        // stops at the check above. That check also tests the session for null, because an expired
        // or never set weak pointer locks to null and would otherwise equal a missing session.
        declinedSession_ = session;
        stopReconnectingTimer();
        stopSessionRequestTimer();
        // A decline arrives as an ordinary message, so it is turned into an end with its own
        // reason and takes the same path as an end reported by the framework: device update, retry
        // decision, then the error.
        ixsSessionDidEnd({{QStringLiteral("REASON"), QStringLiteral("RemoteDeclined")}, {QStringLiteral("sessionEndedReason"), 2}});
    } else if (status == QStringLiteral("Settings")) {
        TS_LOG_INFO_IN(function, "%skSS_SMInvite_ShareSettingsInfo", function);
        // The settings are stored and reported before the startup block runs, so the code that
        // started the session finds them in the progress model. The block is copied and not taken:
        // it stays in place, and a later end of the session can still be reported through it.
        updateCustomerSettings(message);
        if (const Completion started = startupBlockCopy())
            started(std::nullopt);
    } else if (status == QStringLiteral("StartScreenSend")) {
        // Unlike the settings branch, this one does not stop the timers, send a device update or
        // call the startup block. It records the message as the user settings, marks the result
        // received and tells the host.
        const auto progress = session->progressViewDetailsModel();
        progress->setUserSettings(message);
        progress->setCustomerSessionStatus(QStringLiteral("StartScreenSend"));
        markResultReceived(session);
        if (!mode_->isStandalone())
            updateSessionStateToQuillet();
    }
    createDeviceState();
}

// --- the customer's settings and the device update ---------------------------------------------

void SharedSettingsProgressViewModel::markResultReceived(const std::shared_ptr<TSBaseShareSessionModel>& session) {
    // Both texts below come from this one reading of the clock, so the displayed time and the
    // moment used for the duration cannot differ. Each result overwrites the earlier one: with
    // settings at 10:00:00 and a screen send at 10:00:40, a close at 10:02:40 reports 120 seconds,
    // not 160.
    const QDateTime now = QDateTime::currentDateTime();
    session->setCustomerSessionInfoValue(QStringLiteral("TSRequestSessionDuration"),
                                         QLocale().toString(now, QLocale::ShortFormat));
    // The duration is measured from a kept moment, not read back from text.
    session->setCustomerSessionInfoValue(ResultMomentKey, now.toString(ResultMomentFormat));
    session->setCustomerSessionInfoValue(QStringLiteral("IsResultReceived"), true);
}

void SharedSettingsProgressViewModel::updateCustomerSettings(const QVariantMap& settings) {
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN("updateCustomerSettings(_:)", "updateCustomerSettings(_:)Active session not found.");
        return;
    }
    // The customer has answered, so neither the invitation timeout nor the reconnect timer may
    // fire any more. They are stopped before the result is reported.
    stopReconnectingTimer();
    stopSessionRequestTimer();
    const auto progress = session->progressViewDetailsModel();
    progress->setUserSettings(settings);
    progress->setCustomerSessionStatus(QStringLiteral("Settings"));
    markResultReceived(session);
    // A repeated settings message does not tell the host twice, because
    // updateSessionStateToQuillet returns once its mark is on the session. The device update below
    // has no such mark and goes out for each settings message.
    if (!mode_->isStandalone())
        updateSessionStateToQuillet();
    TS_LOG_INFO_IN("processDeviceInfo(_:)", "processDeviceInfo(_:)");
    TS_LOG_INFO_IN("notifySystemInfo(_:)", "notifySystemInfo(_:)");
    QStringList missing;
    // The lines collected in missing go to the log, and the update is sent with whatever
    // deviceInfoOf could give: a missing item does not hold it back.
    const QVariantMap deviceInfo = ss::deviceInfoOf(settings, &missing);
    for (const QString& line : missing)
        TS_LOG_INFO_IN("notifySystemInfo(_:)", "%@", line);
    callUpdateDevice(static_cast<int>(ss::CustomerStatusUpdate::Accepted), QStringLiteral("Customer Session Accepted"), deviceInfo, settings);
}

// Tells the web service about the customer's status and then hands the device information to the
// screen. It is used for accepted settings and for ends of the session alike. Without an active
// session, or without the channel, it returns early and the screen hears nothing.
void SharedSettingsProgressViewModel::callUpdateDevice(int status, const QString& message, const QVariantMap& deviceInfo,
                                                       const QVariantMap& systemInfo) {
    const char* const function = "callUpdateDevice(message:statusCode:userName:machineName:serialNumber:machineModelId:osVersion:systemInfo:)";
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    // The copy is shared with the reply callback, which outlives this call. The product name
    // starts as "Unavailable", so a failed request or a reply that is not a dictionary still gives
    // the screen a value under that key.
    auto holder = std::make_shared<QVariantMap>(systemInfo);
    holder->insert(QStringLiteral("ProductName"), QStringLiteral("Unavailable"));
    ss::DeviceUpdate update;
    // A status number that maps to no known update is sent as Failed, so a wrong number cannot be
    // taken for an acceptance.
    update.status = ss::customerStatusUpdate(status).value_or(ss::CustomerStatusUpdate::Failed);
    update.message = message;
    update.customerSessionInfo = session->customerSessionInfo();
    update.userSettings = session->progressViewDetailsModel()->userSettings();
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<SessionDetails> details = sessionDetails(session);
    // The advisor's fields and the device information are filled in together or not at all.
    // Without an advisor record or session details the update is still sent, carrying the status,
    // the message and the customer's data.
    if (advisor && details) {
        const AdvisorInfoFields fields = advisor->fields();
        update.advisor = ss::DeviceUpdate::Advisor{fields.sstID, fields.sstAdvisorZuid, details->sstSessionId, fields.advisorSiteName,
                                                   fields.businessUnit};
        update.deviceInfo = deviceInfo;
    }
    const QVariantMap payload = ss::deviceUpdateRequest(update);
    TS_LOG_INFO_IN(function, "Shared Settings Update Device API Request=status %@ keys %@",
                   payload.value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("sessionStatus")).toString(),
                   QStringList(payload.value(QStringLiteral("inputParams")).toMap().keys()).join(QStringLiteral(",")));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    // The pointer is copied under the mutex and kept weak, so a reply that comes after the screen
    // was closed finds nothing to call and does not keep the screen alive.
    const std::weak_ptr<SharedSettingsProgressController> screen = [this] {
        platform::MutexLock lock(mutex_);
        return controller_;
    }();
    channel->sendData(payload, [holder, screen](const QVariant& reply, const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN("callUpdateDevice", "Shared Settings Update Device API failure=%@", platform::description(*error));
        else if (platform::isDictionary(reply))
            holder->insert(QStringLiteral("ProductName"), QuarkUtil::getProductNameFromResponse(reply));
        // Reached on failure as well as on success, so the screen gets its device information once
        // per reply. The call is made on whichever thread delivers the reply, not on the main
        // queue.
        if (const auto shown = screen.lock())
            shown->customerDeviceInfo(*holder);
    });
}

// Recounts from the whole list of kept events instead of adjusting a running total, so calling it
// again without a new event gives the same counts. The observers are notified only after the new
// counts are in the progress model.
void SharedSettingsProgressViewModel::createDeviceState() {
    TS_LOG_INFO_IN("createDeviceState()", "createDeviceState()");
    const std::optional<QVariantList> events = messageEvents();
    if (!events) {
        TS_LOG_INFO_IN("createDeviceState()", "createDeviceState() Shared Settings messgaeEvents not initiated");
        return;
    }
    // Incomplete counts are logged but still stored and announced, so the screens show what could
    // be counted.
    const ss::DeviceStateCounts counts = ss::deviceStateCounts(*events);
    if (!counts.complete)
        TS_LOG_INFO_IN("createDeviceState()", "createDeviceState() Shared Settings device_State not available");
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN("createDeviceState()", "createDeviceState()Active session not found.");
        return;
    }
    session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("deviceState"), counts.counts);
    platform::NotificationCenter::defaultCenter().post(SharedSettingsConstants::sharedSettingsNotificationDeviceState);
}

// The two numbers are independent: one that is missing or not an integer leaves the stored value
// as it was. An integer deviceCount of 3 replaces the old text with "3", while the validated count
// is worked out from the stored value and the new one together.
void SharedSettingsProgressViewModel::updateDeviceCounts(const QVariantMap& event, const std::shared_ptr<TSBaseShareSessionModel>& session) {
    const auto progress = session->progressViewDetailsModel();
    const QVariant devices = event.value(QStringLiteral("deviceCount"));
    if (platform::isInteger(devices)) {
        TS_LOG_INFO_IN("updateDeviceCounts", "Device Count as Int=%lld", platform::integerValue(devices));
        progress->setDeviceCount(QString::number(platform::integerValue(devices)));
    } else {
        TS_LOG_INFO_IN("updateDeviceCounts", "Device Count not coming");
    }
    const QVariant validated = event.value(QStringLiteral("count"));
    if (platform::isInteger(validated)) {
        TS_LOG_INFO_IN("updateDeviceCounts", "Validated Device Count as int=%lld", platform::integerValue(validated));
        progress->setValidatedDeviceCount(ss::validatedDeviceCount(progress->validatedDeviceCount(), platform::integerValue(validated)));
    } else {
        TS_LOG_INFO_IN("updateDeviceCounts", "Validated Device Count not coming");
    }
}

// --- the ends of the identity-messaging session --------------------------------------------------

void SharedSettingsProgressViewModel::ixsSessionDidEnd(const QVariantMap& info) {
    const char* const function = "ixsSessionDidEnd(withInfo:)";
    TS_LOG_INFO_IN(function, "%s", function);
    // An end without an active session stops here: no device update, no retry and no call of a
    // waiting block.
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    // This check only writes a log line. It speaks up when the state key is present and false; a
    // missing key is passed over silently.
    const QVariantMap progressInfo = session->progressViewDetailsModel()->sessionUserInfo();
    if (progressInfo.contains(QStringLiteral("UpdatePergolaState")) && !platform::boolValue(progressInfo.value(QStringLiteral("UpdatePergolaState"))))
        TS_LOG_ERROR_IN("updateSessionPergolaEvent()", progressInfo.contains(QStringLiteral("deviceState")) ? "No Pergola Session Event to publish"
                                                                                                             : "No Device State is available");
    // The summary is made from the end's information and the customer's data, and only some ends
    // carry an update. The update is sent before the retry is decided, so the web service hears of
    // the end even when a retry follows.
    const ss::EndSummary summary = ss::endSummary(info, session->customerSessionInfo());
    if (summary.update)
        // The device is not known at an end: five empty texts.
        callUpdateDevice(summary.update->status, summary.update->message, ss::deviceInfoOf({}), {{QString(), QString()}});
    TS_LOG_INFO_IN(function, "%@", summary.summary);
    // The retry setting is delivered through a callback, so the engine may be gone by the time it
    // arrives. A failed lookup is not treated separately: its value goes to retryAfterEnd, which
    // passes an invalid one on as "no setting".
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    TSConfigurationManager::configurationForName(QStringLiteral("IXS_AUTOMATED_RETRY"), [weak, info](const QVariant& value, const platform::OptionalError&) {
        if (const auto engine = weak.lock())
            engine->retryAfterEnd(value, info);
    });
}

// Decides between reporting the end now and checking the session token first. Both flags are read
// under one lock, so the decision rests on values that belong together.
void SharedSettingsProgressViewModel::retryAfterEnd(const QVariant& setting, const QVariantMap& info) {
    bool ignore = false;
    bool retried = false;
    {
        platform::MutexLock lock(mutex_);
        ignore = ignoreRetryIXS_;
        retried = retryIXS_;
    }
    // Every end is handled: only an enabled retry that has not been made
    // asks for the token first.
    if (ss::automatedRetry(setting.isValid() ? std::optional(setting) : std::nullopt, ignore, retried) != ss::RetryDecision::TokenCheck) {
        handleIXSError(info);
        return;
    }
    TS_LOG_INFO_IN("ixsSessionDidEnd(withInfo:)", "IXSSessionDidEndWithInfo retryIXS: false");
    {
        // Set before the token check is sent, so an end that arrives while the check is still
        // running counts as already retried and goes straight to handleIXSError instead of
        // starting a second check.
        platform::MutexLock lock(mutex_);
        retryIXS_ = true;
    }
    // An earlier reconnect timer must not run out during the check. If the token turns out not to
    // be valid, the timer is started anew below with its full duration.
    stopReconnectingTimer();
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    validateSSToken([weak, info](bool valid) {
        TS_LOG_INFO_IN("ixsSessionDidEnd(withInfo:)", "IXSSessionDidEndWithInfo validateToken: %s", valid ? "true" : "false");
        const auto engine = weak.lock();
        if (!engine)
            return;
        // With a valid token there is no new session to wait for, so the end is reported.
        // Otherwise the end is not reported here: validateSSToken may already have asked for a new
        // session, and the timer limits the wait for it.
        if (valid)
            engine->handleIXSError(info);
        else
            engine->startReconnectingTimer();
    });
}

void SharedSettingsProgressViewModel::ixsSessionWasDeclined(const QVariantMap& info) {
    TS_LOG_INFO_IN("ixsSessionWasDeclined(withInfo:)", "ixsSessionWasDeclined(withInfo:)");
    // The timers are guarded by mutex_ too, so the timer is stopped before the lock is taken here.
    stopReconnectingTimer();
    platform::MutexLock lock(mutex_);
    // The decline is only remembered. handleIXSError uses this information in place of that of the
    // end it is handling, then clears it, so the customer's decline decides the reason that is
    // reported.
    ssErrorResponseDictionary_ = info;
}

// The final step of an end: it records why the session ended, builds the error and answers the
// block that is waiting. Everything runs on the main queue, and the mutex is taken in short
// stretches, because getSessionCloseReason, error() and the blocks must run without it.
void SharedSettingsProgressViewModel::handleIXSError(const QVariantMap& endInfo) {
    TS_LOG_INFO_IN("handleIXSError(_:)", "handleIXSError(_:)");
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    mainQueue()->async([weak, endInfo] {
        const auto engine = weak.lock();
        if (!engine)
            return;
        const auto session = engine->getActiveSession();
        if (!session) {
            TS_LOG_INFO_IN("handleIXSError(_:)", "handleIXSError(_:)Active session not found.");
            return;
        }
        const auto progress = session->progressViewDetailsModel();
        const std::optional<QString> endedReason = eventText(endInfo, "sessionEndedReason");
        // Without a text reason the number -1 is recorded, so the value of an earlier end does not
        // remain under this key.
        progress->setSessionUserInfoValue(QStringLiteral("sessionEndedReason"),
                                          endedReason ? QVariant(*endedReason) : platform::number(qint64(-1)));
        // The session is over, so neither timer may report a timeout after the end.
        engine->stopReconnectingTimer();
        engine->stopSessionRequestTimer();
        QVariantMap info = endInfo;
        {
            platform::MutexLock lock(engine->mutex_);
            if (engine->ssErrorResponseDictionary_)
                info = *engine->ssErrorResponseDictionary_;
        }
        // The record is missing only when the active session has gone since the check above. The
        // waiting blocks and the remembered decline are then left untouched.
        const std::optional<QVariantMap> record = engine->getSessionCloseReason(eventText(info, "REASON"));
        if (!record)
            return;
        qint64 code = 0;
        {
            platform::MutexLock lock(engine->mutex_);
            // The value -1 means that no cause has been recorded yet. A cause set earlier is kept:
            // after connectDidFail stored 1 with its own text, this end leaves both alone. After a
            // normal stop stored 0, the code stays 0 and no error is built below.
            if (engine->terminationStatusCodeForTWS_ == -1) {
                engine->terminationStatusCodeForTWS_ = 1;
                engine->terminationStatusMessageForTWS_ = eventText(*record, "REASON").value_or(QString());
            }
            code = engine->terminationStatusCodeForTWS_;
        }
        // Clears the mark that createSessionForReconnectScenario sets, since this end is now being
        // reported and no reconnect is under way.
        progress->setSessionUserInfoValue(QStringLiteral("TSReconnectIXSSession"), false);
        std::optional<platform::Error> result;
        const std::optional<QString> reasonCode = eventText(*record, "reasonCode");
        const std::optional<QString> reasonLocalized = eventText(*record, "reasonLocalized");
        // The result stays empty, and the block hears of an end without error, when the code is 0
        // or the record lacks one of the two texts. error() takes mutex_ itself, which is why it
        // is called between the locked stretches.
        if (code != 0 && reasonCode && reasonLocalized)
            result = engine->error(*reasonCode, code, *reasonLocalized, true);
        Completion closing;
        Completion starting;
        {
            platform::MutexLock lock(engine->mutex_);
            // Both blocks are taken out in the same locked stretch, so neither can be answered
            // again by a later end. A waiting close goes first; the startup block is then dropped
            // without being called.
            closing = std::exchange(engine->closeBlock_, nullptr);
            starting = std::exchange(engine->startupBlock_, nullptr);
            // The decline count moves only when a start is being answered, not when a close is. It
            // is worked out from the old count and the error's domain, or from no domain when the
            // end has no error.
            if (!closing && starting)
                engine->privateUserInfo_.insert(QStringLiteral("SessionInviteDeclineCount"),
                                                platform::number(qint64(ss::nextDeclineCount(
                                                    engine->privateUserInfo_.value(QStringLiteral("SessionInviteDeclineCount")),
                                                    result ? std::optional(result->domain()) : std::nullopt))));
            // The remembered decline belongs to this end alone. Left in place, it would replace
            // the reason of the next one.
            engine->ssErrorResponseDictionary_.reset();
        }
        // Called after the lock is released: a block may call back into the engine, for example to
        // stop or restart the session, and those methods take mutex_.
        if (closing)
            closing(result);
        else if (starting)
            starting(result);
    });
}

// --- the connection's failures -------------------------------------------------------------------

void SharedSettingsProgressViewModel::connectDidFail(qint64 code) {
    TS_LOG_WARNING_IN("connectDidFail(_:)", "connectDidFail(_:) : Connection Failed : Reason Code = %lld", code);
    const ss::FailureText failure = ss::connectFailure(code);
    TS_LOG_INFO_IN("connectDidFail(_:)", "%@", failure.logLine);
    // The session view is closed first, so the failed connection is shut down before the startup
    // block can begin a new attempt.
    if (const auto view = sessionView())
        view->closeSession();
    {
        platform::MutexLock lock(mutex_);
        // With the code at 1 instead of -1, an end that follows this failure keeps the message
        // stored here and does not replace it with its own reason.
        terminationStatusCodeForTWS_ = 1;
        terminationStatusMessageForTWS_ = failure.message;
    }
    // The start that failed ends here: its block is reported once.
    if (const Completion started = takeStartupBlock())
        started(error(QStringLiteral("SSConnectFailure"), 1, failure.message, true));
}

// Records the failure for the terminate request and answers the start. As with a failed
// connection, the block is taken, so a later end does not report to it again.
void SharedSettingsProgressViewModel::authenticationDidFail(qint64 result) {
    TS_LOG_INFO_IN("authenticationDidFail(_:)", "authenticationDidFail(_:) : Authentication Result Method ");
    const ss::FailureText failure = ss::authenticationFailure(result);
    TS_LOG_INFO_IN("authenticationDidFail(_:)", "%@", failure.logLine);
    {
        platform::MutexLock lock(mutex_);
        // The stored status is one less than the framework's result, while the error below carries
        // the result itself: for a result of 3 the status is 2 and the error's code is 3.
        terminationStatusCodeForTWS_ = result - 1;
        terminationStatusMessageForTWS_ = failure.message;
    }
    if (const Completion started = takeStartupBlock())
        started(error(QStringLiteral("SSAuthenticationFailure"), result, failure.message, true));
}

// Reads and clears the block under one lock, so of two failures arriving together only one gets
// it. The caller runs it after the lock is released. Use startupBlockCopy instead where the block
// must remain for later reports.
SharedSettingsProgressViewModel::Completion SharedSettingsProgressViewModel::takeStartupBlock() {
    platform::MutexLock lock(mutex_);
    return std::exchange(startupBlock_, nullptr);
}

// Prepares the state for the end but answers no block itself. The code and text stored here are
// what handleIXSError finds if an end follows.
void SharedSettingsProgressViewModel::sessionDidDisconnect() {
    TS_LOG_INFO_IN("sessionDidDisconnect()", "sessionDidDisconnect()");
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN("sessionDidDisconnect()", "sessionDidDisconnect()Active session not found.");
        return;
    }
    stopSessionRequestTimer();
    session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("TSReconnectIXSSession"), false);
    stopReconnectingTimer();
    // Locked only now, after the timers were stopped, because their state is guarded by the same
    // mutex.
    platform::MutexLock lock(mutex_);
    terminationStatusCodeForTWS_ = 1;
    terminationStatusMessageForTWS_ = localizedText(QStringLiteral("The session was disconnected from the customer."));
}

void SharedSettingsProgressViewModel::sessionIsReady() {
    TS_LOG_INFO_IN("sessionIsReady()", "sessionIsReady()");
    platform::MutexLock lock(mutex_);
    // Each time the session becomes ready the start time is overwritten, so it belongs to the
    // latest connection.
    privateUserInfo_.insert(QStringLiteral("TSSessionStartTime"), QDateTime::currentDateTime());
}

// --- pushed events and the host ---------------------------------------------------------------------

void SharedSettingsProgressViewModel::sharedSettingNotificationReceivedFromTWS(const QVariantMap& event) {
    const char* const function = "sharedSettingNotificationReceivedFromTWS(notification:)";
    TS_LOG_INFO_IN(function, "%s", function);
    const auto session = getActiveSession();
    const std::optional<SessionDetails> details = sessionDetails(session);
    // The event is judged with the active session's id, or with none when there is no session or
    // no details. The log line is written before the check below, so ignored events leave a trace
    // too.
    const ss::PushedEvent pushed = ss::pushedEvent(event, details ? details->sstSessionId : std::nullopt);
    if (pushed.logLine)
        TS_LOG_INFO_IN(function, "%@", *pushed.logLine);
    if (!pushed.deviceFound || !session)
        return;
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    // The counts are changed on the main queue, while this method runs on the thread that posted
    // the event. The found flag below is set at once and may therefore be visible before the new
    // counts are.
    mainQueue()->async([weak, event, session] {
        if (const auto engine = weak.lock())
            engine->updateDeviceCounts(event, session);
    });
    session->progressViewDetailsModel()->setDeviceFoundFlag(QStringLiteral("YES"));
}

// Tells the host once per session that the customer's result has arrived. The mark lives on the
// session, not on the engine, so a new session is announced again.
void SharedSettingsProgressViewModel::updateSessionStateToQuillet() {
    const char* const function = "updateSessionStateToQuillet()";
    TS_LOG_INFO_IN(function, "%s", function);
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    const QVariantMap customer = session->customerSessionInfo();
    if (customer.contains(QStringLiteral("session_status_update")))
        return;
    QVariantMap message;
    if (!platform::boolValue(customer.value(QStringLiteral("isStandAloneSesionFromQuillet")))) {
        const std::optional<SessionDetails> details = sessionDetails(session);
        // Without session details the message is still built, with no host details in it. An empty
        // generated id is likewise passed on as none.
        const std::optional<ss::HostSessionDetails> host =
            details ? std::optional(ss::HostSessionDetails{details->lsid, details->sstId}) : std::nullopt;
        const QString guid = TSUtility::generateGUID();
        message = ss::sessionStatusUpdate(mode_->isNewQuillet(), apiVersion(), customer, host,
                                          guid.isEmpty() ? std::nullopt : std::optional(guid));
    }
    if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
        link->sendData(message, [](const QVariant&, const platform::OptionalError& error) {
            if (error)
                TS_LOG_ERROR_IN("updateSessionStateToQuillet()", "Failed to update session state to Quillet with Error=%@",
                                platform::description(*error));
        });
    // Set right after the send, without waiting for the reply: a failed send is logged but not
    // repeated, and two results in quick succession cannot both pass the check above.
    session->setCustomerSessionInfoValue(QStringLiteral("session_status_update"), QStringLiteral("YES"));
    logSessionEvent(self(), 7033, QStringLiteral("Shared Settings Session Success from Bastion"));
}

// The host's request to close. The completion is stored before the update is made, because it is
// the update that takes it out again and answers it.
void SharedSettingsProgressViewModel::handleCloseRequestFromQuillet(CloseCompletion completion) {
    if (mode_->isStandalone())
        return;
    if (!getActiveSession()) {
        // Nothing to close: the host hears so at once, rather than never.
        TS_LOG_INFO_IN("handleCloseRequestFromQuillet(_:)", "handleCloseRequestFromQuillet(_:)Active session not found.");
        if (completion)
            completion(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))}});
        return;
    }
    {
        // The completion and the flag change under one lock, so a reader never sees the flag
        // without the completion. A completion still stored from an earlier request would be
        // replaced here.
        platform::MutexLock lock(mutex_);
        sCloseSession_ = std::move(completion);
        isCloseRequestCameFromQuillet_ = true;
    }
    updateQuilletWithPayloadWhileClosingTheSession();
}

// Tells the host that the session has ended and answers a waiting close request. It can also run
// without such a request; the answer is then skipped because no completion is stored.
void SharedSettingsProgressViewModel::updateQuilletWithPayloadWhileClosingTheSession() {
    const char* const function = "updateQuilletWithPayloadWhileClosingTheSession()";
    TS_LOG_INFO_IN(function, "%s", function);
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    // Each close request is answered once.
    const auto answer = [this] {
        CloseCompletion closing;
        {
            platform::MutexLock lock(mutex_);
            // Taking the completion out under the lock is what limits it to one answer. It is
            // called after the lock is released, so the host's code may call the engine again.
            closing = std::exchange(sCloseSession_, nullptr);
        }
        if (closing)
            closing(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))}});
    };
    // A copy made before the session is marked as ended, so the mark set further down does not get
    // into the payload.
    QVariantMap customer = session->customerSessionInfo();
    const bool standalone = platform::boolValue(customer.value(QStringLiteral("isStandAloneSesionFromQuillet")));
    if (customer.contains(QStringLiteral("session_ended_update"))) {
        // The host hears once; a repeated request is still answered.
        TS_LOG_INFO_IN(function, "kTSQuilletSessionEndedStatusUpdateKey exists");
        answer();
        return;
    }
    const std::optional<SessionDetails> details = sessionDetails(session);
    QVariantMap message;
    // For a standalone session the message is only logged: the send below leaves it out, and the
    // session gets no ended mark. Without session details the message stays empty and is not sent
    // either.
    if (details && standalone) {
        message = ss::standaloneEndedMessage(customer);
    } else if (details) {
        // Marked before the message is sent, so a second call during the send takes the early way
        // out above and only answers.
        session->setCustomerSessionInfoValue(QStringLiteral("session_ended_update"), true);
        // The duration is the time in seconds since the last result: kept at 10:00:00 and closed
        // at 10:02:30, it is 150. If no result ever arrived, the text is empty, the parsed moment
        // is invalid and the duration stays 0.
        double duration = 0;
        const QDateTime moment = QDateTime::fromString(platform::stringValue(customer.value(ResultMomentKey)), ResultMomentFormat);
        if (moment.isValid())
            duration = double(moment.secsTo(QDateTime::currentDateTime()));
        message = ss::sessionEndedMessage(apiVersion(), customer, ss::HostSessionDetails{details->lsid, details->sstId}, duration);
    }
    TS_LOG_INFO_IN(function, "Payload for End Operation=%@", payloadForLog(QVariant(message)));
    logSessionEvent(self(), 7034,
                    QStringLiteral("Updated Shared Settings Session Ended State to Quillet with LsId:") +
                        platform::stringValue(customer.value(QStringLiteral("lsid"))));
    if (!standalone && !message.isEmpty())
        if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
            link->sendData(message, [](const QVariant&, const platform::OptionalError& error) {
                if (error)
                    TS_LOG_ERROR_IN("updateQuilletWithPayloadWhileClosingTheSession()",
                                    "Failed to update closing session state to Quillet with Error=%@", platform::description(*error));
            });
    // The answer does not wait for the host's reply to the ended message, so a failed send does
    // not hold back the close.
    answer();
}

// --- the web service ------------------------------------------------------------------------------------

void SharedSettingsProgressViewModel::validateSSToken(std::function<void(bool valid)> completion) {
    // Lets the code below answer without testing for an empty completion each time.
    const auto done = [completion](bool valid) {
        if (completion)
            completion(valid);
    };
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<SessionDetails> details = sessionDetails(getActiveSession());
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    // A check that cannot be asked answers "not valid".
    if (!advisor || !details || !channel) {
        done(false);
        return;
    }
    // Only the absence of a whole record stops the check. A single missing id or token is sent as
    // an empty text, and the service's reply then decides.
    const QVariantMap message = ss::tokenCheckRequest(advisor->fields().sstID.value_or(QString()), details->sstSessionId.value_or(QString()),
                                                      details->ssToken.value_or(QString()));
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    channel->sendData(message, [weak, done](const QVariant& reply, const platform::OptionalError& error) {
        const ss::TokenCheckOutcome outcome =
            ss::tokenCheckReply(reply, error ? std::optional(platform::description(*error)) : std::nullopt);
        for (const QString& line : outcome.logLines)
            TS_LOG_INFO_IN("validateSSToken(forSession:)", "%@", line);
        // The new session is asked for before the caller gets its answer, so when retryAfterEnd
        // starts the reconnect timer the request is already on its way. If the engine is gone, no
        // session is requested, but the completion still gets its answer.
        if (outcome.reinitiate)
            if (const auto engine = weak.lock())
                engine->createSessionForReconnectScenario();
        done(outcome.valid);
    });
}

// Replaces the details of the active session with those of a fresh one and then hands over to the
// screen. A failed request, an undecodable reply or a missing session ends it silently; nothing is
// changed in those cases.
void SharedSettingsProgressViewModel::createSessionForReconnectScenario() {
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    executeInitiateSessionAPI([weak](const std::optional<QVariantMap>& reply, const platform::OptionalError& error) {
        const auto engine = weak.lock();
        if (!engine || error)
            return;
        const std::optional<SessionInfo> info = SharedSettingsUtility::shared()->decode<SessionInfo>(reply.value_or(QVariantMap()));
        if (!info)
            return;
        const auto session = engine->getActiveSession();
        if (!session)
            return;
        // The new details are stored before the screen is called, so whatever sessionInit starts
        // already finds the new session's ids and token.
        session->setSessionInitiationDetails(info);
        std::shared_ptr<SharedSettingsProgressController> screen;
        {
            // The screen is fetched under the lock and called after it, because sessionInit may
            // call methods of the engine that take the same mutex.
            platform::MutexLock lock(engine->mutex_);
            screen = engine->controller_.lock();
        }
        if (screen)
            screen->sessionInit();
        // Marks the session as reconnecting. handleIXSError and sessionDidDisconnect set the mark
        // back to false.
        session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("TSReconnectIXSSession"), true);
        // The hand-over closes a view, so it is moved from the reply thread to the main queue, and
        // only when there is a view to close.
        if (engine->sessionView())
            mainQueue()->async([weak] {
                if (const auto handing = weak.lock())
                    handing->reconnectHandOver();
            });
    });
}

// Shuts the old connection down and tells the starter, through the startup block, that the session
// has to be started again.
void SharedSettingsProgressViewModel::reconnectHandOver() {
    if (const auto view = sessionView()) {
        // Closed first and then detached from its delegate, so callbacks the old view makes
        // afterwards no longer reach the engine and cannot be taken for events of the new session.
        view->closeSession();
        view->setDelegate({});
    }
    // A copy, so the block stays stored and later events can still report through it. Without a
    // block there is nobody to tell, and no error is built.
    const Completion started = startupBlockCopy();
    if (!started)
        return;
    const platform::Error failure = error(QStringLiteral("TSReconnectFailure"), 1, SharedSettingsLocalizations::ReconnectingErrorMessage(), true);
    TS_LOG_ERROR_IN("reconnectHandOver", "Reconnect Tessera Session Status=Failed");
    TS_LOG_ERROR_IN("reconnectHandOver", "Failed to reconnect session with Error=%@", platform::description(failure));
    started(failure);
}

// Collects what is known about the user, the advisor and the session, and lets reinitiationRequest
// decide whether that is enough for a request. The completion hears of a channel error or of a
// dictionary reply; in the other cases nothing is called.
void SharedSettingsProgressViewModel::executeReinitiateSessionAPI(
    std::function<void(const std::optional<QVariantMap>& reply, const platform::OptionalError& error)> completion) {
    ss::ReinitiationInputs inputs;
    inputs.userInfo = TSUserSession::currentSession()->info();
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    if (advisor) {
        const auto session = getActiveSession();
        if (!session) {
            TS_LOG_INFO_IN("executeReinitiateSessionAPI(completion:)", "executeReinitiateSessionAPI(completion:)Active session not found.");
            return;
        }
        const AdvisorInfoFields fields = advisor->fields();
        const std::optional<SessionDetails> details = sessionDetails(session);
        // The two flags tell the request builder which records exist, so a field that is empty
        // inside a record can be told apart from a record that is missing altogether.
        inputs.hasAdvisorRecord = true;
        inputs.hasSessionDetails = bool(details);
        if (details) {
            inputs.lsid = details->lsid;
            inputs.sstSessionId = details->sstSessionId;
        }
        inputs.sstID = fields.sstID;
        inputs.advisorSiteName = fields.advisorSiteName;
        inputs.customerSessionInfo = session->customerSessionInfo();
    }
    const std::optional<QVariantMap> message = ss::reinitiationRequest(inputs);
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!message || !channel)
        return;
    channel->sendData(*message, [completion](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_INFO_IN("executeReinitiateSessionAPI(completion:)", "Shared Settings reinitiate session failure=%@", platform::description(*error));
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        if (!platform::isDictionary(reply))
            return;
        TS_LOG_INFO_IN("executeReinitiateSessionAPI(completion:)", "Shared Settings reinitiate session response=%@", payloadForLog(reply));
        if (completion)
            completion(reply.toMap(), std::nullopt);
    });
}

// --- the stop -------------------------------------------------------------------------------------------

void SharedSettingsProgressViewModel::stopSession() {
    stopAndRemoveFromParentRequest([](const platform::OptionalError& error) {
        if (error)
            TS_LOG_ERROR_IN("stopSession()", "Shared Settings Error in stop session=%@", platform::description(*error));
    });
}

// Stops only a session that is active and still in the request's list, so a second stop after the
// removal does nothing and its handler is not called.
void SharedSettingsProgressViewModel::stopAndRemoveFromParentRequest(Completion handler) {
    const auto session = getActiveSession();
    const auto request = sessionRequest();
    if (!session || !request || !request->internalSessions().contains(session))
        return;
    // The order matters: stopWithError needs the active session to send the terminate request and
    // to reset the reconnect mark, so the session is removed from the request only afterwards.
    stopWithError(std::nullopt, std::move(handler));
    request->removeSession(session);
}

void SharedSettingsProgressViewModel::stopWithError(const platform::OptionalError& stopError, Completion handler) {
    {
        platform::MutexLock lock(mutex_);
        // Stored first, so the terminate request below is sent with code "0" and this text. An end
        // arriving later also finds 0 and reports no error.
        terminationStatusCodeForTWS_ = 0;
        terminationStatusMessageForTWS_ = QStringLiteral("Normal Termination");
    }
    if (stopError) {
        TS_LOG_INFO_IN("stopWithError(_:withHandler:)", "Shared Settings Failed to stop Session with Error=%@", platform::description(*stopError));
        // The starter hears of the stop only when it comes with an error. On a normal stop the
        // startup block is dropped below without being called.
        if (const Completion started = startupBlockCopy())
            started(stopError);
    }
    // The handler runs before the view is closed and before the terminate request, and outside the
    // lock, so it may use the engine.
    if (handler)
        handler(stopError);
    {
        platform::MutexLock lock(mutex_);
        // Cleared before the view is closed, so an end caused by that closing finds no startup
        // block to answer.
        startupBlock_ = nullptr;
    }
    stopReconnectingTimer();
    if (const auto view = sessionView()) {
        view->closeSession();
        // Detached after the close, so a view that lives on does not deliver further callbacks to
        // a stopped engine.
        view->setDelegate({});
    }
    const auto session = getActiveSession();
    if (!session)
        return;
    const auto progress = session->progressViewDetailsModel();
    // The mark is read before it is reset below: stopTerminates uses it to tell whether this stop
    // also ends the session at the web service. Resetting it to "NO" keeps one reconnect from
    // influencing the next stop.
    const QVariant reconnecting = progress->sessionUserInfo().value(QStringLiteral("reconnectScenario"));
    if (ss::stopTerminates(reconnecting))
        terminateSession(terminationStatusMessageForTWS(), QString::number(terminationStatusCodeForTWS()));
    progress->setSessionUserInfoValue(QStringLiteral("reconnectScenario"), QStringLiteral("NO"));
}

void SharedSettingsProgressViewModel::terminateSession(const QString& reason, const QString& reasonCode) {
    // The reply is only logged: the stop does not wait for it.
    callTerminateAPI(reasonCode, reason, [](const QVariant& reply, const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN("terminateSession(reason:reasonCode:)", "Shared Settings Error in terminate API=%@", platform::description(*error));
        if (reply.isValid())
            TS_LOG_INFO_IN("terminateSession(reason:reasonCode:)", "Shared Settings Terminate API Response=%@", payloadForLog(reply));
    });
}

// Turns the framework's end reason into the record that handleIXSError reads its texts from. It
// gives nullopt only without an active session; a missing reason is passed on, and
// sessionCloseReason chooses the record.
std::optional<QVariantMap> SharedSettingsProgressViewModel::getSessionCloseReason(const std::optional<QString>& endReason) {
    const auto session = getActiveSession();
    if (!session)
        return std::nullopt;
    // The texts are built with the masked form of the customer's identifier, not with the full
    // one.
    const QVariantMap record = ss::sessionCloseReason(endReason, session->corvanaIDDetail().getMaskCorvanaID()).record();
    // The reason's text names the customer as the advisor sees it.
    TS_LOG_INFO_IN("getSessionCloseReason(_:)", "Session got closed with reason=%@", withCustomerMasked(payloadForLog(QVariant(record))));
    return record;
}

QString SharedSettingsProgressViewModel::withCustomerMasked(const QString& text) const {
    const auto session = getActiveSession();
    const QString customer = session ? session->corvanaIDDetail().customerCorvanaId : QString();
    // An empty search text must not reach the replacement below: QString::replace would insert the
    // mask at each position of the text instead of leaving it alone.
    if (customer.isEmpty())
        return text;
    QString masked = text;
    // Upper and lower case are ignored, because the identifier may be written differently in a
    // message than in the session: a stored "AB12" also masks "ab12".
    masked.replace(customer, maskedCustomerIdentifier(customer), Qt::CaseInsensitive);
    return masked;
}

// Builds an error that the screen can show, with recovery options if wanted. It takes mutex_ for
// the attempter, so callers must not hold the lock. With recovery it also needs the engine to be
// owned by a shared pointer, as create() returns it.
platform::Error SharedSettingsProgressViewModel::error(const QString& domain, qint64 code, const QString& message, bool shouldAttemptRecovery) {
    QVariantMap details;
    // Only a null message is left out; an empty but non-null one is still stored as the
    // description.
    if (!message.isNull())
        details.insert(platform::Error::LocalizedDescriptionKey, message);
    if (shouldAttemptRecovery) {
        std::shared_ptr<SessionRecoveryAttempter> attempter;
        {
            // The attempter is created with the first recoverable error and shared by the later
            // ones. Creating it under the lock keeps two simultaneous failures from making two.
            platform::MutexLock lock(mutex_);
            if (!recoveryAttempter_)
                recoveryAttempter_ = std::make_shared<SessionRecoveryAttempter>(
                    std::make_shared<RecoveryTarget>(std::static_pointer_cast<SharedSettingsProgressViewModel>(shared_from_this())));
            attempter = recoveryAttempter_;
        }
        details.insert(TSSessionRecoveryAttempter::RecoveryAttempterErrorKey, QVariant::fromValue(attempter));
        details.insert(TSSessionRecoveryAttempter::RecoverySuggestionErrorKey, TSSessionRecoveryAttempter::recoverySuggestion());
        details.insert(TSSessionRecoveryAttempter::RecoveryOptionsErrorKey, TSSessionRecoveryAttempter::recoveryOptions());
    }
    TS_LOG_ERROR_IN("error(withDomain:code:message:shouldAttemptRecovery:)", "Tessera Error");
    TS_LOG_ERROR_IN("error(withDomain:code:message:shouldAttemptRecovery:)", "Show Error Description with Domain=%@ and Code=%lld and Message=%@",
                    domain, code, withCustomerMasked(message));
    // The error carries the message unmasked, because it is meant for the screen; the masking
    // above applies to the log line only.
    return platform::Error(domain, code, details);
}

} // namespace tessera
