/*
 * Keeps one customer request and the sessions that belong to it. A new request copies fields out
 * of an information dictionary, and sessions are then added, removed or all stopped, within a
 * limit read from the bundle. Readers get copies taken under the request's mutex, while sessions
 * are created and stopped with that mutex released, because a session may call back into its
 * request. The request also builds the message that ends all its sessions on the web service and
 * sends it on channel 0.
 */
#include "app/channels/operations/TSScreenSharingRequest.h"

#include "app/channels/operations/ScreenSharingSession.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>

namespace tessera {

namespace {

const QString LsidInfoKey = QStringLiteral("lsid");

// A missing key gives a null string, because an invalid QVariant converts to one.
// jSONForTerminateAllSessionForTWS depends on that to leave out an absent lsid.
QString textOf(const QVariantMap& info, const QString& key) {
    return info.value(key).toString();
}

qint64 maxSessionCount() {
    // The table is looked up on each call. Without it the limit is 0, and as the session count has
    // to be below the limit, no session can be added.
    const auto table = platform::Bundle::main().dictionaryForResource(QStringLiteral("SystemSetting"));
    return table ? platform::integerValue(table->value(QStringLiteral("TSSMaxSessionCount"))) : 0;
}

} // namespace

std::shared_ptr<TSScreenSharingRequest> TSScreenSharingRequest::requestWithInfo(const QVariantMap& info) {
    TS_LOG_FUNCTION("+[TSScreenSharingRequest requestWithInfo:]");
    TS_LOG_DEBUG("START");
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr, because addSessionWithInfo calls shared_from_this().
    std::shared_ptr<TSScreenSharingRequest> request(new TSScreenSharingRequest());
    // No other thread can know the new object yet; holding the lock satisfies the guard
    // annotations of the members set below.
    platform::MutexLock lock(request->mutex_);
    request->userInfo_ = info;
    request->lsid_ = textOf(info, LsidInfoKey);
    request->origin_ = textOf(info, QStringLiteral("origin"));
    request->primaryCustomerCorvanaId_ = textOf(info, QStringLiteral("customerCorvanaId"));
    request->customerName_ = textOf(info, QStringLiteral("customerName"));
    request->interactionId_ = textOf(info, QStringLiteral("interactionId"));

    const QVariant caseId = info.value(QStringLiteral("caseId"));
    // Only "KTRS" gets a made-up case identifier, and only when none came in: a random number from
    // 0 up to, but not including, RandomCaseIdBound. It goes into caseId_ alone, so userInfo()
    // still shows what was passed in.
    if (textOf(info, QStringLiteral("businessUnit")) == QStringLiteral("KTRS") && caseId.toString().isEmpty())
        request->caseId_ = QString::number(QRandomGenerator::global()->bounded(RandomCaseIdBound));
    else
        request->caseId_ = caseId.toString();
    TS_LOG_DEBUG("END");
    return request;
}

TSScreenSharingRequest::~TSScreenSharingRequest() {
    qInfo().noquote() << QStringLiteral("Screen Sharing Request Dealloc");
}

QVariantMap TSScreenSharingRequest::userInfo() const {
    platform::MutexLock lock(mutex_);
    return userInfo_;
}

void TSScreenSharingRequest::setUserInfoValue(const QString& key, const QVariant& value) {
    // This changes the dictionary alone. The fields copied out at creation keep their values, so
    // setting "lsid" here does not change what LSID() returns.
    platform::MutexLock lock(mutex_);
    userInfo_.insert(key, value);
}

QString TSScreenSharingRequest::LSID() const {
    platform::MutexLock lock(mutex_);
    return lsid_;
}

QString TSScreenSharingRequest::interactionID() const {
    platform::MutexLock lock(mutex_);
    return interactionId_;
}

QString TSScreenSharingRequest::origin() const {
    platform::MutexLock lock(mutex_);
    return origin_;
}

QString TSScreenSharingRequest::primaryCustomerCorvanaID() const {
    platform::MutexLock lock(mutex_);
    return primaryCustomerCorvanaId_;
}

QString TSScreenSharingRequest::caseID() const {
    platform::MutexLock lock(mutex_);
    return caseId_;
}

QString TSScreenSharingRequest::customerName() const {
    platform::MutexLock lock(mutex_);
    return customerName_;
}

std::optional<std::vector<std::shared_ptr<ScreenSharingSession>>> TSScreenSharingRequest::sessions() const {
    // The copy keeps its sessions alive for the caller but may be out of date at once. Once the
    // first addSessionWithInfo has run, the result is a list, possibly an empty one, and no longer
    // nullopt.
    platform::MutexLock lock(mutex_);
    return sessions_;
}

bool TSScreenSharingRequest::canAddSessions() const {
    // The answer holds only for the moment of the call; addSessionWithInfo makes the test again
    // for itself.
    platform::MutexLock lock(mutex_);
    return canAddSessionsLocked();
}

bool TSScreenSharingRequest::holdsLocked(const std::shared_ptr<ScreenSharingSession>& session) const {
    // Sessions are compared by pointer, not by content. The caller must hold mutex_.
    return sessions_ && std::find(sessions_->begin(), sessions_->end(), session) != sessions_->end();
}

bool TSScreenSharingRequest::canAddSessionsLocked() const {
    // With a limit of 2, a request holding one session gives 1 < 2 and has room, while one holding
    // two gives 2 < 2 and is full.
    const auto count = static_cast<qint64>(sessions_ ? sessions_->size() : 0);
    return count < maxSessionCount();
}

std::shared_ptr<ScreenSharingSession> TSScreenSharingRequest::addSessionWithInfo(const QVariantMap& info) {
    TS_LOG_FUNCTION("-[TSScreenSharingRequest addSessionWithInfo:]");
    TS_LOG_DEBUG("START");
    {
        platform::MutexLock lock(mutex_);
        // The list is created even if the limit test below then refuses the session, so from here
        // on sessions_ has a value and the later push_back can rely on it.
        if (!sessions_) {
            TS_LOG_DEBUG("First Session for this Request");
            sessions_.emplace();
        }
        if (!canAddSessionsLocked()) {
            TS_LOG_DEBUG("END");
            return nullptr;
        }
    }
    // The session class is made outside the lock: it may read its parent.
    auto session = ScreenSharingSession::initWithRequest(shared_from_this(), info);
    if (session) {
        TS_LOG_DEBUG("Add Session to the Request's array");
        // The lock was open while the session was made, so the limit is tested again. With a limit
        // of 3 and two sessions held, two threads can both pass the first test; the second to
        // arrive here sees 3 < 3 fail and drops its session.
        platform::MutexLock lock(mutex_);
        if (!canAddSessionsLocked())
            session.reset();  // another thread filled the last place meanwhile
        else
            sessions_->push_back(session);
    }
    TS_LOG_DEBUG("END");
    return session;
}

void TSScreenSharingRequest::removeSession(const std::shared_ptr<ScreenSharingSession>& session,
                                           SessionHandler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingRequest removeSession:withHandler:]");
    TS_LOG_DEBUG("START");
    bool held = false;
    {
        platform::MutexLock lock(mutex_);
        held = session && holdsLocked(session);
    }
    // The session leaves the list once stopWithError has returned, whether or not the handler has
    // been called by then.
    if (held) {
        // Stopped outside the lock: a session may call back into its request.
        session->stopWithError(std::nullopt, std::move(handler));
        platform::MutexLock lock(mutex_);
        // The stop itself or another thread may have removed the session while the lock was open.
        // Without this second test, erase could be given the end iterator, which is undefined
        // behaviour.
        if (holdsLocked(session))
            sessions_->erase(std::find(sessions_->begin(), sessions_->end(), session));
    }
    TS_LOG_DEBUG("END");
}

