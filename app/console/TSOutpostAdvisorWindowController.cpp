#include "app/console/TSOutpostAdvisorWindowController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/foundation/ApplicationMode.h"
#include "platform/DateStyle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QDateTime>

#include <mutex>

namespace tessera {

namespace {

const char* const Controller = "TSOutpostAdvisorWindowController";
const QString EndedKey = QStringLiteral("session_ended_update");

// The check of a request's end flag and its setting are one step, whichever
// thread reports the end.
platform::Mutex& endReportMutex() {
    static platform::Mutex mutex;
    return mutex;
}

} // namespace

TSOutpostAdvisorWindowController::TSOutpostAdvisorWindowController(std::shared_ptr<ConsoleApplication> application)
    : application_(std::move(application)) {}

TSOutpostAdvisorWindowController::~TSOutpostAdvisorWindowController() = default;

std::shared_ptr<ScreenSharingSession> TSOutpostAdvisorWindowController::getActiveSession() const {
    const auto request = requestSession();
    const auto sessions = request ? request->sessions() : std::nullopt;
    return sessions && !sessions->empty() ? sessions->front() : nullptr;
}

bool TSOutpostAdvisorWindowController::isScreenSharingSessionConnected() const {
    const auto request = requestSession();
    const auto sessions = request ? request->sessions() : std::nullopt;
    if (!sessions)
        return false;
    return std::any_of(sessions->begin(), sessions->end(), [](const std::shared_ptr<ScreenSharingSession>& session) {
        return platform::stringValue(session->userInfo().value(QStringLiteral("customerJoinedState"))) == QLatin1String("Success");
    });
}

void TSOutpostAdvisorWindowController::handleCloseRequestFromQuillet(CloseCompletion) {
    if (!application_->mode()->isStandalone())
        updateEndOperationToQuillet();
}

void TSOutpostAdvisorWindowController::close() {
    finish();
    TSBaseAdvisorWindowController::close();
}

void TSOutpostAdvisorWindowController::closeWindow() {
    TSBaseAdvisorWindowController::close();
    // Off the list, the window reports the end (finish).
    application_->removeWindowController(shared_from_this());
}

void TSOutpostAdvisorWindowController::finish() {
    if (!application_->mode()->isStandalone())
        updateEndOperationToQuillet();
    const auto request = requestSession();
    const QString interaction = request ? platform::stringValue(request->userInfo().value(QStringLiteral("INTERACTION_ID"))) : QString();
    try {
        const auto joins = application_->joins();
        joins->removePendingScreenSharingDictWithInteractionId(interaction);
        joins->removeJoinScreenSharingWithInteractionId(interaction);
    } catch (const std::exception&) {
        TS_LOG_ERROR_IN(Controller, "Removing the interaction's joins failed");
    }
}

void TSOutpostAdvisorWindowController::updateEndOperationToQuillet() {
    const auto request = requestSession();
    if (!request)
        return;
    std::optional<QVariantMap> payload;
    {
        platform::MutexLock lock(endReportMutex());
        const QVariantMap info = request->userInfo();
        const QVariant ended = info.value(EndedKey);
        if (!ended.isValid() || platform::boolValue(ended))
            return;
        if (platform::stringValue(info.value(QStringLiteral("lsid"))).isEmpty())
            return;
        payload = payloadForEndOperation();
        if (!payload)
            return;
        request->setUserInfoValue(EndedKey, true);
    }
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->sendData(*payload, [](const QVariant&, const platform::OptionalError&) {});
}

std::optional<QVariantMap> TSOutpostAdvisorWindowController::payloadForEndOperation() const {
    const auto request = requestSession();
    const auto mode = application_->mode();
    if (!request || isStandaloneSessionFromQuillet() || !mode->isNewQuillet() || mode->isStandalone())
        return std::nullopt;
    const QVariantMap info = request->userInfo();
    TS_LOG_INFO_IN(Controller, "payloadForEndOperation for OutpostAdvisorWindow Controller:%@", info.keys().join(QStringLiteral(", ")));
    QVariantMap parameter{{QStringLiteral("REASON"), QStringLiteral("0")}, {QStringLiteral("REASON_TEXT"), QStringLiteral("normal end")},
                          {QStringLiteral("SS_TYPE"), info.value(QStringLiteral("ssType"), QStringLiteral("RA"))}};
    if (info.contains(QStringLiteral("lsid")))
        parameter.insert(QStringLiteral("LSID"), info.value(QStringLiteral("lsid")));
    if (info.contains(QStringLiteral("TSRequestSessionDuration"))) {
        double duration = 0;
        if (const auto started = platform::dateFromShortDateMediumTimeText(platform::stringValue(info.value(QStringLiteral("TSRequestSessionDuration")))))
            duration = double(started->msecsTo(QDateTime::currentDateTime())) / 1000.0;
        TS_LOG_INFO_IN(Controller, "Request Session Time in Seconds:%f", duration);
        parameter.insert(QStringLiteral("SESSION_DURATION"), duration);
    }
    QVariantMap payload{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                        {QStringLiteral("INTERACTION_ID"), info.value(QStringLiteral("INTERACTION_ID"), QString())},
                        {QStringLiteral("TXN_GUID"), TSUtility::generateGUID()},
                        {QStringLiteral("EVENT_TYPE"), QStringLiteral("SS_ENDED")},
                        {QStringLiteral("EVENT_PARAM"), QVariantList{parameter}}};
    if (const QVariant version = operations::apiVersion(); version.isValid())
        payload.insert(QStringLiteral("API_VERSION"), version);
    TS_LOG_INFO_IN(Controller, "payload in end operation:%@", QStringLiteral("SS_ENDED"));
    return payload;
}

void TSOutpostAdvisorWindowController::updateCallChatTimerEventsWithEvent(const QString& answer) {
    const auto session = getActiveSession();
    const QString lsid = session ? platform::stringValue(session->userInfo().value(QStringLiteral("lsid"))) : QString();
    if (lsid.isEmpty())
        return;
    struct Answer {
        const char* text;
        const char* telemetryId;
        const char* telemetryValue;
        const char* message;
    };
    static const Answer answers[] = {
        {"Continue", "Outpost_Session.TimerAlert_ContinueSession", "CallChatTimerAlert ContinueSession Clicked",
         "Outpost call chat timer alert continue session clicked."},
        {"End Session", "Outpost_Session.TimerAlert_EndSession", "CallChatTimerAlert EndSession Clicked",
         "Outpost call chat timer alert end session clicked."},
        {"Auto Closed", "Outpost_Session.TimerAlert_AutoClosed", "CallChatTimerAlert AutoClosed",
         "Outpost call chat timer alert auto session clicked."},
    };
    for (const Answer& known : answers) {
        if (answer != QLatin1String(known.text))
            continue;
        TracewellReporterHelper::reportEventWithUniqueID(QLatin1String(known.telemetryId), QLatin1String(Controller),
                                                         QLatin1String(known.telemetryValue));
        TSEventManager::logEventWithIdentifierLsId(2099, lsid, QLatin1String(known.message));
        return;
    }
}

} // namespace tessera
