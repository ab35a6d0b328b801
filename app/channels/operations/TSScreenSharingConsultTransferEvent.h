#pragma once

// "CONSULT_TRANSFER": the host has started a consultation with, or a transfer
// to, another advisor for a running session. The web service hears of it
// (api 1004 for the older protocol, 1013 for the newer one) and the host gets
// its response code; a request that could not be made (no reply) is answered
// with -1, never as a success.

#include "app/channels/operations/TSOperation.h"

#include <optional>

namespace tessera {

class TSScreenSharingConsultTransferEvent : public TSOperation {
public:
    explicit TSScreenSharingConsultTransferEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    // The code of an event that could not be carried out.
    static constexpr qint64 NotProcessedCode = -1;

    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    void updateTransferConsultEventTWS(const CompletionHandler& handler);
    QVariantMap TWSTransferConsultWithPayload() const;
    std::optional<QVariantMap> TWSPGTransferConsultWithPayload() const;
    void respondBackToSocketAfterTWSSessionUpdatedCaseID(qint64 code, const CompletionHandler& handler);
    QVariantMap socketResponseWithCode(qint64 code) const;
};

} // namespace tessera
