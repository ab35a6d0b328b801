#pragma once

#include "VQServiceRequest.h"

#include "platform/Error.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>

class VQPerson;
class VQServiceBuild;
class VQServiceConfig;
class VQServiceDatasource;
class VQServiceDelegate;
class VQServiceOperation;
class VQServiceURLSessionManager;

namespace platform {
class Clock;
class Queue;
} // namespace platform
namespace platform::http {
class Response;
}

// What a service takes from its surroundings; tests replace the queues and clock.
struct VQServiceEnvironment {
    // Where caller completions run; the global queue when null.
    std::shared_ptr<platform::Queue> callbackQueue;
    // Where reachability changes arrive; the main queue when null.
    std::shared_ptr<platform::Queue> mainQueue;
    // Measures session-token expiry and reads a Retry-After's date; the
    // system clock when null.
    std::shared_ptr<platform::Clock> clock;
    // Where a re-send waits out the wait its response asked for
    // (Retry-After); the global queue when null.
    std::shared_ptr<platform::Queue> retryQueue;
    std::chrono::milliseconds sessionWaitTimeout = std::chrono::minutes(2);
};

// The entry object of the service request client: one per back-end service. It
// makes sure that a server session exists before a request that needs one goes
// out (creating sessions one at a time per build of the client), runs requests on
// a queue of limited width, retries failed ones, recreates the session when the
// server answers with the authentication-failure status, optionally checks the
// host's reachability, and logs its flow through the delegate.
//
// Caller completions run on the environment's callback queue (the global queue).
// Every wait of session creation (on the data source, the application, the
// authentication reply or another creation) ends after sessionWaitTimeout.
class VQService : public std::enable_shared_from_this<VQService> {
public:
    using Environment = VQServiceEnvironment;
    using SessionCompletionHandler =
        std::function<void(const std::shared_ptr<const VQPerson>& person, const platform::OptionalError& error)>;
    using ReachabilitySemaphore = std::counting_semaphore<>;

    // `build` is the build of the client in the calling deliverable; it must
    // outlive the service. Data source and delegate are held weakly.
    static std::shared_ptr<VQService> initWithDatasource(VQServiceBuild& build,
                                                         std::weak_ptr<VQServiceDatasource> datasource,
                                                         std::weak_ptr<VQServiceDelegate> delegate,
                                                         std::shared_ptr<VQServiceConfig> config,
                                                         Environment environment = {});
    ~VQService();
    VQService(const VQService&) = delete;
    VQService& operator=(const VQService&) = delete;

    static QString libraryVersion();

    // Sends the request (see the engine's rules in VQService.cpp). When reachability
    // monitoring runs and the host is not reachable, calls the handler at once, on
    // this thread, with error -1 and returns nullptr. A method code outside 0-4 is a
    // programming error and throws std::invalid_argument before anything is sent.
    std::shared_ptr<VQServiceOperation> sendServiceRequest(const VQServiceRequestPtr& request,
                                                           VQServiceCompletionHandler completionHandler);
    // Creates a server session, or waits for the one being created.
    void createServerSessionWithCompletionHandler(SessionCompletionHandler completionHandler);
    // Ends the session: clears person and token, abandons the running and waiting
    // requests (each reports a cancellation error; one whose reply has already
    // arrived reports that reply), sends the logout request when the
    // configuration has a logout URL and deletes the session-only cookies.
    void killSession();

    void startReachabilityMonitoring();
    void disableReachabilityChecks();
    // The success rule: no response, status 0 and 400-598 are failures; 599 and
    // everything below 400 are successes.
    static bool _isErrorResponse(const std::optional<platform::http::Response>& response);

    // "-R -------" style text of reachability flags.
    static QString _reachabilityFlagsAsString(quint32 flags);
    // Released after every reachability change.
    void setReachabilitySemaphore(std::shared_ptr<ReachabilitySemaphore> semaphore);
    std::shared_ptr<ReachabilitySemaphore> reachabilitySemaphore() const;
    const std::shared_ptr<platform::Queue>& reachabilityCheckerQ() const;

    std::shared_ptr<const VQPerson> loggedInPerson() const;
    std::shared_ptr<VQServiceDatasource> datasource() const;
    std::shared_ptr<VQServiceDelegate> delegate() const;
    const std::shared_ptr<VQServiceConfig>& config() const;
    const std::shared_ptr<VQServiceURLSessionManager>& urlSessionManager() const;
    VQServiceBuild& build() const;

    struct Impl;

private:
    friend class VQServiceOperation;
    VQService();
    void queueOperation(const std::shared_ptr<VQServiceOperation>& operation);

    std::unique_ptr<Impl> impl_;
};
