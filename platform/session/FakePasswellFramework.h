#pragma once

// A scriptable single-sign-on framework for tests. Every call is recorded;
// each answer arrives on the callback queue (give a ManualQueue to run them
// by hand), with what the test scripted for that call:
//  - authentications take the scripted responses in order; once they run
//    out, the default response (a ticket for "advisor" unless set). While
//    holding is on, calls without a scripted response wait until
//    answerHeld() answers the oldest of them;
//  - post-logins, and status fetches, likewise take scripted answers in
//    order, then succeed (a connected status);
//  - isInstalled, isNetworkConnected and isSSOEnabled answer what was set
//    (true unless set); connectToNetwork and disconnectFromNetwork are counted
//    and set isNetworkConnected.
// broadcast() posts one of the sign-in agent's broadcasts on the distributed
// centre it was given.

#include "platform/session/DistributedNotificationCenter.h"
#include "platform/session/PasswellClient.h"
#include "platform/Mutex.h"

#include <QList>

#include <deque>
#include <mutex>

namespace platform {

class FakePasswellFramework : public PasswellFramework {
public:
    struct Authentication {
        PasswellAuthenticationRequest request;
        PasswellContext context;
    };
    struct StatusAnswer {
        std::optional<PasswellNetworkStatus> status;
        OptionalError error;
    };

    explicit FakePasswellFramework(QueuePtr callbackQueue = nullptr,
                                   std::shared_ptr<DistributedNotificationCenter> center = nullptr)
        : PasswellFramework(std::move(callbackQueue)), center_(std::move(center)) {}

    static PasswellAuthenticationResponse ticket(const QString& userName, const QString& serviceTicket) {
        PasswellAuthenticationResponse response;
        response.userName = userName;
        response.serviceTicket = serviceTicket;
        return response;
    }
    static PasswellAuthenticationResponse failure(const Error& error, std::optional<QString> userName = std::nullopt) {
        PasswellAuthenticationResponse response;
        response.error = error;
        response.userName = std::move(userName);
        return response;
    }

    // --- script ---

    void scriptAuthentication(const PasswellAuthenticationResponse& response) {
        platform::MutexLock lock(mutex_);
        scripted_.push_back(response);
    }
    void setDefaultAuthentication(const PasswellAuthenticationResponse& response) {
        platform::MutexLock lock(mutex_);
        defaultResponse_ = response;
    }
    void setHolding(bool holding) {
        platform::MutexLock lock(mutex_);
        holding_ = holding;
    }
    // Answers the oldest waiting authentication; false when none waits.
    bool answerHeld(const PasswellAuthenticationResponse& response) {
        AuthenticationCompletion completion;
        {
            platform::MutexLock lock(mutex_);
            if (held_.empty())
                return false;
            completion = std::move(held_.front());
            held_.pop_front();
        }
        answer(std::move(completion), response);
        return true;
    }
    void scriptPostLogin(const PasswellPostLoginResponse& response) {
        platform::MutexLock lock(mutex_);
        postLoginAnswers_.push_back(response);
    }
    void scriptNetworkStatus(const StatusAnswer& answer) {
        platform::MutexLock lock(mutex_);
        statusAnswers_.push_back(answer);
    }
    void setInstalled(bool installed) {
        platform::MutexLock lock(mutex_);
        installed_ = installed;
    }
    void setNetworkConnected(bool connected) {
        platform::MutexLock lock(mutex_);
        connected_ = connected;
    }
    void setSSOEnabled(bool enabled) {
        platform::MutexLock lock(mutex_);
        ssoEnabled_ = enabled;
    }

    Expected<void> broadcast(const QString& name, const QVariantMap& userInfo) {
        return (center_ ? center_ : DistributedNotificationCenter::shared())->postNotificationName(name, QString(), userInfo);
    }

    // --- record ---

    QList<Authentication> authentications() const {
        platform::MutexLock lock(mutex_);
        return authentications_;
    }
    std::size_t heldCount() const {
        platform::MutexLock lock(mutex_);
        return held_.size();
    }
    QList<PasswellPostLoginRequest> postLogins() const {
        platform::MutexLock lock(mutex_);
        return postLogins_;
    }
    int statusFetchCount() const {
        platform::MutexLock lock(mutex_);
        return statusFetches_;
    }
    int connectCount() const {
        platform::MutexLock lock(mutex_);
        return connects_;
    }
    int disconnectCount() const {
        platform::MutexLock lock(mutex_);
        return disconnects_;
    }
    QList<std::pair<QString, QString>> ssoQueries() const {
        platform::MutexLock lock(mutex_);
        return ssoQueries_;
    }

