#pragma once

#include "VQServiceRequest.h"

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/http/Response.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQServiceConfig;
class VQServiceURLSessionManager;

namespace platform::http {
class Request;
class SessionTask;
} // namespace platform::http

// The operation that carries one request to the server: it builds the URL
// request, runs it as a task of the manager's URL sessions and hands (response,
// body, error) to its completion closure through the manager's
// connectionCompletionQ. A cancelled connection reports nothing.
class VQServiceConnection : public platform::Operation {
public:
    using CompletionBlock = VQServiceCompletionHandler;
    using SendProgressHandler = std::function<void(qint64 bytesSent, qint64 totalBytesExpected)>;
    using ReceiveProgressHandler =
        std::function<void(const QByteArray& chunk, qint64 chunkLength, qint64 totalBytesExpected)>;

    static std::shared_ptr<VQServiceConnection> initWithServiceRequest(
        VQServiceRequestPtr request, std::shared_ptr<const VQServiceConfig> config,
        std::shared_ptr<VQServiceURLSessionManager> urlSessionManager, CompletionBlock completionBlock);
    ~VQServiceConnection() override;

    bool isAsynchronous() const override { return true; }
    void start() override;
    void cancel() override;

    std::optional<platform::http::Response> urlResponse() const;
    QByteArray responseBody() const;
    platform::OptionalError error() const;
    std::shared_ptr<platform::http::SessionTask> task() const;
    unsigned connectionType() const { return 0; }
    const VQServiceRequestPtr& request() const { return request_; }
    const std::shared_ptr<const VQServiceConfig>& config() const { return config_; }
    const std::shared_ptr<VQServiceURLSessionManager>& urlSessionManager() const { return urlSessionManager_; }

    // Set before the connection starts; either one moves it to the file-transfer
    // session.
    SendProgressHandler progressHandlerForSendRequest;
    ReceiveProgressHandler progressHandlerForReceivingResponse;

    // The file-transfer session's events, passed on by the manager.
    void downloadCompletedWithURLResponse(const std::optional<platform::http::Response>& response,
                                          const platform::OptionalError& error);
    void connectionDidReceiveDataForTask(VQServiceConnection& connection, const QByteArray& chunk,
                                         platform::http::SessionTask& task);

    // The URL request of the request; none when no URL can be formed. Throws
    // std::invalid_argument for a method code outside 0-4.
    std::optional<platform::http::Request> _urlRequest() const;

    // --- for the engine ---
    // Ends a connection that never ran with this error; its outcome is reported.
    void finishWithError(const platform::Error& error);
    // The same, for a request whose server session could not be created: such a
    // failure is reported as it stands, never retried.
    void finishWithSessionError(const platform::Error& error);
    bool sessionCreationFailed() const { return sessionCreationFailed_.load(); }
    // The single gate between reporting the outcome and abandoning the request
    // (a kill): only the first caller gets true.
    bool claimReport();
    // The engine's count of killed sessions when the connection was queued, so that
    // a refusal of an already-replaced session does not kill the next one.
    quint64 sessionGeneration() const { return sessionGeneration_.load(); }
    void setSessionGeneration(quint64 generation) { sessionGeneration_.store(generation); }

private:
    // The operation of connectionCompletionQ that hands the outcome over.
    class Delivery : public platform::Operation {
    public:
        explicit Delivery(std::shared_ptr<VQServiceConnection> connection) : connection_(std::move(connection)) {}
        void main() override;

    private:
        std::shared_ptr<VQServiceConnection> connection_;
    };

    VQServiceConnection(VQServiceRequestPtr request, std::shared_ptr<const VQServiceConfig> config,
                        std::shared_ptr<VQServiceURLSessionManager> urlSessionManager, CompletionBlock completionBlock);
    bool hasCancelledDependency() const;
    void _startURLSessionTaskWithRequest(const platform::http::Request& request);
    void downloadCompletedWithData(const QByteArray& data, const std::optional<platform::http::Response>& response,
                                   const platform::OptionalError& error);
    void setError(const platform::Error& error);
    void deliverOutcome();

    const VQServiceRequestPtr request_;
    const std::shared_ptr<const VQServiceConfig> config_;
    const std::shared_ptr<VQServiceURLSessionManager> urlSessionManager_;
    const CompletionBlock completionBlock_;

    mutable platform::Mutex lock_;
    std::optional<platform::http::Response> urlResponse_ TESSERA_GUARDED_BY(lock_);
    QByteArray responseBody_ TESSERA_GUARDED_BY(lock_);
    platform::OptionalError error_ TESSERA_GUARDED_BY(lock_);
    std::shared_ptr<platform::http::SessionTask> task_ TESSERA_GUARDED_BY(lock_);

    std::atomic<bool> reported_{false};
    std::atomic<bool> sessionCreationFailed_{false};
    std::atomic<quint64> sessionGeneration_{0};
};

using VQServiceConnectionPtr = std::shared_ptr<VQServiceConnection>;
