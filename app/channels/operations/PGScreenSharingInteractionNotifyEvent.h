#pragma once

// "INTERACTION_NOTIFY": the host transfers an interaction to this advisor, or
// lets the advisor take over a consulted one. The event is answered at once;
// then a consult takeover moves the advisor's own request to the primary
// interaction (api 1015), and otherwise the interaction's active sessions are
// looked up (api 1010) and, unless the session is already open here, a join
// goes to the join bookkeeping with a notification for the advisor. The web
// service's answers are handled on the main queue and only logged when they
// fail.

#include "app/channels/operations/TSOperation.h"

#include "platform/Mutex.h"
#include "platform/UserNotificationCenter.h"

#include <optional>

namespace tessera {

class TSScreenSharingRequest;

class PGScreenSharingInteractionNotifyEvent : public TSOperation {
public:
    explicit PGScreenSharingInteractionNotifyEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    // The reply; for code 0 the transfer processing starts first.
    QVariantMap socketResponseWithCode(qint64 code, const QString& responseMessage);

    void executeConsultTakeoverFlow();
    void executeUpdatePrimaryInteractionIdFromScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request,
                                                                   const QString& interactionId);
    void executeGetAllActiveSessionsApiWithInteractionId(const QString& interactionId);
    void createOutpostRequestObjectWithDictionary(const QVariantMap& join);

    // The notification that the last join notification returned.
    std::optional<platform::NotificationRequest> joinNotification() const;

private:
    void startTransferProcessing();
    QVariantMap firstParameter() const;
    void activeSessionsArrived(const QString& interactionId, const QVariant& reply, const platform::OptionalError& error);
    void notifyJoin(const QString& interactionId, const QVariantMap& join, const QString& shareType, const QString& lsid);

    mutable platform::Mutex notificationMutex_;
    std::optional<platform::NotificationRequest> joinNotification_ TESSERA_GUARDED_BY(notificationMutex_);
};

} // namespace tessera
