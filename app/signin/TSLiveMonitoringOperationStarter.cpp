#include "app/signin/TSLiveMonitoringOperationStarter.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const QString StartOperationMessageId = QStringLiteral("1000");

class MonitoredSession : public TSLiveMonitoringSession {
public:
    explicit MonitoredSession(const std::shared_ptr<ScreenSharingSession>& session) : session_(session) {}
    QVariantMap userInfo() const override {
        const auto session = session_.lock();
        return session ? session->userInfo() : QVariantMap();
    }
    void stopWithError(const platform::Error& error) override {
        if (const auto session = session_.lock())
            session->stopWithError(error, nullptr);
    }
    bool isGone() const { return session_.expired(); }

private:
    std::weak_ptr<ScreenSharingSession> session_;
};

// The request owns its session; once the session has left the request, the
// monitored session is gone.
class MonitoredRequest : public TSLiveMonitoringRequest {
public:
    MonitoredRequest(std::shared_ptr<TSScreenSharingRequest> request, const std::shared_ptr<ScreenSharingSession>& session)
        : request_(std::move(request)), session_(std::make_shared<MonitoredSession>(session)) {}
    std::shared_ptr<TSLiveMonitoringSession> session() const override {
        return session_->isGone() ? nullptr : session_;
    }

private:
    std::shared_ptr<TSScreenSharingRequest> request_;
    std::shared_ptr<MonitoredSession> session_;
};

} // namespace

bool TSLiveMonitoringOperationStarter::closeConflictingRequestWindows() {
    return TSLiveMonitoringHandler::neighbours().windows->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring();
}

void TSLiveMonitoringOperationStarter::startOperation(const QVariantMap& request, StartCompletion completion) {
    const auto operation = TSOperation::operationWithID(StartOperationMessageId, request);
    if (!operation) {
        completion(QVariant(), platform::Error(QStringLiteral("com.corvana.Tessera.Operation.StartOperation"), -1,
                                               QStringLiteral("No start operation")));
        return;
    }
    operation->excecuteWithCompletionHandler(std::move(completion));
}

std::shared_ptr<TSLiveMonitoringRequest> TSLiveMonitoringOperationStarter::openRequest(const QVariantMap& sessionInfo) {
    const auto request = TSScreenSharingRequest::requestWithInfo(sessionInfo);
    const auto session = request ? request->addSessionWithInfo(sessionInfo) : nullptr;
    if (!session)
        return nullptr;
    TSLiveMonitoringHandler::neighbours().windows->addScreenSharingRequest(request);
    return std::make_shared<MonitoredRequest>(request, session);
}

} // namespace tessera
