#pragma once

// One customer request as the web service knows it: its request identifier
// (LSID), the host's interaction, origin, customer and case, and the sessions
// that belong to it, up to the session limit of the bundle table
// "SystemSetting" ("TSSMaxSessionCount"). Used from the main thread and from
// the threads of the operations that create it: every change of the session
// list and every walk over it holds the request's lock.

#include "app/channels/TSCommunicationChannel.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tessera {

class ScreenSharingSession;

class TSScreenSharingRequest : public std::enable_shared_from_this<TSScreenSharingRequest> {
public:
    using SessionHandler = std::function<void(const QVariant& result, const platform::OptionalError& error)>;

    // The exclusive upper bound of the case identifiers made up for "KTRS".
    static constexpr quint32 RandomCaseIdBound = 1410065407;

    // requestWithInfo: a new request from a session information dictionary.
    static std::shared_ptr<TSScreenSharingRequest> requestWithInfo(const QVariantMap& info);
    ~TSScreenSharingRequest();
    TSScreenSharingRequest(const TSScreenSharingRequest&) = delete;
    TSScreenSharingRequest& operator=(const TSScreenSharingRequest&) = delete;

    // A copy of the information dictionary; changes go through setUserInfoValue.
    QVariantMap userInfo() const;
    void setUserInfoValue(const QString& key, const QVariant& value);

    QString LSID() const;
    QString interactionID() const;
    QString origin() const;
    QString primaryCustomerCorvanaID() const;
    QString caseID() const;
    QString customerName() const;

    // The session list; none before the first session.
    std::optional<std::vector<std::shared_ptr<ScreenSharingSession>>> sessions() const;
    // YES while the request holds fewer sessions than "TSSMaxSessionCount"
    // (read afresh; a missing table or key reads as 0).
    bool canAddSessions() const;

    // The new session, or none when no session may be added or none results.
    std::shared_ptr<ScreenSharingSession> addSessionWithInfo(const QVariantMap& info);
    // Stops one session of this request with the handler, then removes it; a
    // session of another request is ignored and its handler not called.
    void removeSession(const std::shared_ptr<ScreenSharingSession>& session, SessionHandler handler);
    // Stops every session and empties the list; the handler is not called.
    void finishWithHandler(SessionHandler handler);

    // The web-service request (api 1111) that ends all sessions of the request.
    QVariantMap jSONForTerminateAllSessionForTWS() const;
    // Sends it on channel 0 and hands the channel's reply and error on unchanged.
    void updateTWSWithTerminateAllSession(TSCommunicationChannel::ReplyHandler handler);

private:
    TSScreenSharingRequest() = default;
    bool canAddSessionsLocked() const TESSERA_REQUIRES(mutex_);
    bool holdsLocked(const std::shared_ptr<ScreenSharingSession>& session) const TESSERA_REQUIRES(mutex_);

    mutable platform::Mutex mutex_;
    QVariantMap userInfo_ TESSERA_GUARDED_BY(mutex_);
    std::optional<std::vector<std::shared_ptr<ScreenSharingSession>>> sessions_ TESSERA_GUARDED_BY(mutex_);
    QString lsid_ TESSERA_GUARDED_BY(mutex_);
    QString interactionId_ TESSERA_GUARDED_BY(mutex_);
    QString origin_ TESSERA_GUARDED_BY(mutex_);
    QString primaryCustomerCorvanaId_ TESSERA_GUARDED_BY(mutex_);
    QString caseId_ TESSERA_GUARDED_BY(mutex_);
    QString customerName_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
