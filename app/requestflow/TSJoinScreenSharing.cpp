#include "app/requestflow/TSJoinScreenSharing.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/ConsoleSAMLSignIn.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LTUtility.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <exception>

namespace tessera {

namespace {

const QString SSTypeKey = QStringLiteral("SS_TYPE");
const QString InteractionIdKey = QStringLiteral("INTERACTION_ID");
const QString CustomerKey = QStringLiteral("CUSTOMER_CORVANA_ID");
const QString IOSSessionKey = QStringLiteral("iOSSession");
const QString JoinErrorKey = QStringLiteral("joinSessionErrorKey");
const QString ProfileErrorKey = QStringLiteral("profileErrorKey");
const QString Yes = QStringLiteral("YES");

QString text(const QVariantMap& map, const QString& key) {
    return platform::stringValue(map.value(key));
}

QString textOrEmpty(const QVariantMap& map, const QString& key) {
    return map.contains(key) ? platform::stringValue(map.value(key)) : QString();
}

// The profile that keeps a type's join error, and that error's code.
struct JoinErrorPlace {
    QString profileKey;
    qint64 code = 0;
};

std::optional<JoinErrorPlace> joinErrorPlace(const QString& ssType) {
    if (ssType == QLatin1String("TS"))
        return JoinErrorPlace{QStringLiteral("tesseraProfile"), 701};
    if (ssType == QLatin1String("RA"))
        return JoinErrorPlace{QStringLiteral("outpostProfile"), 801};
    return std::nullopt;
}

bool profileHasError(const QVariantMap& info, const QString& profileKey) {
    return info.value(profileKey).toMap().contains(ProfileErrorKey);
}

// The request window with the join request; on the main queue, where windows open.
void openRequestWindow(const std::shared_ptr<SessionWindows>& windows, const QVariantMap& request) {
    platform::Queue::main()->asyncUnlessCurrent([windows, request] { windows->createNewAdvisorWindow(request); });
}

// A reply's "responseCode" when it is a dictionary with an integral code.
std::optional<qint64> responseCodeOf(const QVariant& reply) {
    if (!platform::isDictionary(reply))
        return std::nullopt;
    const QVariant code = reply.toMap().value(QStringLiteral("responseCode"));
    if (!platform::isInteger(code))
        return std::nullopt;
    return platform::integerValue(code);
}

platform::Error noChannelError() {
    return platform::Error(QStringLiteral("com.corvana.Tessera.app"), -1, QStringLiteral("No web-service channel"));
}

} // namespace

TSJoinScreenSharing::TSJoinScreenSharing(std::shared_ptr<const ApplicationMode> mode, std::shared_ptr<SessionWindows> windows)
    : mode_(mode), windows_(std::move(windows)) {
    if (!mode || !windows_)
        qFatal("The join coordinator was made without how the application runs or its windows");
}

// --- pending host requests ------------------------------------------------

void TSJoinScreenSharing::updatePendingInteractionIdDictForPushNotificationFlow(const QVariantMap& request) {
    TS_LOG_INFO_IN("-[TSJoinScreenSharing updatePendingInteractionIdDictForPushNotificationFlow:]",
                   "updatePendingInteractionIdForPushNotificationFlow:%@", payloadForLog(request));
    platform::MutexLock lock(mutex_);
    if (!request.isEmpty())
        pendingPushRequests_.append(request);
}

bool TSJoinScreenSharing::isPendingScreenSharingAvailableForInteractionId(const QString& interactionId) {
    TS_LOG_INFO_IN("-[TSJoinScreenSharing isPendingScreenSharingAvailableForInteractionId:]",
                   "isPendingScreenSharingAvailableForInteractionId:%@", interactionId);
    if (interactionId.isEmpty())
        return false;
    platform::MutexLock lock(mutex_);
    return std::any_of(pendingPushRequests_.cbegin(), pendingPushRequests_.cend(),
                       [&](const QVariantMap& request) { return text(request, InteractionIdKey) == interactionId; });
}

void TSJoinScreenSharing::removePendingScreenSharingDictWithInteractionId(const QString& interactionId) {
    const char* const function = "-[TSJoinScreenSharing removePendingScreenSharingDictWithInteractionId:]";
    TS_LOG_INFO_IN(function, "removePendingScreenSharingDictWithInteractionId:%@", interactionId);
    platform::MutexLock lock(mutex_);
    for (auto it = pendingPushRequests_.begin(); it != pendingPushRequests_.end();) {
        if (it->contains(InteractionIdKey) && text(*it, InteractionIdKey) == interactionId) {
            TS_LOG_INFO_IN(function, "Removed pending JoinScreenSharing for interactionId:%@", text(*it, InteractionIdKey));
            it = pendingPushRequests_.erase(it);
        } else {
            ++it;
        }
    }
}

QList<QVariantMap> TSJoinScreenSharing::pendingPushRequests() const {
    platform::MutexLock lock(mutex_);
    return pendingPushRequests_;
}

// --- join-info entries ----------------------------------------------------

void TSJoinScreenSharing::initiateJoinScreenSharingWithInfo(const QVariantMap& entry) {
    platform::MutexLock lock(mutex_);
    if (entry.contains(SSTypeKey)) {
        const QString type = text(entry, SSTypeKey);
        const auto old = std::find_if(joinInfoEntries_.begin(), joinInfoEntries_.end(), [&](const QVariantMap& stored) {
            return stored.contains(SSTypeKey) && text(stored, SSTypeKey) == type;
        });
        if (old != joinInfoEntries_.end()) {
            TS_LOG_INFO_IN("-[TSJoinScreenSharing initiateJoinScreenSharingWithInfo:]", "Removing existing Join Session Dict: %@",
                           payloadForLog(*old));
            removeJoinScreenSharingErrorForSSType(type);
            joinInfoEntries_.erase(old);
        }
    }
    joinInfoEntries_.append(entry);
}

bool TSJoinScreenSharing::isJoinScreenSharingAvailableForSSType(const QString& ssType) {
    if (ssType.isNull())
        return false;
    platform::MutexLock lock(mutex_);
    return std::any_of(joinInfoEntries_.cbegin(), joinInfoEntries_.cend(), [&](const QVariantMap& entry) {
        return entry.contains(SSTypeKey) && text(entry, SSTypeKey) == ssType;
    });
}

bool TSJoinScreenSharing::isJoinScreenSharingAvailableForInteractionId(const QString& interactionId) {
    const char* const function = "-[TSJoinScreenSharing isJoinScreenSharingAvailableForInteractionId:]";
    TS_LOG_INFO_IN(function, "%s", function);
    if (interactionId.isEmpty())
        return false;
    platform::MutexLock lock(mutex_);
    return std::any_of(joinInfoEntries_.cbegin(), joinInfoEntries_.cend(),
                       [&](const QVariantMap& entry) { return text(entry, InteractionIdKey) == interactionId; });
}

bool TSJoinScreenSharing::isLsIdPresentInJoinInfoDictionary(const QString& lsid) {
    TS_LOG_INFO_IN("-[TSJoinScreenSharing isLsIdPresentInJoinInfoDictionary:]", "isLsIdPresentInJoinInfoDictionary:%@", lsid);
    if (lsid.isEmpty())
        return false;
    platform::MutexLock lock(mutex_);
    return std::any_of(joinInfoEntries_.cbegin(), joinInfoEntries_.cend(),
                       [&](const QVariantMap& entry) { return text(entry, QStringLiteral("lsid")) == lsid; });
}

int TSJoinScreenSharing::removeEntriesLocked(const QString& interactionId) {
    int removed = 0;
    for (auto it = joinInfoEntries_.begin(); it != joinInfoEntries_.end();) {
        if (it->contains(InteractionIdKey) && text(*it, InteractionIdKey) == interactionId) {
            TS_LOG_INFO_IN("-[TSJoinScreenSharing removeJoinScreenSharingWithInteractionId:]",
                           "Removed JoinScreenSharing for InteractionId:%@", text(*it, InteractionIdKey));
            removeJoinScreenSharingErrorForSSType(text(*it, SSTypeKey));
            it = joinInfoEntries_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void TSJoinScreenSharing::removeJoinScreenSharingWithInteractionId(const QString& interactionId) {
    TS_LOG_INFO_IN("-[TSJoinScreenSharing removeJoinScreenSharingWithInteractionId:]", "removeJoinScreenSharingWithInteractionId:%@",
                   interactionId);
    platform::MutexLock lock(mutex_);
    removeEntriesLocked(interactionId);
}

void TSJoinScreenSharing::removeJoinScreenSharingErrorForSSType(const QString& ssType) {
    const auto place = joinErrorPlace(ssType);
    if (!place)
        return;
    // The profile is replaced by a changed copy, never changed in place, in
    // one step under the session's lock.
    TSUserSession::currentSession()->changeInfoValue(place->profileKey, [](const QVariant& value) -> std::optional<QVariant> {
        QVariantMap profile = value.toMap();
        if (!profile.contains(JoinErrorKey))
            return std::nullopt;
        profile.remove(JoinErrorKey);
        return profile;
    });
}

void TSJoinScreenSharing::updateCorvanaIdForInteractionId(const QString& corvanaId, const QString& interactionId) {
    platform::MutexLock lock(mutex_);
    for (QVariantMap& entry : joinInfoEntries_) {
        if (entry.contains(InteractionIdKey) && text(entry, InteractionIdKey) == interactionId) {
            entry.insert(CustomerKey, corvanaId.isNull() ? QString() : corvanaId);
            return;
        }
    }
}

QList<QVariantMap> TSJoinScreenSharing::joinInfoEntries() const {
    platform::MutexLock lock(mutex_);
    return joinInfoEntries_;
}

// --- joining ----------------------------------------------------------------

void TSJoinScreenSharing::joinScreenSharingWithSSType(const QString& ssType) {
    const char* const function = "-[TSJoinScreenSharing joinScreenSharingWithSSType:]";
    TS_LOG_INFO_IN(function, "%s", function);
    std::optional<QVariantMap> found;
    {
        platform::MutexLock lock(mutex_);
        for (const QVariantMap& entry : joinInfoEntries_)
            if (entry.contains(SSTypeKey) && text(entry, SSTypeKey) == ssType) {
                found = entry;
                break;
            }
    }
    if (!found)
        return;
    if (ssType == QLatin1String("TSIOS")) {
        found->insert(SSTypeKey, QStringLiteral("TS"));
        found->insert(IOSSessionKey, Yes);
    }
    joinScreenSharingWithDictionary(*found);
}

void TSJoinScreenSharing::joinScreenSharingWithDictionary(const QVariantMap& entry) {
    const char* const function = "-[TSJoinScreenSharing joinScreenSharingWithDictionary:]";
    TS_LOG_INFO_IN(function, "%s", function);
    const std::weak_ptr<TSJoinScreenSharing> weak = weak_from_this();
    platform::Queue::main()->async([weak, entry] {
        if (const auto self = weak.lock())
            self->joinOnMainQueue(entry);
    });
}

QVariantMap TSJoinScreenSharing::normalisedEntry(const QVariantMap& entry) {
    QVariantMap copy = entry;
    const QString type = text(entry, SSTypeKey);
    if (type == QLatin1String("TSIOS") || type == QLatin1String("SSTIOS")) {
        copy.insert(SSTypeKey, type == QLatin1String("TSIOS") ? QStringLiteral("TS") : QStringLiteral("SST"));
        copy.insert(IOSSessionKey, Yes);
    }
    return copy;
}

QVariantMap TSJoinScreenSharing::joinRequestForEntry(const QVariantMap& entry) {
    const QVariantMap copy = normalisedEntry(entry);
    QString lsid = text(copy, QStringLiteral("lsid"));
    if (lsid.isEmpty())
        lsid = text(copy, QStringLiteral("LSID"));
    const QString type = textOrEmpty(copy, SSTypeKey);

    QVariantMap request;
    request.insert(CustomerKey, textOrEmpty(copy, CustomerKey));
    request.insert(QStringLiteral("CASEID"), textOrEmpty(copy, QStringLiteral("CASEID")));
    request.insert(QStringLiteral("SWITCH_MODE"), textOrEmpty(copy, QStringLiteral("SWITCH_MODE")));
    if (entry.contains(QStringLiteral("primaryInteractionId")))
        request.insert(QStringLiteral("QUILLETInteractionId"), text(entry, InteractionIdKey));
    request.insert(InteractionIdKey, textOrEmpty(copy, InteractionIdKey));
    request.insert(QStringLiteral("PLACE_STATION_ID"), textOrEmpty(copy, QStringLiteral("PLACE_STATION_ID")));
    request.insert(QStringLiteral("COMMUNICATION_TYPE"), textOrEmpty(copy, QStringLiteral("COMMUNICATION_TYPE")));
    request.insert(QStringLiteral("LSID"), lsid);
    request.insert(QStringLiteral("JOIN_SS_FLAG"), Yes);
    request.insert(SSTypeKey, type);
    const QString sessionKey = type == QLatin1String("SST") ? QStringLiteral("sstSessionId") : QStringLiteral("Transfer_sessionId");
    if (copy.contains(sessionKey))
        request.insert(sessionKey, copy.value(sessionKey));
    request.insert(QStringLiteral("primarySession"), lsid.isEmpty() ? Yes : QStringLiteral("NO"));
    request.insert(QStringLiteral("SS_ORIGIN"), QStringLiteral("QUILLET"));
    if (copy.contains(IOSSessionKey))
        request.insert(IOSSessionKey, copy.value(IOSSessionKey));
    return request;
}

void TSJoinScreenSharing::joinOnMainQueue(const QVariantMap& entry) {
    const char* const function = "-[TSJoinScreenSharing joinScreenSharingWithDictionary:]_block_invoke";
    // Without the application's mode the application is going away.
    const auto mode = mode_.lock();
    if (!mode || mode->isStandalone())
        return;
    const QVariantMap info = TSUserSession::currentSession()->info();
    const bool consoleProfileError = profileHasError(info, QStringLiteral("outpostProfile"));
    const bool productProfileError = profileHasError(info, QStringLiteral("tesseraProfile"));

    const QVariantMap copy = normalisedEntry(entry);
    const QVariantMap request = joinRequestForEntry(entry);
    const QString type = text(copy, SSTypeKey);
    if (type == QLatin1String("SST") && !copy.contains(QStringLiteral("sstSessionId")))
        TS_LOG_INFO_IN(function, "SST - SessionId is nil for Transfer scenario");
    else if (type != QLatin1String("SST") && !copy.contains(QStringLiteral("Transfer_sessionId")))
        TS_LOG_INFO_IN(function, "SSR - Transfer_sessionId is nil for Transfer scenario");
    TS_LOG_INFO_IN(function, "RequestDictionary: %@", payloadForLog(request));

    if (type == QLatin1String("TS") || type == QLatin1String("SST")) {
        const QString customer = text(copy, CustomerKey);
        if (productProfileError || !TSUtility::validateCorvanaId(customer)) {
            openRequestWindow(windows_, request);
            return;
        }
        // The identity service answers slowly: it is asked off the main queue.
        const std::weak_ptr<TSJoinScreenSharing> weak = weak_from_this();
        const bool iOS = text(copy, IOSSessionKey) == Yes;
        platform::Queue::global()->async([weak, copy, request, customer, iOS] {
            TSUtility::validateCorvanaID(customer, [weak, copy, request, iOS](qint64 macOutcome, qint64 mobileOutcome, bool) {
                const qint64 outcome = iOS ? mobileOutcome : macOutcome;
                platform::Queue::main()->async([weak, copy, request, outcome] {
                    if (const auto self = weak.lock())
                        self->continueAfterAccountCheck(copy, request, outcome);
                });
            });
        });
        return;
    }
    if (type == QLatin1String("RA")) {
        if (consoleProfileError) {
            openRequestWindow(windows_, request);
            return;
        }
        const std::weak_ptr<TSJoinScreenSharing> weak = weak_from_this();
        try {
            outpostSignIn([weak, windows = windows_, request](const platform::OptionalError& error) {
                if (error) {
                    openRequestWindow(windows, request);
                    TS_LOG_INFO_IN("-[TSJoinScreenSharing joinScreenSharingWithDictionary:]_block_invoke_2",
                                   "Error occurred while launching OutpostRepresentativeConsole :%@", platform::description(*error));
                    return;
                }
                if (const auto self = weak.lock())
                    self->executeOutpostJoinSessionApiWithRequestDictionary(request);
            });
        } catch (const std::exception&) {
            TS_LOG_INFO_IN(function, "Exception occurred while launching Outpost Representative Console");
        }
    }
}

void TSJoinScreenSharing::continueAfterAccountCheck(const QVariantMap& copy, QVariantMap request, qint64 outcome) {
    if (outcome != 0) {
        openRequestWindow(windows_, request);
        return;
    }
    updateCorvanaIdForInteractionId(text(copy, CustomerKey), text(copy, InteractionIdKey));
    if (text(copy, SSTypeKey) == QLatin1String("SST")) {
        request.insert(QStringLiteral("SST_CONSULT_TRANSFER"), Yes);
        openRequestWindow(windows_, request);
        return;
    }
    executeTesseraSessionCreation(request);
}

// --- the product's joined session (api 1001) -------------------------------

QVariantMap TSJoinScreenSharing::TWSSessionInitializationWithPayload(const QVariantMap& request) {
    const char* const function = "-[TSJoinScreenSharing TWSSessionInitializationWithPayload:]";
    TS_LOG_DEBUG_IN(function, "START");
    const QVariantMap info = TSUserSession::currentSession()->info();
    const QString notAvailable = localizedText(QStringLiteral("LOC_TSSNotAvailableTitle"));

    QString customer = text(request, CustomerKey);
    QString type = QStringLiteral("EMAIL");
    if (TSUtility::isPhoneNumberAccessEnabledForAdvisor().value_or(false)) {
        if (const auto phone = LTUtility::sharedUtility().getPhoneNumberCorvanaIDFromIXSAPI(customer)) {
            type = QStringLiteral("PHONENUM");
            customer = *phone;
        }
    }
    const QString osType = text(request, IOSSessionKey) == Yes ? QStringLiteral("iOS") : QStringLiteral("macOS");

    QVariantMap input;
    input.insert(QStringLiteral("interactionId"), textOrEmpty(request, InteractionIdKey));
    input.insert(QStringLiteral("communicationMode"), textOrEmpty(request, QStringLiteral("COMMUNICATION_TYPE")));
    input.insert(QStringLiteral("placeStationId"), textOrEmpty(request, QStringLiteral("PLACE_STATION_ID")));
    input.insert(QStringLiteral("origin"), textOrEmpty(request, QStringLiteral("SS_ORIGIN")));
    input.insert(QStringLiteral("caseId"), textOrEmpty(request, QStringLiteral("CASEID")));
    input.insert(QStringLiteral("type"), type);
    if (request.contains(QStringLiteral("Transfer_sessionId")))
        input.insert(QStringLiteral("Transfer_sessionId"), request.value(QStringLiteral("Transfer_sessionId")));
    else
        TS_LOG_INFO_IN(function, "Transfer_sessionId is nil for Transfer scenario");
    if (!text(request, QStringLiteral("CUSTOMER_NAME")).isEmpty())
        input.insert(QStringLiteral("customerName"), request.value(QStringLiteral("CUSTOMER_NAME")));
    if (text(request, QStringLiteral("SS_ORIGIN")) == QLatin1String("QUILLET") && request.contains(QStringLiteral("SERIAL_NO")))
        input.insert(QStringLiteral("QuilletSerialNo"), request.value(QStringLiteral("SERIAL_NO")));
    input.insert(QStringLiteral("lsid"), textOrEmpty(request, QStringLiteral("LSID")));
    input.insert(QStringLiteral("customerCorvanaId"),
                 NSStringTSString::stringByReplacingControlCharacters(customer.trimmed()).toLower());
    input.insert(QStringLiteral("advisorCorvanaId"),
                 info.contains(QStringLiteral("advisorEmailId")) ? info.value(QStringLiteral("advisorEmailId")) : QVariant(notAvailable));
    input.insert(QStringLiteral("advisorZuid"),
                 info.contains(QStringLiteral("advisorZuid")) ? info.value(QStringLiteral("advisorZuid")) : QVariant(notAvailable));
    input.insert(QStringLiteral("osType"), osType);
    input.insert(QStringLiteral("deviceCount"),
                 textOrEmpty(request, osType == QLatin1String("iOS") ? QStringLiteral("iOSDeviceCount") : QStringLiteral("macOSDeviceCount")));
    input.insert(QStringLiteral("tesseraId"), info.contains(QStringLiteral("tesseraId")) ? info.value(QStringLiteral("tesseraId")) : QVariant(QString()));
    input.insert(QStringLiteral("mode"), textOrEmpty(request, QStringLiteral("SWITCH_MODE")));
    const QVariantMap profile = info.value(QStringLiteral("tesseraProfile")).toMap();
    input.insert(QStringLiteral("fromId"), platform::integerValue(profile.value(QStringLiteral("autoLogin"))) != 0
                                               ? textOrEmpty(profile, QStringLiteral("tesseraEmailId"))
                                               : textOrEmpty(info, QStringLiteral("fromId")));
    if (request.contains(QStringLiteral("QUILLETInteractionId")))
        input.insert(QStringLiteral("QUILLETInteractionId"), request.value(QStringLiteral("QUILLETInteractionId")));
    if (info.contains(QStringLiteral("advisorBusinessUnit")))
        input.insert(QStringLiteral("businessUnit"), info.value(QStringLiteral("advisorBusinessUnit")));
    return {{QStringLiteral("api"), platform::number(qint64(1001))}, {QStringLiteral("inputParams"), input}};
}

void TSJoinScreenSharing::executeTesseraSessionCreation(const QVariantMap& joinRequest) {
    const char* const function = "-[TSJoinScreenSharing executeTesseraSessionCreation:]";
    TS_LOG_INFO_IN(function, "%s", function);
    QVariantMap request = joinRequest;
    request.remove(QStringLiteral("primarySession"));
    const std::weak_ptr<TSJoinScreenSharing> weak = weak_from_this();
    TSUtility::getLoggedInMacIOSdevice(text(request, CustomerKey), [weak, request, function](const QList<QByteArray>& macs,
                                                                                          const QList<QByteArray>& mobiles) {
        QVariantMap counted = request;
        counted.insert(QStringLiteral("iOSDeviceCount"), QString::number(mobiles.size()));
        counted.insert(QStringLiteral("macOSDeviceCount"), QString::number(macs.size()));
        const QVariantMap payload = TWSSessionInitializationWithPayload(counted);
        TS_LOG_DEBUG_IN(function, "%s payload=%@", function, payloadForLog(payload));
        const QVariantMap sent = payload.value(QStringLiteral("inputParams")).toMap();
        const auto reply = [weak, counted, sent, function](const QVariant& answer, const platform::OptionalError& error) {
            platform::Queue::main()->async([weak, counted, sent, answer, error, function] {
                TS_LOG_DEBUG_IN(function, "%s returnedData=%@", function, payloadForLog(answer));
                if (const auto self = weak.lock())
                    self->handleSessionCreationReply(counted, sent, answer, error);
            });
        };
        const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
        if (!channel) {
            reply(QVariant(), noChannelError());
            return;
        }
        channel->sendData(payload, reply);
    });
}

void TSJoinScreenSharing::handleSessionCreationReply(const QVariantMap& request, const QVariantMap& sent, const QVariant& reply,
                                                     const platform::OptionalError& error) {
    const char* const function = "-[TSJoinScreenSharing executeTesseraSessionCreation:]_block_invoke_2";
    if (error) {
        TS_LOG_INFO_IN(function, "Join ScreenSharing Tessera Session Error:%@", platform::description(*error));
        if (error->code() == 1106) {
            TSUtility::showInfoSecAlert();
            removeJoinScreenSharingErrorForSSType(QStringLiteral("TS"));
            removeJoinScreenSharingWithInteractionId(text(request, InteractionIdKey));
            return;
        }
        createSessionCreationErrorWithRequestDictionary(request);
        return;
    }
    // A success needs its code and, when it brings them, returned details
    // that are a dictionary; anything else failed.
    const std::optional<qint64> code = responseCodeOf(reply);
    const QVariant returned = reply.toMap().value(QStringLiteral("returnParams"));
    if (!code || *code != 0 || (returned.isValid() && !platform::isDictionary(returned))) {
        TS_LOG_INFO_IN(function, "Join ScreenSharing Tessera Session Failure Response Code:%ld", code.value_or(-1));
        createSessionCreationErrorWithRequestDictionary(request);
        return;
    }
    TS_LOG_INFO_IN(function, "Join ScreenSharing Tessera Session Successful");
    QVariantMap sessionInfo = sent;
    const QVariantMap returnParams = returned.toMap();
    for (auto it = returnParams.cbegin(); it != returnParams.cend(); ++it)
        sessionInfo.insert(it.key(), it.value());
    sessionInfo.insert(QStringLiteral("QuilletSession"), QStringLiteral("Y"));
    if (request.contains(IOSSessionKey))
        sessionInfo.insert(IOSSessionKey, request.value(IOSSessionKey));
    const auto screenSharingRequest = TSScreenSharingRequest::requestWithInfo(sessionInfo);
    screenSharingRequest->addSessionWithInfo(sessionInfo);
    windows_->addScreenSharingRequest(screenSharingRequest);
    removeJoinScreenSharingErrorForSSType(QStringLiteral("TS"));
    removeJoinScreenSharingWithInteractionId(text(sessionInfo, QStringLiteral("interactionId")));
}

// --- the console's joined session (api 2002) --------------------------------

void TSJoinScreenSharing::executeOutpostJoinSessionApiWithRequestDictionary(const QVariantMap& request) {
    const char* const function = "-[TSJoinScreenSharing executeOutpostJoinSessionApiWithRequestDictionary:]";
    TS_LOG_INFO_IN(function, "%s", function);
    const QVariantMap info = TSUserSession::currentSession()->info();
    const QString lsid = textOrEmpty(request, QStringLiteral("LSID"));
    const QString caseId = textOrEmpty(request, QStringLiteral("CASEID"));
    const QVariantMap payload{{QStringLiteral("api"), platform::number(qint64(2002))},
                              {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("tesseraId"), info.value(QStringLiteral("tesseraId"))},
                                                                         {QStringLiteral("caseId"), caseId},
                                                                         {QStringLiteral("lsid"), lsid}}}};
    if (lsid.isEmpty())
        TS_LOG_INFO_IN(function, "LsId not present for Join Outpost Session Api:%@", payloadForLog(payload));
    if (caseId.isEmpty())
        TS_LOG_INFO_IN(function, "Case Id not present for Join Outpost Session Api:%@", payloadForLog(payload));
    const std::weak_ptr<TSJoinScreenSharing> weak = weak_from_this();
    const auto reply = [weak, request](const QVariant& answer, const platform::OptionalError& error) {
        platform::Queue::main()->async([weak, request, answer, error] {
            if (const auto self = weak.lock())
                self->handleConsoleJoinReply(request, answer, error);
        });
    };
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        reply(QVariant(), noChannelError());
        return;
    }
    channel->sendData(payload, reply);
}

void TSJoinScreenSharing::handleConsoleJoinReply(const QVariantMap& request, const QVariant& reply, const platform::OptionalError& error) {
    const char* const function = "-[TSJoinScreenSharing executeOutpostJoinSessionApiWithRequestDictionary:]_block_invoke";
    if (error) {
        TS_LOG_INFO_IN(function, "Join Outpost ScreenSharing Session API Error:%@", platform::description(*error));
        createSessionCreationErrorWithRequestDictionary(request);
        return;
    }
    const std::optional<qint64> code = responseCodeOf(reply);
    if (!code || *code != 0) {
        TS_LOG_INFO_IN(function, "Join Outpost ScreenSharing Session Failure Response Code:%ld", code.value_or(-1));
        if (code == 1086 || code == 1093) {
            TS_LOG_INFO_IN(function, "Ignoring the Outpost Launch Rep Console Error.");
            createOutpostWindowWithLsId(text(request, QStringLiteral("LSID")));
            return;
        }
        createSessionCreationErrorWithRequestDictionary(request);
        return;
    }
    createOutpostWindowWithLsId(text(request, QStringLiteral("LSID")));
    TS_LOG_INFO_IN(function, "Join Outpost ScreenSharing Session Succesfull");
    removeJoinScreenSharingErrorForSSType(QStringLiteral("RA"));
    removeJoinScreenSharingWithInteractionId(text(request, InteractionIdKey));
}

void TSJoinScreenSharing::createOutpostWindowWithLsId(const QString& lsid) {
    TS_LOG_INFO_IN("-[TSJoinScreenSharing createOutpostWindowWithLsId:]", "Creating outpost session with LSID=%@", lsid);
    const auto request = windows_->screenSharingRequestWithID(lsid);
    if (request)
        request->setUserInfoValue(QStringLiteral("isJoinOutpostSessionSuccesful"), true);
    windows_->addScreenSharingRequest(request);
}

void TSJoinScreenSharing::createSessionCreationErrorWithRequestDictionary(const QVariantMap& request) {
    const char* const function = "-[TSJoinScreenSharing createSessionCreationErrorWithRequestDictionary:]";
    TS_LOG_INFO_IN(function, "%s", function);
    const auto place = joinErrorPlace(text(request, SSTypeKey));
    if (!place)
        return;
    const QVariant joinError = QVariant::fromValue(platform::Error(TSUserSession::ServerResponseErrorDomain, place->code));
    TSUserSession::currentSession()->changeInfoValue(place->profileKey, [joinError](const QVariant& value) -> std::optional<QVariant> {
        QVariantMap profile = value.toMap();
        profile.insert(JoinErrorKey, joinError);
        return profile;
    });
    openRequestWindow(windows_, request);
}

// --- the console start -------------------------------------------------------

void TSJoinScreenSharing::outpostSignIn(ConsoleStartHandler completion) {
    const char* const function = "-[TSJoinScreenSharing outpostSignIn:]";
    const QVariantMap consoleProfile = TSUserSession::currentSession()->info().value(QStringLiteral("outpostProfile")).toMap();
    const QVariant saml = consoleProfile.value(QStringLiteral("isSAMLEnabled"));
    if (platform::integerValue(saml) == 1) {
        TS_LOG_INFO_IN(function, "SAML LAUNCH BRC");
        const auto signIn = ConsoleSAMLSignIn::shared();
        signIn->authenticateAndLaunch([signIn, completion](const QString& token, const platform::OptionalError& error) {
            if (error || token.isEmpty()) {
                if (completion)
                    completion(error ? error : std::optional(ConsoleSAMLSignIn::signInFailedError()));
                return;
            }
            platform::Queue::global()->async([signIn, token] { signIn->launchWithToken(token, [] {}); });
            if (completion)
                completion(std::nullopt);
        });
        return;
    }
    TSEventManager::logEventWithEventId(3085, QStringLiteral("Outpost Rep Console Launched"));
    TSUtility::launchOutpostRepConsole([completion, function](const platform::OptionalError& error) {
        TS_LOG_INFO_IN(function, "Outpost launchError=%@", error ? platform::description(*error) : QStringLiteral("(null)"));
        // A console that did not start is a failed start, as a failed sign-in is.
        if (completion)
            completion(error);
    });
}

} // namespace tessera