    // --- the framework ---

    bool isInstalled() override {
        platform::MutexLock lock(mutex_);
        return installed_;
    }

    void authenticate(const PasswellAuthenticationRequest& request, const PasswellContext& context,
                      AuthenticationCompletion completion) override {
        PasswellAuthenticationResponse response;
        {
            platform::MutexLock lock(mutex_);
            authentications_.append({request, context});
            if (scripted_.empty() && holding_) {
                held_.push_back(std::move(completion));
                return;
            }
            if (scripted_.empty()) {
                response = defaultResponse_;
            } else {
                response = scripted_.front();
                scripted_.pop_front();
            }
        }
        answer(std::move(completion), response);
    }

    void postLogin(const PasswellPostLoginRequest& request, PostLoginCompletion completion) override {
        PasswellPostLoginResponse response;
        {
            platform::MutexLock lock(mutex_);
            postLogins_.append(request);
            if (!postLoginAnswers_.empty()) {
                response = postLoginAnswers_.front();
                postLoginAnswers_.pop_front();
            }
        }
        callbackQueue()->async([completion = std::move(completion), response] { completion(response); });
    }

    void fetchNetworkStatus(StatusCompletion completion) override {
        StatusAnswer answer{PasswellNetworkStatus{true}, std::nullopt};
        {
            platform::MutexLock lock(mutex_);
            ++statusFetches_;
            if (!statusAnswers_.empty()) {
                answer = statusAnswers_.front();
                statusAnswers_.pop_front();
            }
        }
        callbackQueue()->async([completion = std::move(completion), answer] { completion(answer.status, answer.error); });
    }

    bool isNetworkConnected() override {
        platform::MutexLock lock(mutex_);
        return connected_;
    }
    void connectToNetwork() override {
        platform::MutexLock lock(mutex_);
        ++connects_;
        connected_ = true;
    }
    void disconnectFromNetwork() override {
        platform::MutexLock lock(mutex_);
        ++disconnects_;
        connected_ = false;
    }
    bool isSSOEnabled(const QString& serviceName, const QString& realm) override {
        platform::MutexLock lock(mutex_);
        ssoQueries_.append({serviceName, realm});
        return ssoEnabled_;
    }

private:
    void answer(AuthenticationCompletion completion, const PasswellAuthenticationResponse& response) {
        callbackQueue()->async([completion = std::move(completion), response] { completion(response); });
    }

    std::shared_ptr<DistributedNotificationCenter> center_;
    mutable platform::Mutex mutex_;
    std::deque<PasswellAuthenticationResponse> scripted_ TESSERA_GUARDED_BY(mutex_);
    PasswellAuthenticationResponse defaultResponse_ TESSERA_GUARDED_BY(mutex_) = ticket(QStringLiteral("advisor"), QStringLiteral("ticket"));
    bool holding_ TESSERA_GUARDED_BY(mutex_) = false;
    std::deque<AuthenticationCompletion> held_ TESSERA_GUARDED_BY(mutex_);
    std::deque<PasswellPostLoginResponse> postLoginAnswers_ TESSERA_GUARDED_BY(mutex_);
    std::deque<StatusAnswer> statusAnswers_ TESSERA_GUARDED_BY(mutex_);
    QList<Authentication> authentications_ TESSERA_GUARDED_BY(mutex_);
    QList<PasswellPostLoginRequest> postLogins_ TESSERA_GUARDED_BY(mutex_);
    QList<std::pair<QString, QString>> ssoQueries_ TESSERA_GUARDED_BY(mutex_);
    int statusFetches_ TESSERA_GUARDED_BY(mutex_) = 0;
    int connects_ TESSERA_GUARDED_BY(mutex_) = 0;
    int disconnects_ TESSERA_GUARDED_BY(mutex_) = 0;
    bool installed_ TESSERA_GUARDED_BY(mutex_) = true;
    bool connected_ TESSERA_GUARDED_BY(mutex_) = true;
    bool ssoEnabled_ TESSERA_GUARDED_BY(mutex_) = true;
};

} // namespace platform
