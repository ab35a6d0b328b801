#pragma once

// The host ends a screen-sharing session (message 1001, by LSID): the web
// service terminates it (api 1111), the windows stop it locally, and the host
// gets message 1001 with the outcome (the advisor's answer in the window), at
// once when the user default "delimiter" is set, else 4 s later on the main
// queue. A web service that does not answer counts as one that agreed: the
// session ends here all the same. A refused termination leaves the session
// running, goes to the completion handler, and the host is told the
// service's code and message: a host is never left waiting.

#include "app/channels/operations/TSOperation.h"

#include <chrono>

namespace tessera {

class TSStopOperation : public TSOperation {
public:
    explicit TSStopOperation(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    static constexpr qint64 StopMessageId = 1001;
    static constexpr qint64 TerminateApi = 1111;
    static constexpr std::chrono::seconds ReplyDelay{4};
    // The most of the service's message that a refused stop passes on to the host.
    static constexpr qsizetype MaxReasonLength = 200;

    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    static QVariantMap TWSTerminateRequestWithLSID(const QVariant& lsid, const QVariant& reason);
    static QVariantMap socketTerminateResponseWithCode(qint64 code, const QString& reason);

private:
    void terminated(const QVariant& reply, const platform::OptionalError& error, const CompletionHandler& handler);
    void stopLocally();
    void stoppedLocally(const QVariant& result);
    void reply(qint64 code, const QString& reason);

    // On the main queue: the host has its answer (the windows report each outcome).
    bool replied_ = false;
};

} // namespace tessera
