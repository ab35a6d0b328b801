// The identity service's questions about this machine: the cloud accounts
// signed in, and the identity-service token for automatic registration.

#include "app/signin/TSUserSession.h"

#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSIXSTokenReply.h"
#include "app/signin/TSUserSessionImpl.h"
#include "platform/Mutex.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/http/Session.h"
#include "platform/http/UrlError.h"

#include "LTAutoLoginController.h"

#include <QHostAddress>
#include <QUrl>

#include <condition_variable>

namespace tessera {

using namespace signin_detail;
using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 NoAccountErrorCode = 100;
constexpr double IdentityProfileRequestTimeout = 30.0;
const QString ProductionProfileServiceURL = QStringLiteral(TESSERA_IXS_PROFILE_SERVICE_URL);
const QString TestProfileServiceURL = QStringLiteral(TESSERA_IXS_PROFILE_SERVICE_TEST_URL);

// A value handed over from another thread, or nothing once the time-out set
// on a queue has passed.
template <typename T>
class IdentityWait : public std::enable_shared_from_this<IdentityWait<T>> {
public:
    void put(T value) {
        {
            platform::MutexLock lock(mutex_);
            if (done_)
                return;
            done_ = true;
            value_ = std::move(value);
        }
        changed_.notify_all();
    }

    // Blocks until a value comes or the time-out passes on the queue.
    std::optional<T> wait(const platform::QueuePtr& queue, std::chrono::nanoseconds timeout,
                          const std::function<void()>& onTimeout = nullptr) {
        const std::weak_ptr<IdentityWait> weak = this->weak_from_this();
        const platform::Cancellable token = queue->after(timeout, [weak, onTimeout] {
            const auto self = weak.lock();
            if (!self)
                return;
            {
                platform::MutexLock lock(self->mutex_);
                if (self->done_)
                    return;
                self->done_ = true;
            }
            self->changed_.notify_all();
            if (onTimeout)
                onTimeout();
        });
        platform::MutexUniqueLock lock(mutex_);
        while (!done_)
            changed_.wait(lock);
        token.cancel();
        return value_;
    }

private:
    platform::Mutex mutex_;
    std::condition_variable_any changed_;
    bool done_ TESSERA_GUARDED_BY(mutex_) = false;
    std::optional<T> value_ TESSERA_GUARDED_BY(mutex_);
};

// A server configuration value (invalid when absent), or none when the
// configuration did not answer in time.
std::optional<QVariant> configurationValue(const QString& name, const platform::QueuePtr& queue) {
    auto wait = std::make_shared<IdentityWait<QVariant>>();
    TSConfigurationManager::configurationForName(name, [wait](const QVariant& value, const OptionalError&) {
        wait->put(value);
    });
    return wait->wait(queue, TSUserSession::ConfigurationWait);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only https leaves this machine; plain http is for a stand-in on loopback.
bool isAllowedEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == QStringLiteral("https") || (url.scheme() == QStringLiteral("http") && isLoopbackHost(url.host()));
}

struct ExchangeResult {
    int status = 0;
    QByteArray body;
    OptionalError error;
    QString finalUrl;
};

} // namespace

std::optional<QString> TSUserSession::loggedInNimbraID(OptionalError* error) {
    TS_LOG_FUNCTION("-[TSUserSession loggedInNimbraID:]");
    const platform::Cancellable watchdog = mainQueue()->after(LoggedInLookupWatchdog, [] {
        TS_LOG_INFO_IN("-[TSUserSession loggedInNimbraID:]_block_invoke", "Get logged in Nimbra API timeout");
        if (SignInNeighbours::current().shell->isRequestSessionObjectExistsForAdvisorWindowController())
            SignInNeighbours::current().mode->setApplicationState(ApplicationMode::Offline);
    });
    const auto controller = LTAutoLoginController::sharedController();
    const std::optional<QStringList> identifiers = storedAutoLogin(info()) == 1
                                                       ? controller->loginEmailID(LTAutoLoginController::ServiceScreenSharing)
                                                       : controller->loginAliasesEmailID(LTAutoLoginController::ServiceScreenSharing);
    watchdog.cancel();
    if (identifiers && !identifiers->isEmpty())
        return identifiers->join(u',');
    if (error)
        *error = Error(HalyardErrorDomain, NoAccountErrorCode, localizedText(QStringLiteral("LOC_NimbraNotLoggedAlertMessage")));
    TS_LOG_INFO("No Logged In Nimbra Found in the System.");
    return std::nullopt;
}

