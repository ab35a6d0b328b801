/*
 * Starts a support session for one customer, on a START from the host or from the application
 * itself. The work runs as a chain: the paused-customer check, the identifier and host field
 * checks, the account query, the customer check, a look at the requests already open, and the
 * initiation request on channel 0. Its reply becomes a new request or a further session in an open
 * one. A Run object shared by all callbacks carries the input and the flags that let the host and
 * the completion handler each be answered at most once.
 */
#include "app/channels/operations/TSStartOperation.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/HostFieldRules.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSHostRequests.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include <atomic>
#include <mutex>

namespace tessera {

namespace {

const QString QuilletOrigin = QStringLiteral("QUILLET");
const QString StandaloneOrigin = QStringLiteral("STANDALONE");
const QString PrimarySessionKey = QStringLiteral("primarySession");
const QString& UrlErrorDomain = platform::http::UrlError::Domain;
const QString InputParamsKey = QStringLiteral("inputParams");
const QString ReturnParamsKey = QStringLiteral("returnParams");

platform::Mutex identityChecksMutex;
TSStartOperation::IdentityChecks installedIdentityChecks TESSERA_GUARDED_BY(identityChecksMutex);

// The defaults are filled into a copy, so a test may install just one of the two checks and the
// other still comes from TSUtility. Callers also run the checks after the lock is released, so a
// slow check does not hold up other operations.
TSStartOperation::IdentityChecks identityChecks() {
    platform::MutexLock lock(identityChecksMutex);
    TSStartOperation::IdentityChecks checks = installedIdentityChecks;
    if (!checks.loggedInAccounts)
        checks.loggedInAccounts = &TSUtility::loggedInNimbraID;
    if (!checks.validateCustomer)
        checks.validateCustomer = [](const QString& identifier,
                                     const std::function<void(qint64, qint64, bool)>& handler) {
            TSUtility::validateCorvanaID(identifier, handler);
        };
    return checks;
}

// The test is for a value that is there and not null. It does not ask whether the value is a
// string or whether it has any length.
bool isPresentText(const QVariant& value) {
    return value.isValid() && !platform::isNull(value);
}

// "YES" when the device runs iOS.
bool isIOSSession(const QVariantMap& payload) {
    // The match is exact: a missing key, "yes", or a boolean true, which converts to "true", all
    // count as not iOS.
    return payload.value(QStringLiteral("iOSSession")).toString() == QStringLiteral("YES");
}

// Why a reply to the session's start is no answer the start can go on with:
// it has no code, or it tells of a success without the session it made.
std::optional<QString> whatTheReplyLacks(const QVariant& reply) {
    const std::optional<qint64> code = operations::responseCode(reply);
    if (!code)
        return QStringLiteral("The web service's reply has no response code.");
    // A refusal is an answer the start can work with, so it passes even without a session. For
    // example, code 5 with no returnParams passes here and is dealt with in initiated(), while
    // code 0 with no returnParams fails below.
    if (*code != 0)
        return std::nullopt;
    const QVariant returned = reply.toMap().value(ReturnParamsKey);
    // If returnParams is not a dictionary, lsid stays an invalid value and fails the string test
    // below, just like a missing one.
    const QVariant lsid = platform::isDictionary(returned) ? returned.toMap().value(QStringLiteral("lsid")) : QVariant();
    if (!platform::isString(lsid) || lsid.toString().isEmpty())
        return QStringLiteral("The web service's reply names no session.");
    return std::nullopt;
}

QVariantMap mergedInfo(const QVariantMap& inputParams, const QVariantMap& returnParams) {
    // The service's values win, because insert() overwrites an existing key. If the request was
    // sent with lsid "A" and the reply returns lsid "B", the merged dictionary holds "B".
    QVariantMap merged = inputParams;
    for (auto it = returnParams.cbegin(); it != returnParams.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

} // namespace

// State of one execution. Each callback holds it by shared pointer, since the watchdog and the
// replies can run after the function that set them up has returned. The plain fields are filled in
// before the first callback is set up and only read after that; the flags that change later are
// atomic.
struct TSStartOperation::Run {
    CompletionHandler handler;
    QVariantMap payload;
    QString customerIdentifier;
    QString origin;
    // The host's own START, which came through the agent: only a host's
    // message names its message id, the starts the application makes do not.
    bool hostsOwnStart = false;
    // The host hears of this start: its own, or, for a host of the older
    // protocol, any start.
    bool answersHost = false;
    std::atomic<bool> completed{false};
    // Set as soon as the account query returns, with or without an error; the watchdog does
    // nothing once it is set.
    std::atomic<bool> accountsAnswered{false};
    // Kept apart from completed because the two answers are independent: some paths answer only
    // the host, and some only the completion handler.
    std::atomic<bool> hostAnswered{false};

    // This goes by the origin field, while hostsOwnStart goes by the message id. A start may have
    // one without the other, so the two cannot stand in for each other.
    bool isHostRequest() const { return origin == QuilletOrigin; }
    // An lsid means that the start adds a session to a request that exists already; without one
    // the start opens a new request.
    QString lsid() const { return platform::stringValue(payload.value(hostmessage::LsidKey)); }

    // The completion handler runs at most once, whoever comes first (the
    // watchdog or the flow).
    void complete(const QVariant& result, const platform::OptionalError& error) {
        // exchange() sets the flag and returns its old value in one step, so when two threads
        // arrive together only one of them sees false and calls the handler.
        if (!completed.exchange(true) && handler)
            handler(result, error);
    }
};

TSStartOperation::IdentityChecks TSStartOperation::setIdentityChecksForTesting(IdentityChecks checks) {
    // The former set is returned so that a test can put it back when it is done.
    platform::MutexLock lock(identityChecksMutex);
    return std::exchange(installedIdentityChecks, std::move(checks));
}

QString TSStartOperation::normalizedCustomerIdentifier(const QVariant& identifier) {
    // The same form is used for the incoming identifier, for the one sent to the web service and
    // for the comparison with open requests, so case and surrounding spaces make no difference: "
    // ABC " and "abc" both become "abc".
    return NSStringTSString::stringByReplacingControlCharacters(platform::stringValue(identifier).trimmed()).toLower();
}

void TSStartOperation::excecuteWithCompletionHandler(CompletionHandler handler) {
    TS_LOG_FUNCTION("-[TSStartOperation excecuteWithCompletionHandler:]");
    TS_LOG_DEBUG("START");
    auto run = std::make_shared<Run>();
    run->handler = std::move(handler);
    run->payload = message();
    run->customerIdentifier = normalizedCustomerIdentifier(run->payload.value(hostmessage::CustomerCorvanaIdKey));
    run->origin = platform::stringValue(run->payload.value(hostmessage::SsOriginKey));
    const auto mode = neighbours().mode;
    run->hostsOwnStart = run->payload.contains(hostmessage::MessageIdKey);
    // With a newer host, a START that has a message id gives true and a start made by the
    // application gives false; with an older host both give true. In standalone mode the result is
    // false either way.
    run->answersHost = !mode->isStandalone() && (run->hostsOwnStart || !mode->isNewQuillet());

    // The callback owns a strong reference, so the operation lives until the check has answered.
    // shared_from_this() requires that the operation itself is already held by a shared_ptr.
    auto self = std::static_pointer_cast<TSStartOperation>(shared_from_this());
    TSPausedCustomerRequest::initiatePausedCustomerRequest(
        run->customerIdentifier, [self, run](const platform::OptionalError& error) { self->restrictionChecked(run, error); });
    TS_LOG_DEBUG("END");
}

void TSStartOperation::restrictionChecked(const std::shared_ptr<Run>& run, const platform::OptionalError& error) {
    TS_LOG_FUNCTION("-[TSStartOperation excecuteWithCompletionHandler:]_block_invoke");
    if (error) {
        // Not checked at all: the host hears that the web service could not
        // be reached; restricted: that it was refused.
        respondToHost(run, error->domain() == UrlErrorDomain ? WebServiceUnreachable : InvalidFieldOrRefused, run->lsid());
        run->complete(QVariant(), error);
        finish();
        return;
    }
    // The identifier is tested in its normalized form. This test is made only after the
    // restriction check has passed, so a restricted customer is reported as refused and not as
    // having an invalid identifier.
    if (!TSUtility::validateCorvanaId(run->customerIdentifier)) {
        refuseCustomerIdentifier(run, InvalidCustomerIdentifier);
        return;
    }
    // The mandatory fields are asked only of a start whose origin is "QUILLET"; starts of another
    // origin go straight to the account check.
    if (run->isHostRequest()) {
        platform::OptionalError fieldError;
        if (!HostFieldRules::validateForQuilletMandatoryFields(run->payload, &fieldError)) {
            TS_LOG_DEBUG("Mandatory field is not valid: %@", fieldError ? fieldError->domain() : QString());
            respondToHost(run, InvalidFieldOrRefused, run->lsid());
            finish();
            return;
        }
    }
    accountsChecked(run);
}

void TSStartOperation::accountsChecked(const std::shared_ptr<Run>& run) {
    TS_LOG_FUNCTION("-[TSStartOperation validateNimbraAccount:]");
    TS_LOG_DEBUG("START");
    auto self = std::static_pointer_cast<TSStartOperation>(shared_from_this());
    // The account query may hang in the identity service: after 10 s the
    // caller hears of it, and the flow goes on should the answer still come.
    operations::mainQueue()->after(AccountQueryWatchdog, [self, run] {
        // Nothing cancels the timer. It fires in any case and looks at the flag to see whether it
        // is still needed.
        if (run->accountsAnswered.load())
            return;
        // The watchdog answers the host and the caller but does not finish the operation. If the
        // query returns later, the flow goes on from there, and its own answers are swallowed by
        // the flags in Run.
        self->respondToHost(run, NoIdentityAccount, run->lsid());
        run->complete(QVariant(), platform::Error(QStringLiteral("com.corvana.Halyard"), 101,
                                                  localizedText(QStringLiteral("LOC_NimbraCorruptAlertMessage"))));
    });
    platform::OptionalError accountError;
    // The query hands back its result directly, so this thread waits inside the call. That is why
    // the watchdog has to be queued before it.
    const auto accounts = identityChecks().loggedInAccounts(&accountError);
    run->accountsAnswered.store(true);
    if (accountError || !accounts) {
        respondToHost(run, NoIdentityAccount, run->lsid());
        finish();
        TS_LOG_DEBUG("END");
        return;
    }
    // Only the presence of the key counts, whatever its value. Such a start skips the customer
    // check and goes on as if no cache had been reloaded.
    if (run->payload.contains(PrimarySessionKey)) {
        initiate(run, false);
        TS_LOG_DEBUG("END");
        return;
    }
    const bool iOS = isIOSSession(run->payload);
    identityChecks().validateCustomer(run->customerIdentifier, [self, run, iOS](qint64 mac, qint64 mobile, bool reloaded) {
        // The check answers for both kinds of device at once, and the session's kind picks the
        // code. With mac 0 and mobile 2, an iOS session is refused with code 2, while any other
        // session goes on with code 0.
        const qint64 code = iOS ? mobile : mac;
        switch (code) {
        case 0:
            TSEventManager::logEventWithEventId(3038, run->customerIdentifier);
            self->initiate(run, reloaded);
            break;
        case 1:
            TSEventManager::logEventWithEventId(3039, run->customerIdentifier);
            self->refuseCustomerIdentifier(run, code);
            break;
        case 2:
            TSEventManager::logEventWithEventId(3040, run->customerIdentifier);
            self->refuseCustomerIdentifier(run, code);
            break;
        // Other codes are refused in the same way as 1 and 2, only without a logged event.
        default:
            self->refuseCustomerIdentifier(run, code);
            break;
        }
    });
    TS_LOG_DEBUG("END");
}

void TSStartOperation::initiate(const std::shared_ptr<Run>& run, bool cacheReloaded) {
    // If this returns true, the start has been answered and finished already, so nothing may
    // follow.
    if (answeredFromWhatIsOpen(run))
        return;
    QVariantMap payload = run->payload;
    // The marker has done its work once the customer check has been skipped. It is taken out of a
    // copy, so the payload in Run stays as it arrived.
    payload.remove(PrimarySessionKey);
    const QVariantMap request = TWSSessionInitializationWithPayload(payload);
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        respondToHost(run, WebServiceUnreachable, run->lsid());
        run->complete(QVariant(), platform::Error(UrlErrorDomain, 750, QStringLiteral("Missing/Invalid necessary details.")));
        finish();
        return;
    }
    auto self = std::static_pointer_cast<TSStartOperation>(shared_from_this());
    // The request is captured along with the run because the reply is later merged with the
    // parameters that were sent.
    channel->sendData(request, [self, run, request, cacheReloaded](const QVariant& reply, const platform::OptionalError& error) {
        self->initiated(run, request, reply, error, cacheReloaded);
    });
}

bool TSStartOperation::answeredFromWhatIsOpen(const std::shared_ptr<Run>& run) {
    // True means that the start has been answered and the operation finished here; false means
    // that the web service has to be asked.
    TS_LOG_FUNCTION("-[TSStartOperation processValidCustomerCorvanaIDWithPayload:responseCode:block:isIXSCacheReloaded:]");
    const auto windows = neighbours().windows;
    // The lambda returns true so that a branch can refuse and leave the method in one statement.
    // It captures by reference, which holds because it is called only while this method runs.
    const auto refuse = [&](const QString& lsid, const QString& reason) {
        TS_LOG_INFO("No session is started: %@", reason);
        respondToHost(run, InvalidFieldOrRefused, lsid, reason);
        run->complete(QVariant(), platform::Error(operations::WebServiceRefusalDomain, -1, reason));
        finish();
        return true;
    };
    const QString lsid = run->lsid();
    if (!lsid.isEmpty()) {
        // A further device for a request whose window is full.
        const auto request = windows->screenSharingRequestWithID(lsid);
        // An lsid that no window knows is let through as well; initiated() then builds a request
        // for it from the reply.
        if (!request || request->canAddSessions())
            return false;
        windows->showMaxSessionAlert(request);
        return refuse(lsid, TabLimitReason);
    }
    // The search below is made only for a START of the host. The application's own start may open
    // another request for a customer who already has one.
    if (!run->hostsOwnStart)
        return false;
    // The host's START of an interaction or a customer that a session serves.
    const QString interaction = platform::stringValue(run->payload.value(hostmessage::InteractionIdKey));
    for (const auto& request : windows->advisorWindowRequests()) {
        const auto sessions = request ? request->sessions() : std::nullopt;
        // A request without sessions serves nobody at the moment, so it does not stand in the way
        // of a new start.
        if (!sessions || sessions->empty())
            continue;
        const QVariantMap info = request->userInfo();
        // The identifier may be stored under either key, since the initiation for a host request
        // sends it under both. An empty one must not match, or two starts without an interaction
        // would be taken for the same.
        const bool sameInteraction =
            !interaction.isEmpty()
            && (platform::stringValue(info.value(QStringLiteral("interactionId"))) == interaction
                || platform::stringValue(info.value(QStringLiteral("QUILLETInteractionId"))) == interaction);
        // The stored identifier is normalized before the comparison because the one in Run already
        // is.
        const bool sameCustomer = normalizedCustomerIdentifier(info.value(QStringLiteral("customerCorvanaId"))) == run->customerIdentifier;
        // Both matches are tested first, as each alone means a refusal. With an open session for
        // interaction A and customer c1, a START for A and c1 is told success with the running
        // LSID, B and c1 is refused because of the customer, A and c2 because of the interaction,
        // and B and c2 moves on to the next request.
        if (sameInteraction && sameCustomer) {
            // Asked again (a host that did not hear its answer): it hears of
            // the session that runs.
            TS_LOG_INFO("The interaction's session runs: the host hears of it again");
            respondToHost(run, 0, request->LSID());
            run->complete(QVariant(), std::nullopt);
            finish();
            return true;
        }
        if (sameCustomer)
            return refuse(QString(), CustomerInSessionReason);
        if (sameInteraction)
            return refuse(QString(), InteractionInSessionReason);
    }
    return false;
}

void TSStartOperation::initiated(const std::shared_ptr<Run>& run, const QVariantMap& request, const QVariant& reply,
                                 const platform::OptionalError& channelError, bool cacheReloaded) {
    TS_LOG_FUNCTION("-[TSStartOperation processTWSSessionResponse:originalPayload:block:]");
    TS_LOG_DEBUG("START");
    platform::OptionalError error = channelError;
    // The reply is examined only if the channel itself reported no error, so a channel error is
    // not replaced by a complaint about an empty reply.
    if (!error)
        if (const auto lacking = whatTheReplyLacks(reply))
            error = platform::Error(UrlErrorDomain, platform::http::UrlError::BadServerResponse, *lacking);
    if (error) {
        TS_LOG_ERROR("The session's start failed: %@", error->localizedDescription());
        // Whatever failed, the host hears that no usable answer came.
        respondToHost(run, WebServiceUnreachable, run->lsid());
        run->complete(QVariant(), error);
        finish();
        TS_LOG_DEBUG("END");
        return;
    }

    const QVariantMap replyMap = reply.toMap();
    const QVariantMap inputParams = request.value(InputParamsKey).toMap();
    const QVariantMap returnParams = replyMap.value(ReturnParamsKey).toMap();
    // Read from the parameters that were sent. A start of this origin gets its result through the
    // completion handler and not as a window opened here.
    const bool standaloneOrigin = inputParams.value(QStringLiteral("origin")).toString() == StandaloneOrigin;
    // A reply without a code has already been turned into an error above, so the fallback 0 cannot
    // pass for a success.
    const qint64 code = operations::responseCode(reply).value_or(0);
    if (code != 0) {
        const QVariant message = replyMap.value(QStringLiteral("responseMessage"));
        if (!standaloneOrigin)
            respondToHost(run, InvalidFieldOrRefused, run->lsid());
        run->complete(QVariant(), operations::webServiceRefusal(code, message));
        finish();
        TS_LOG_DEBUG("END");
        return;
    }

    const QString lsid = run->lsid();
    const auto windows = neighbours().windows;
    std::shared_ptr<TSScreenSharingRequest> screenSharingRequest;
    // Without an lsid in the payload the start opened a new request; the service's own lsid is in
    // returnParams.
    if (lsid.isEmpty()) {
        if (standaloneOrigin) {
            QVariantMap replyCopy = replyMap;
            // No request object is made for a standalone start here. The caller gets sent and
            // returned parameters merged under "mergeParams".
            replyCopy.insert(QStringLiteral("mergeParams"), mergedInfo(inputParams, returnParams));
            run->complete(replyCopy, std::nullopt);
            finish();
            TS_LOG_DEBUG("END");
            return;
        }
        screenSharingRequest = screenSharingRequestWithOriginalPayload(request, replyMap);
        windows->addScreenSharingRequest(screenSharingRequest);
        run->complete(replyMap, std::nullopt);
    } else {
        // Stays empty when no window knows the lsid; a standalone caller then gets an invalid
        // value in place of a reply.
        std::optional<QVariantMap> replyCopy;
        bool sessionAdded = false;
        screenSharingRequest = windows->screenSharingRequestWithID(lsid);
        if (screenSharingRequest) {
            QVariantMap info = mergedInfo(inputParams, returnParams);
            // The list has to be read before the session is added, since the mark says whether
            // this is the request's first session: "Y" with no session held, "N" with one or more.
            const auto held = screenSharingRequest->sessions();
            info.insert(QStringLiteral("QuilletSession"),
                        !held || held->empty() ? QStringLiteral("Y") : QStringLiteral("N"));
            sessionAdded = screenSharingRequest->addSessionWithInfo(info) != nullptr;
            replyCopy = replyMap;
            replyCopy->insert(QStringLiteral("mergeParams"), info);
        } else {
            screenSharingRequest = screenSharingRequestWithOriginalPayload(request, replyMap);
            // The request was built a moment ago and its builder does not return the added
            // session, so the list shows whether the session was accepted.
            const auto held = screenSharingRequest->sessions();
            sessionAdded = held && !held->empty();
        }
        if (standaloneOrigin)
            run->complete(replyCopy ? QVariant(*replyCopy) : QVariant(), std::nullopt);
        else if (sessionAdded)
            windows->addScreenSharingRequest(screenSharingRequest);
        else {
            windows->showMaxSessionAlert(screenSharingRequest);
            // This refusal sets hostAnswered, so the success answer near the end of the method no
            // longer goes out for this start.
            respondToHost(run, InvalidFieldOrRefused, lsid);
        }
    }

    // The host hears of its own STARTs, and of a request's first session.
    const auto sessions = screenSharingRequest->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>());
    // The last session in the list is taken as the newest, since sessions are appended. The list
    // can be empty if the request accepted none, and back() on an empty vector is undefined, so
    // that is tested first.
    if (cacheReloaded && !sessions.empty() && sessions.back()->kind() == ScreenSharingSession::Kind::ScreenSharing) {
        const bool standalone = neighbours().mode->isStandalone();
        TSEventManager::logEventWithIdentifier(
            2031, sessions.back()->userInfo().value(QStringLiteral("sessionId")),
            standalone ? QStringLiteral("Reloading IXS cache session was successful for Corvana Id.")
                       : QStringLiteral("Reloading IXS cache session was successful for Corvana Id from Quillet."));
    }
    // When the application adds a second device, the size is 2 and the host hears nothing. When
    // the host's own START does so, it is answered all the same.
    if (sessions.size() <= 1 || run->hostsOwnStart)
        respondToHost(run, code, platform::stringValue(returnParams.value(QStringLiteral("lsid"))));
    finish();
    TS_LOG_DEBUG("END");
}

void TSStartOperation::refuseCustomerIdentifier(const std::shared_ptr<Run>& run, qint64 code) {
    TS_LOG_FUNCTION("-[TSStartOperation processInvalidCustomerCorvanaIDWithResponseCode:block:]");
    // The host's own START hears of its refusal whatever it names; a start
    // of the application's own only when it opened no request.
    if (run->lsid().isEmpty() || run->hostsOwnStart)
        respondToHost(run, code, run->lsid());
    TS_LOG_DEBUG("Customer's nimbra id is invalid. Reason is %@", QString::number(code));
    // The caller gets the same text and the code -1 whatever the reason was; the particular code
    // goes only to the host and the log.
    run->complete(QVariant(), platform::Error(operations::WebServiceRefusalDomain, -1,
                                              localizedText(QStringLiteral("LOC_TSSCorvanaID_NOT_VERIFIED"))));
    finish();
}

void TSStartOperation::respondToHost(const std::shared_ptr<Run>& run, qint64 code, const QString& lsid, const QString& reason) {
    // Once, whoever comes first (the watchdog or the flow).
    if (!run->answersHost || run->hostAnswered.exchange(true))
        return;
    // The run is marked as answered even if there is no channel 1, so a later call does not try
    // again.
    const auto channel = TSCommunicationChannel::channelWithIdentifier(1);
    if (!channel)
        return;
    channel->sendData(socketResponseWithCode(code, lsid, reason), [run](const QVariant&, const platform::OptionalError& error) {
        // A failed send reaches the caller only if the handler has not run yet. In the paths that
        // complete right after answering, the earlier result usually stands.
        if (error)
            run->complete(QVariant(), error);
    });
}

QVariantMap TSStartOperation::socketResponseWithCode(qint64 code, const QString& lsid, const QString& reason) const {
    TS_LOG_FUNCTION("-[TSStartOperation socketResponseWithCode:LSID:]");
    TS_LOG_DEBUG("resonse code %ld", code);
    using namespace hostmessage;
    const QVariantMap payload = message();
    // The lsid key is present in each reply; a null string is replaced by an empty one.
    QVariantMap reply{{MessageIdKey, platform::number(HostMessageId)},
                      {ResponseCodeKey, platform::number(code)},
                      {LsidKey, lsid.isNull() ? QString("") : lsid}};
    const QVariant interaction = payload.value(InteractionIdKey);
    // Like the lsid, the interaction key is present in each reply, even when the START named none.
    reply.insert(InteractionIdKey, isPresentText(interaction) ? interaction : QVariant(QString("")));
    // The newer protocol's transaction: the reply finds its request by it.
    putIfPresent(reply, TxnGuidKey, payload.value(TxnGuidKey));
    // The text goes along only for refusals that give one, such as a full request or a customer
    // already in a session.
    if (!reason.isEmpty())
        reply.insert(MessageKey, reason);
    putIfPresent(reply, ApiVersionKey, operations::apiVersion());
    return reply;
}

QVariantMap TSStartOperation::TWSSessionInitializationWithPayload(const QVariantMap& payload) const {
    using namespace hostmessage;
    const QVariantMap info = TSUserSession::currentSession()->info();
    const bool hostRequest = payload.value(SsOriginKey).toString() == QuilletOrigin;
    const QString notAvailable = localizedText(QStringLiteral("LOC_TSSNotAvailableTitle"));
    // Takes a value of the signed-in advisor, or the fallback when it is missing or null, so the
    // keys filled through it are present in each request.
    const auto infoOr = [&](const char* key, const QVariant& fallback) {
        const QVariant value = info.value(QLatin1String(key));
        return isPresentText(value) ? value : fallback;
    };

    QVariantMap parameters;
    putIfPresent(parameters, QStringLiteral("interactionId"), payload.value(InteractionIdKey));
    // A host's interaction is sent under a second key too. Both end up in the request's
    // information dictionary, where answeredFromWhatIsOpen compares them with later STARTs.
    if (hostRequest)
        putIfPresent(parameters, QStringLiteral("QUILLETInteractionId"), payload.value(InteractionIdKey));
    putIfPresent(parameters, QStringLiteral("selfsureVerifiedCustomer"), payload.value(QStringLiteral("selfsureVerifiedCustomer")));
    putIfPresent(parameters, QStringLiteral("communicationMode"), payload.value(CommunicationTypeKey));
    putIfPresent(parameters, QStringLiteral("placeStationId"), payload.value(PlaceStationIdKey));
    putIfPresent(parameters, QStringLiteral("origin"), payload.value(SsOriginKey));
    putIfPresent(parameters, QStringLiteral("caseId"), payload.value(CaseIdKey));
    putIfPresent(parameters, QStringLiteral("type"), payload.value(QStringLiteral("type")));
    putIfPresent(parameters, QStringLiteral("lmToken"), payload.value(QStringLiteral("lmToken")));

    QString osType = QStringLiteral("macOS");
    // Anything that is not an iOS session is sent as "macOS". "visionOS" needs both the "YES" mark
    // in the payload and an environment that is connecting to a Vision Pro.
    if (isIOSSession(payload)) {
        osType = neighbours().environment->connectingToVisionPro() ? QStringLiteral("visionOS") : QStringLiteral("iOS");
    }
    parameters.insert(QStringLiteral("osType"), osType);

    // The name is left out when it is empty, so the request does not carry a blank customer name.
    if (!platform::stringValue(payload.value(CustomerNameKey)).isEmpty())
        parameters.insert(QStringLiteral("customerName"), payload.value(CustomerNameKey));
    if (hostRequest)
        putIfPresent(parameters, QStringLiteral("QuilletSerialNo"), payload.value(SerialNoKey));
    const QVariant lsid = payload.value(LsidKey);
    // The lsid is sent even when the payload has none, unlike the optional keys above.
    parameters.insert(QStringLiteral("lsid"), isPresentText(lsid) ? lsid : QVariant(QString("")));
    // Sent in normalized form, which is the same form the checks before this step have tested.
    parameters.insert(QStringLiteral("customerCorvanaId"), normalizedCustomerIdentifier(payload.value(CustomerCorvanaIdKey)));
    parameters.insert(QStringLiteral("advisorCorvanaId"), infoOr("advisorEmailId", notAvailable));
    parameters.insert(QStringLiteral("advisorZuid"), infoOr("advisorZuid", notAvailable));
    parameters.insert(QStringLiteral("tesseraId"), infoOr("tesseraId", QString("")));
    putIfPresent(parameters, QStringLiteral("mode"), payload.value(SwitchModeKey));

    const QVariantMap profile = info.value(QStringLiteral("tesseraProfile")).toMap();
    // With automatic login set to a non-zero value, the sender is the address in the profile;
    // otherwise it is the "fromId" of the session information.
    if (platform::integerValue(profile.value(QStringLiteral("autoLogin"))) != 0)
        putIfPresent(parameters, QStringLiteral("fromId"), profile.value(QStringLiteral("tesseraEmailId")));
    else
        putIfPresent(parameters, QStringLiteral("fromId"), info.value(QStringLiteral("fromId")));

    const QVariant iOSSession = payload.value(QStringLiteral("iOSSession"));
    // The web service gets a definite "NO" when the payload says nothing; a value that is present
    // is passed on unchanged.
    parameters.insert(QStringLiteral("iOSSession"), isPresentText(iOSSession) ? iOSSession : QVariant(QStringLiteral("NO")));
    // These keys have the same name in the payload and in the request, so they are copied in a
    // loop.
    for (const char* key : {"sessionType", "isTrainingSession", "deviceCount"})
        putIfPresent(parameters, QLatin1String(key), payload.value(QLatin1String(key)));

    return {{QStringLiteral("api"), platform::number(InitiationApi)}, {InputParamsKey, parameters}};
}

std::shared_ptr<TSScreenSharingRequest> TSStartOperation::screenSharingRequestWithOriginalPayload(const QVariantMap& request,
                                                                                                  const QVariantMap& reply) {
    QVariantMap info = mergedInfo(request.value(InputParamsKey).toMap(), reply.value(ReturnParamsKey).toMap());
    // Set to "Y" without a test, because the session added below is the first one of a new
    // request.
    info.insert(QStringLiteral("QuilletSession"), QStringLiteral("Y"));
    auto screenSharingRequest = TSScreenSharingRequest::requestWithInfo(info);
    // The result is not looked at here: with a limit of 0, or if the session cannot be made, the
    // request comes back with an empty list. The caller reads sessions() to find out.
    screenSharingRequest->addSessionWithInfo(info);
    return screenSharingRequest;
}

} // namespace tessera
