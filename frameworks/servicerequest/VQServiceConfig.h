#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform::http {
struct AuthenticationChallenge;
struct ChallengeResponse;
struct SessionConfiguration;
} // namespace platform::http

// Where a back-end service lives and how the service client behaves with it.
// The service reads these properties and never changes them once it was created.
// URLs are texts; an empty text means "none".
class VQServiceConfig {
public:
    using AuthenticationChallengeHandler =
        std::function<platform::http::ChallengeResponse(const platform::http::AuthenticationChallenge&)>;

    // Auth and logout URLs at the root of the base URL's host ("/auth", "/logout").
    static std::shared_ptr<VQServiceConfig> defaultConfigWithBaseURL(const QString& baseURL);
    // No logout URL.
    static std::shared_ptr<VQServiceConfig> defaultConfigWithBaseURL(const QString& baseURL,
                                                                     const QString& authenticationURL);
    // The default configuration reconciled with a URL-session configuration, which
    // is changed in place and kept as sessionConfig.
    static std::shared_ptr<VQServiceConfig> configWithBaseURL(
        const QString& baseURL, std::shared_ptr<platform::http::SessionConfiguration> config);

    QString baseURL;
    QString authURL;
    std::shared_ptr<platform::http::SessionConfiguration> sessionConfig;
    QString logoutURL;
    unsigned authFailureErrorCode = 401;
    unsigned maxConcurrentConnections = 5;
    double requestTimeout = 60.0;
    bool shouldExecuteIfDependenciesAreCancelled = false;
    double idleTimeOut = 0;  // carried for callers
    unsigned maxRetryCount = 3;
    bool hostIsMobileProxy = false;
    AuthenticationChallengeHandler authenticationChallengeHandler;  // carried for callers

    QString description() const;
};
