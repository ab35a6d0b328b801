#pragma once

// The start request of a host of the newer protocol: checks the advisor's
// access for the share type, validates the host's fields (or takes the
// training branch for interaction "DEAF"), answers the host at once with an
// echo reply and hands the request to the windows, whose window starts the
// session later. After every start request the agent is told to stop its
// automatic-registration retries.

#include "app/channels/operations/TSOperation.h"

namespace tessera {

class PGStartOpeartion : public TSOperation {
public:
    explicit PGStartOpeartion(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    static inline const QString ValidationErrorDomain = QStringLiteral("com.corvana.Tessera.Operation.StartOperation");
    static inline const QString TrainingInteractionId = QStringLiteral("DEAF");

    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    // Builds the reply, sends it to the host and calls the handler with it.
    void responseWithCode(qint64 code, const QString& message, const CompletionHandler& handler);
    // YES when the request may start; otherwise NO and an error (code 1, the
    // reply text under "message" of its user info).
    static bool validateForQuilletMandatoryFields(const QVariantMap& request, platform::OptionalError* error);
};

} // namespace tessera
