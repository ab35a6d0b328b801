#pragma once

// The engine's state, shared by VQService.cpp (sending and retrying),
// VQServiceSession.cpp (session creation and killing) and
// VQServiceReachability.cpp.

#include "VQService.h"
#include "VQServiceBuild.h"
#include "VQServiceConfig.h"
#include "VQServiceDatasource.h"
#include "VQServiceDelegate.h"

#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/Queue.h"
#include "platform/http/Response.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class Reachability;
}

// A value that one thread hands to another that waits for it with a time-out.
// Only the first value counts.
template <typename T>
class VQServiceHandOver {
public:
    void set(T value) {
        {
            platform::MutexLock lock(mutex_);
            if (value_)
                return;
            value_ = std::move(value);
        }
        ready_.notify_all();
    }
    std::optional<T> wait(std::chrono::milliseconds timeout) {
        platform::MutexUniqueLock lock(mutex_);
        ready_.wait_for(lock, timeout, [this]() TESSERA_REQUIRES(mutex_) { return value_.has_value(); });
        return value_;
    }

private:
    platform::Mutex mutex_;
    platform::ConditionVariable ready_;
    std::optional<T> value_ TESSERA_GUARDED_BY(mutex_);
};

class VQPerson;
class VQServiceConnection;

// What the authentication reply gave.
struct VQServiceAuthenticationOutcome {
    std::optional<platform::http::Response> response;
    std::shared_ptr<const VQPerson> person;
    platform::OptionalError error;
};

struct VQService::Impl {
    using Method = VQServiceDelegate::Method;

    // Set once by initWithDatasource, before the service is shared, and only
    // read after, from any queue: they need no lock.
    std::weak_ptr<VQService> self;
    VQServiceBuild* build = nullptr;
    std::weak_ptr<VQServiceDatasource> datasource;
    std::weak_ptr<VQServiceDelegate> delegate;
    std::shared_ptr<VQServiceConfig> config;
    Environment environment;

    std::unique_ptr<platform::OperationQueue> serviceQ;
    std::unique_ptr<platform::OperationQueue> authQ;
    std::unique_ptr<platform::OperationQueue> delegateQ;
    std::unique_ptr<platform::OperationQueue> loggingQ;
    std::shared_ptr<VQServiceURLSessionManager> urlSessionManager;

    // Serialises createServerSessionWithCompletionHandler on this service.
    platform::Mutex serviceLock;

    mutable platform::Mutex stateLock;
    std::shared_ptr<const VQPerson> loggedInPerson TESSERA_GUARDED_BY(stateLock);
    // Grows with every kill: an outcome of a connection queued under an earlier
    // session must not kill the session that replaced it.
    quint64 sessionGeneration TESSERA_GUARDED_BY(stateLock) = 0;
    // This service's own creations: the one in progress (0 when none) and how
    // the last one ended, so that a request that waited for it gets its failure
    // instead of starting another sign-in.
    quint64 creationsStarted TESSERA_GUARDED_BY(stateLock) = 0;
    quint64 creationInProgress TESSERA_GUARDED_BY(stateLock) = 0;
    quint64 lastCreationEnded TESSERA_GUARDED_BY(stateLock) = 0;
    platform::OptionalError lastCreationError TESSERA_GUARDED_BY(stateLock);

    // Set once at creation, before the service is shared, as the queues above.
    std::shared_ptr<platform::Queue> reachabilityCheckerQ;
    mutable platform::Mutex reachabilityLock;
    std::shared_ptr<platform::Reachability> reachability TESSERA_GUARDED_BY(reachabilityLock);
    std::shared_ptr<ReachabilitySemaphore> reachabilitySemaphore TESSERA_GUARDED_BY(reachabilityLock);

    // --- logging and delegate calls ---
    std::shared_ptr<VQServiceDelegate> delegateImplementing(Method method) const {
        auto current = delegate.lock();
        return current && current->implements(method) ? current : nullptr;
    }

    // Formats only when the delegate takes log lines; delivers them in order.
    template <typename... Args>
    void log(VQServiceLogType type, std::string_view format, const Args&... args) {
        if (!delegateImplementing(Method::LogMessage))
            return;
        postLine(platform::format(format, args...), type);
    }
    void postLine(const QString& text, VQServiceLogType type);
    // Runs a delegate call on delegateQ with the service alive.
    void onDelegateQ(std::function<void(VQService&)> call);

    // --- sessions ---
    bool hasValidSession() const;
    std::shared_ptr<const VQPerson> currentPerson() const;
    void setLoggedInPerson(std::shared_ptr<const VQPerson> person);
    quint64 currentGeneration() const;
    platform::Error timeoutError() const;
    // Ends the session; returns, for an expired session, the requests of the
    // running connections to send again.
    std::vector<VQServiceRequestPtr> killSession(bool sendLogout);
    quint64 beginOwnCreation();
    void endOwnCreation(quint64 creation, const platform::OptionalError& error);
    quint64 ownCreationInProgress() const;
    platform::OptionalError failureOfCreation(quint64 creation) const;
    void runCreationJob(VQService& service, const SessionCompletionHandler& handler);
    void runTokenJob(VQService& service, const SessionCompletionHandler& handler);
    void runAppSessionJob(VQService& service, const std::shared_ptr<VQServiceDelegate>& provider,
                          const SessionCompletionHandler& handler);
    // A waiter runs on authQ after the creation it waits for.
    void queueWaiter(quint64 awaited, SessionCompletionHandler handler);
    void runWaiter(VQService& service, quint64 awaited, const SessionCompletionHandler& handler);
    void readAuthenticationReply(VQService& service, const VQServiceRequestPtr& authRequest,
                                 const std::optional<platform::http::Response>& response, const QByteArray& body,
                                 VQServiceAuthenticationOutcome& outcome);

    // --- requests ---
    std::shared_ptr<VQServiceOperation> send(const VQServiceRequestPtr& request, VQServiceCompletionHandler handler,
                                             bool resentByEngine);
    void queue(const std::shared_ptr<VQServiceOperation>& operation, bool sessionJustCreated);
    void requestCompleted(const VQServiceRequestPtr& request, const std::shared_ptr<VQServiceConnection>& connection,
                          const std::optional<platform::http::Response>& response, const QByteArray& body,
                          const platform::OptionalError& transportError);
    void reportToCaller(const VQServiceCompletionHandler& handler, const std::optional<platform::http::Response>& response,
                        const QByteArray& body, const platform::OptionalError& error) const;

    // --- reachability ---
    platform::OptionalError reachabilityError();
    bool flagsAreReachable(quint32 flags, const QString& host);
    void reachabilityChanged(quint32 flags);
    void stopReachabilityMonitoring();
};
