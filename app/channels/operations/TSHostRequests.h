#pragma once

// Small host events and requests: the host stops an interaction, asks for the
// open sessions or reports a session's end, and the restriction check of a
// customer that the start flows make before a session starts.

#include "app/channels/operations/TSOperation.h"

#include <functional>

namespace tessera {

// The host stops the sessions of one interaction: they are stopped, the join
// bookkeeping is cleared and the host is answered (once, after the first run
// of the windows' stop handler).
class HYStopPrimaryInteractionOperation : public TSOperation {
public:
    explicit HYStopPrimaryInteractionOperation(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;

private:
    void answerAfterStop(const QString& interactionId);
};

// "GET_ACTIVE_SESSIONS": one EVENT_PARAM entry per session of every open window.
class TSScreenSharingActiveSessionsIdEvent : public TSOperation {
public:
    explicit TSScreenSharingActiveSessionsIdEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// The host's session-ended event: accepted, nothing to do.
class TSScreenSharingEndedEvent : public TSOperation {
public:
    explicit TSScreenSharingEndedEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// Asks the web service (api 1064) whether a customer identifier is restricted.
class TSPausedCustomerRequest {
public:
    using Block = std::function<void(const platform::OptionalError& error)>;

    // Calls the block once: with error -1 of "TWSResponse" for a restricted
    // customer, with the channel's error when the check could not be made (the
    // check fails closed), and with none otherwise.
    static void initiatePausedCustomerRequest(const QString& customerIdentifier, Block block);
};

} // namespace tessera