void TSScreenSharingRequest::finishWithHandler(SessionHandler) {
    TS_LOG_FUNCTION("-[TSScreenSharingRequest finishWithHandler:]");
    TS_LOG_DEBUG("START");
    std::vector<std::shared_ptr<ScreenSharingSession>> stopping;
    {
        // Swapping empties the list before the first session is stopped. A session that calls
        // removeSession from its stop is then no longer held and is ignored, and the loop below
        // walks a local list that nobody else can change.
        platform::MutexLock lock(mutex_);
        if (sessions_)
            stopping.swap(*sessions_);
    }
    for (const auto& session : stopping)
        session->stopWithError(std::nullopt, nullptr);
    TS_LOG_DEBUG("END");
}

QVariantMap TSScreenSharingRequest::jSONForTerminateAllSessionForTWS() const {
    TS_LOG_FUNCTION("-[TSScreenSharingRequest jSONForTerminateAllSessionForTWS]");
    TS_LOG_DEBUG("START");
    const qint64 tesseraId = platform::integerValue(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
    QVariantMap parameters;
    // Only a null lsid is left out, that is, one the information dictionary did not contain.
    if (const QString lsid = LSID(); !lsid.isNull())
        parameters.insert(QStringLiteral("lsid"), lsid);
    parameters.insert(QStringLiteral("reasonCode"), platform::number(qint64(0)));
    parameters.insert(QStringLiteral("reason"), QString(""));
    // The identifier goes through an integer and is sent as decimal text, unlike reasonCode and
    // api, which are sent as numbers.
    parameters.insert(QStringLiteral("tesseraId"), QString::number(tesseraId));
    TS_LOG_DEBUG("END");
    return {{QStringLiteral("api"), platform::number(qint64(1111))}, {QStringLiteral("inputParams"), parameters}};
}

void TSScreenSharingRequest::updateTWSWithTerminateAllSession(TSCommunicationChannel::ReplyHandler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingRequest updateTWSWithTerminateAllSession:]");
    TS_LOG_DEBUG("START");
    // Without a channel 0 nothing is sent and the handler is not called.
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(0))
        channel->sendData(jSONForTerminateAllSessionForTWS(), std::move(handler));
    TS_LOG_DEBUG("END");
}

} // namespace tessera
