#pragma once

// "UPDATE_CASEID": for every pair of LSID and case identifier of the event the
// web service updates the case (api 1007), the host gets the web service's
// response code, and the open sessions of the event's interaction take the
// new case identifier. Entries do not wait for one another.

#include "app/channels/operations/TSOperation.h"

#include <atomic>
#include <optional>

namespace tessera {

class TSScreenSharingCaseIdUpdateEvent : public TSOperation {
public:
    explicit TSScreenSharingCaseIdUpdateEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    static constexpr qint64 UpdateApi = 1007;

    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    void updateCaseIdtoTWS(const CompletionHandler& handler);
    // The api 1007 request of one entry; none when the entry is answered or
    // skipped instead.
    std::optional<QVariantMap> TWSupdateCaseIdWithPayload(const QVariantMap& entry, const CompletionHandler& handler);
    void respondBackToSocketAfterTWSSessionUpdatedCaseID(qint64 code, const CompletionHandler& handler);
    QVariantMap socketResponseWithCode(qint64 code) const;
    void updateCaseIDInSession();

private:
    void replyArrived(const QVariant& reply, const CompletionHandler& handler);
    void requestDone();

    std::atomic<int> pendingRequests_{0};
};

} // namespace tessera
