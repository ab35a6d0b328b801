#pragma once

// Host events (messages 1002 and 2002) and the events the application sends
// the host: the dispatcher by event type, the two-phase events that wait for
// the host's reply through the operation list, the inert session-success
// event, and the terminate notice sent before the application quits.

#include "app/channels/operations/TSOperation.h"

namespace tessera {

// Runs the class that EventMapping names for the message's EVENT_TYPE, with
// this operation's message and completion handler; that instance is not
// listed, only the dispatcher is (until it has handed the event on).
class TSScreenSharingEvents : public TSOperation {
public:
    explicit TSScreenSharingEvents(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// "SHARE_SESSION_KEY": the remote-support console's session key for the host.
// First run: sends the event with a new TXN_GUID and keeps the handler; the
// host's reply with that TXN_GUID runs it again and calls the handler once.
class PGScreenSharingShareSessionKeyEvent : public TSOperation {
public:
    explicit PGScreenSharingShareSessionKeyEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// "SESSION_STATUS", two-phase like the share-session-key event.
class PGScreenSharingSessionStatusEvent : public TSOperation {
public:
    explicit PGScreenSharingSessionStatusEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// Sends a message its creator has built (the customer-information update) and
// hands the host's reply to the handler.
class TSScreenSharingCustomerMachineDetailsEvent : public TSOperation {
public:
    explicit TSScreenSharingCustomerMachineDetailsEvent(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
    // The first phase: the message as it stands, on channel 1 unless standalone.
    void sendSocketEndEvent(CompletionHandler handler);
};

// Running it does nothing.
class TSScreenSharingUpdateSessionSuccess : public TSOperation {
public:
    explicit TSScreenSharingUpdateSessionSuccess(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

// Tells the host the application quits (message 1100), then quits.
class TSTerminateOperation : public TSOperation {
public:
    explicit TSTerminateOperation(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    static constexpr qint64 TerminateMessageId = 1100;
    void excecuteWithCompletionHandler(CompletionHandler handler) override;
};

} // namespace tessera