std::optional<QString> TSUserSession::getIXSToken(const std::optional<QString>& token) {
    TS_LOG_FUNCTION("-[TSUserSession getIXSToken:]");
    const std::optional<QVariant> exchange = configurationValue(QStringLiteral("GET_IXS_TOKEN"), backgroundQueue());
    if (!exchange) {
        TS_LOG_ERROR("Fetching IXS Token: the server configuration did not arrive in time");
        return std::nullopt;
    }
    if (!platform::isString(*exchange) || exchange->toString() != QStringLiteral("YES"))
        return token;
    return exchangeIXSToken(token);
}

std::optional<QString> TSUserSession::exchangeIXSToken(const std::optional<QString>& token) {
    TS_LOG_FUNCTION("-[TSUserSession getIXSToken:]");
    const std::optional<QVariant> secret = configurationValue(QStringLiteral("IXS_SECRET"), backgroundQueue());

    const int environment = SignInNeighbours::current().environment->appEnvironment();
    const bool production = environment == ApplicationEnvironment::KLX || environment == ApplicationEnvironment::PROD
                            || environment == ApplicationEnvironment::BRISANE;
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    QString base = defaults->stringForKey(production ? IdentityProfileServiceURLKey : IdentityProfileServiceTestURLKey);
    if (base.isEmpty())
        base = production ? ProductionProfileServiceURL : TestProfileServiceURL;
    const QUrl url(base + IdentityProfileServicePath);
    if (!isAllowedEndpoint(url)) {
        TS_LOG_ERROR("Fetching IXS Token: the identity profile service is not reached over https: %@", base);
        TS_LOG_INFO("Fetching IXS Token value: %@", QStringLiteral("nil"));
        return std::nullopt;
    }

    const QByteArray body = TSIXSTokenReply::requestBody(token);
    platform::http::Request request;
    request.setUrl(url.toString());
    request.setHttpMethod(QStringLiteral("POST"));
    request.setTimeoutInterval(IdentityProfileRequestTimeout);
    request.setMaximumResponseLength(IdentityProfileReplyMaximum);
    request.setValueForHTTPHeaderField(url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port()),
                                       QStringLiteral("Host"));
    if (secret && platform::isString(*secret))
        request.setValueForHTTPHeaderField(secret->toString(), QStringLiteral("auth"));
    request.setValueForHTTPHeaderField(QStringLiteral("tessera"), QStringLiteral("app-service"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/x-corvana-plist"), QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("*/*"), QStringLiteral("Accept"));
    request.setValueForHTTPHeaderField(QString::number(body.size()), QStringLiteral("Content-Length"));
    request.setHttpBody(body);

    auto wait = std::make_shared<IdentityWait<ExchangeResult>>();
    const auto task = platform::http::Session::shared()->dataTask(
        request, [wait](const QByteArray& data, const std::optional<platform::http::Response>& response,
                        const OptionalError& error) {
            wait->put({response ? response->statusCode() : 0, data, error, response ? response->url() : QString()});
        });
    task->resume();
    const std::optional<ExchangeResult> result =
        wait->wait(backgroundQueue(), IdentityProfileWait, [task] { task->cancel(); });
    const ExchangeResult outcome = result.value_or(
        ExchangeResult{0, {}, platform::http::UrlError::make(platform::http::UrlError::TimedOut, url.toString()), {}});

    std::optional<QString> ixsToken;
    // A redirect must not have taken the exchange off https.
    if (!outcome.error && (outcome.finalUrl.isEmpty() || isAllowedEndpoint(QUrl(outcome.finalUrl))))
        ixsToken = TSIXSTokenReply::tokenFromReply(outcome.status, outcome.body);
    TS_LOG_ERROR("Fetching IXS Token: response code: %ld, error:%@", qint64(outcome.status),
                 outcome.error ? QVariant::fromValue(*outcome.error) : QVariant());
    TS_LOG_INFO("Fetching IXS Token value: %@", ixsToken ? QStringLiteral("is not nil") : QStringLiteral("nil"));
    return ixsToken;
}

} // namespace tessera
