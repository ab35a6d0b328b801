#include "VQServiceConfig.h"

#include "platform/Format.h"
#include "platform/http/SessionConfiguration.h"

#include <QUrl>

namespace {

constexpr double DefaultRequestTimeout = 60.0;

// Scheme, host and port of the URL: "https://host:8443", "" without scheme and host.
QString rootOf(const QString& url) {
    const QUrl components(url);
    QString root;
    if (!components.scheme().isEmpty())
        root += platform::format("%@://", components.scheme());
    QString host = components.host();
    if (!host.isEmpty()) {
        // An IPv6 literal needs its brackets back to stay a URL.
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        root += host;
    }
    if (components.port() > 0)
        root += platform::format(":%i", components.port());
    return root;
}

} // namespace

std::shared_ptr<VQServiceConfig> VQServiceConfig::defaultConfigWithBaseURL(const QString& baseURL) {
    const QString root = rootOf(baseURL);
    auto config = defaultConfigWithBaseURL(baseURL, root + QStringLiteral("/auth"));
    config->logoutURL = root + QStringLiteral("/logout");
    return config;
}

std::shared_ptr<VQServiceConfig> VQServiceConfig::defaultConfigWithBaseURL(const QString& baseURL,
                                                                           const QString& authenticationURL) {
    auto config = std::make_shared<VQServiceConfig>();
    // A missing base URL stays missing rather than becoming "/".
    config->baseURL = baseURL.isEmpty() || baseURL.endsWith(QLatin1Char('/')) ? baseURL : baseURL + QLatin1Char('/');
    config->authURL = authenticationURL;
    return config;
}

std::shared_ptr<VQServiceConfig> VQServiceConfig::configWithBaseURL(
    const QString& baseURL, std::shared_ptr<platform::http::SessionConfiguration> sessionConfig) {
    auto config = defaultConfigWithBaseURL(baseURL);
    if (sessionConfig) {
        if (sessionConfig->timeoutIntervalForRequest > 0)
            config->requestTimeout = sessionConfig->timeoutIntervalForRequest;
        else
            sessionConfig->timeoutIntervalForRequest = DefaultRequestTimeout;
        if (sessionConfig->httpMaximumConnectionsPerHost < 1)
            sessionConfig->httpMaximumConnectionsPerHost = int(config->maxConcurrentConnections);
        else
            config->maxConcurrentConnections = unsigned(sessionConfig->httpMaximumConnectionsPerHost);
    }
    config->sessionConfig = std::move(sessionConfig);
    return config;
}

QString VQServiceConfig::description() const {
    return platform::format("<%@ baseURL: %@, authURL: %@, concurrentServiceConnection: %i, retryCount: %i>",
                            QStringLiteral("VQServiceConfig"), baseURL, authURL, maxConcurrentConnections,
                            maxRetryCount);
}
