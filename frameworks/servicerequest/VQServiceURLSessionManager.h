#pragma once

#include "platform/Mutex.h"
#include "platform/http/SessionDelegate.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class VQServiceConfig;
class VQServiceConnection;
class VQServiceSessionToken;

namespace platform {
class OperationQueue;
}
namespace platform::http {
class Session;
class SessionTask;
} // namespace platform::http

// The URL sessions of one service, its current session token, and the queues on
// which connection outcomes are delivered.
//
// Requests without progress handlers run on the default session and report through
// their completion closures. Requests with progress handlers run on the
// file-transfer session, whose events come here as its delegate and go on to the
// task's connection through callBackQ, one at a time and in order.
class VQServiceURLSessionManager : public platform::http::SessionDelegate,
                                   public std::enable_shared_from_this<VQServiceURLSessionManager> {
public:
    static std::shared_ptr<VQServiceURLSessionManager> initWithConfig(const VQServiceConfig& config);
    ~VQServiceURLSessionManager() override;

    const std::shared_ptr<platform::http::Session>& defaultSession() const { return defaultSession_; }
    const std::shared_ptr<platform::http::Session>& fileTransferSession() const { return fileTransferSession_; }
    platform::OperationQueue& callBackQ() const { return *callBackQ_; }
    // Where every connection outcome is handed to the engine, one at a time.
    platform::OperationQueue& connectionCompletionQ() const { return *connectionCompletionQ_; }

    // The application-provided server session, whose headers go with every request.
    std::shared_ptr<const VQServiceSessionToken> authToken() const;
    void setAuthToken(std::shared_ptr<const VQServiceSessionToken> token);

    void setConnectionForTask(const std::shared_ptr<VQServiceConnection>& connection,
                              const platform::http::SessionTask& task);
    void removeConnectionForTask(const platform::http::SessionTask& task);
    std::shared_ptr<VQServiceConnection> connectionForTask(const platform::http::SessionTask& task) const;

    // Invalidates both sessions, cancelling their tasks.
    void invalidate();

    // The file-transfer session's events.
    void didSendBodyData(platform::http::SessionTask& task, qint64 bytesSent, qint64 totalBytesSent,
                         qint64 totalBytesExpectedToSend) override;
    void didReceiveData(platform::http::SessionTask& task, const QByteArray& data) override;
    void didCompleteWithError(platform::http::SessionTask& task, const platform::OptionalError& error) override;

private:
    VQServiceURLSessionManager();

    std::shared_ptr<platform::http::Session> defaultSession_;
    std::shared_ptr<platform::http::Session> fileTransferSession_;
    std::unique_ptr<platform::OperationQueue> callBackQ_;
    std::unique_ptr<platform::OperationQueue> connectionCompletionQ_;

    mutable platform::Mutex tokenLock_;
    std::shared_ptr<const VQServiceSessionToken> authToken_ TESSERA_GUARDED_BY(tokenLock_);

    mutable platform::Mutex mapLock_;
    std::map<quint64, std::shared_ptr<VQServiceConnection>> task_connection_map_ TESSERA_GUARDED_BY(mapLock_);
};
