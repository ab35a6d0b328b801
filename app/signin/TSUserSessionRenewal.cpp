// How the session keeps its credentials fresh (the re-sign-in timer, new
// web-service tokens, api 503 and 504) and follows the agent's automatic
// registration and the console's process monitor.

#include "app/signin/TSUserSession.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSessionImpl.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessera {

using namespace signin_detail;
using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 NewIXSTokenApi = 503;
const QString RefreshLoginApi = QStringLiteral("504");
const QString ExpireIntervalName = QStringLiteral("AUTHTOKEN_EXPIRE_INTERVAL");

enum AutoRegistrationStateValue : qint32 {
    RegistrationRunning = 1,
    Registered = 2,
    RegistrationFailed = 3,
    LoggedOut = 4,
    RegistrationTimedOut = 6,
};

// Lines of the system log (standard error).
void systemLog(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// The delay of one re-sign-in cycle from the configuration's answer.
double tokenExpiryDelay(const QVariant& value, const OptionalError& error) {
    // Without a usable value (an error, or a list without the name) the
    // default applies.
    if (error || !value.isValid() || platform::isNull(value))
        return TSUserSession::DefaultTokenExpiryDelay;
    const double delay = platform::doubleValue(value);
    if (!std::isfinite(delay))
        return TSUserSession::DefaultTokenExpiryDelay;
    // Too short would sign in again at once, over and over; too long would
    // not fit the timer.
    return std::clamp(delay, TSUserSession::MinimumTokenExpiryDelay, TSUserSession::MaximumTokenExpiryDelay);
}

} // namespace

// --- re-sign-in timer -------------------------------------------------------------------------

void TSUserSession::setUpTokenExpiryTimer() {
    TS_LOG_FUNCTION("-[TSUserSession setUpTokenExpiryTimer]");
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    TSConfigurationManager::configurationForName(ExpireIntervalName, [weak](const QVariant& value, const OptionalError& error) {
        systemLog(platform::format("key=AUTHTOKEN_EXPIRE_INTERVAL value=%@", value));
        const double delay = tokenExpiryDelay(value, error);
        systemLog(platform::format("setUpTokenExpiryTimer::Auth Token DelayInSeconds:%f", delay));
        if (const auto self = weak.lock())
            self->armTokenExpiryTimer(delay);
    });
}

void TSUserSession::armTokenExpiryTimer(double delay) {
    const auto nanoseconds = std::chrono::nanoseconds(static_cast<qint64>(delay * 1e9));
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    backgroundQueue()->after(nanoseconds, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // A renewal: a fresh ticket replaces "service-ticket".
        loginWithHandler([](const std::shared_ptr<TSUserSession>&, const OptionalError&) {});
        self->setUpTokenExpiryTimer();
    });
}

void TSUserSession::receiveNewAuthTokenNotification(const platform::Notification& notification) {
    if (notification.name != NewAuthTokenNotification)
        return;
    const QVariant token = notification.userInfo.value(AuthTokenKey);
    platform::MutexLock lock(d_->mutex);
    // Before sign-in there is no information to keep it in.
    if (!d_->info)
        return;
    if (token.isValid())
        d_->info->insert(AuthTokenKey, token);
    else
        d_->info->remove(AuthTokenKey);
}

// --- identity-service token (api 503) ---------------------------------------------------------

void TSUserSession::initiateGetNewToken() {
    TS_LOG_FUNCTION("-[TSUserSession initiateGetNewToken:]");
    if (autoRegistrationState() < RegistrationFailed)
        return;
    executeExcuteTokenApiWithPayload(
        {{ApiKey, platform::number(NewIXSTokenApi)}, {InputParamsKey, QVariantMap{{TesseraIdKey, info().value(TesseraIdKey)}}}});
}

void TSUserSession::executeExcuteTokenApiWithPayload(const QVariantMap& payload) {
    TS_LOG_FUNCTION("-[TSUserSession executeExcuteTokenApiWithPayload:]");
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    channel->sendData(payload, [weak](const QVariant& reply, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession executeExcuteTokenApiWithPayload:]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            if (error->domain() == platform::http::UrlError::Domain) {
                TS_LOG_ERROR("Get New User Authentication Token Status=Failed");
                TS_LOG_ERROR("Get New IXS Token Failed with  error:%@", *error);
            }
            self->setAutoRegistrationState(RegistrationFailed);
            return;
        }
        const QVariantMap answer = reply.toMap();
        if (!platform::isDictionary(reply) || platform::integerValue(answer.value(ResponseCodeKey)) != 0)
            return;
        const QVariantMap profile = answer.value(ReturnParamsKey).toMap().value(TesseraProfileKey).toMap();
        self->updateInfo([&profile](QVariantMap& info) {
            QVariantMap stored = info.value(TesseraProfileKey).toMap();
            for (const QString& key : {IxsTokenKey, TesseraEmailIdKey}) {
                if (profile.contains(key))
                    stored.insert(key, profile.value(key));
                else
                    stored.remove(key);
            }
            info.insert(TesseraProfileKey, stored);
        });
        const QVariant storedToken = self->info().value(TesseraProfileKey).toMap().value(IxsTokenKey);
        const std::optional<QString> token = self->getIXSToken(
            platform::isString(storedToken) ? std::optional<QString>(storedToken.toString()) : std::nullopt);
        self->sendAutoRegistrationRequest(token);
    });
}

// --- refresh on demand (api 504) --------------------------------------------------------------

void TSUserSession::refreshLoginToken() {
    TS_LOG_FUNCTION("-[TSUserSession refreshLoginToken]");
    TS_LOG_INFO("Call RefreshLoginToken");
    loginWithHandler([](const std::shared_ptr<TSUserSession>&, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession refreshLoginToken]_block_invoke");
        if (error)
            return;
        const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
        if (!channel)
            return;
        const QString tesseraId =
            QString::number(platform::integerValue(currentSession()->info().value(TesseraIdKey)));
        channel->sendData(QVariantMap{{ApiKey, RefreshLoginApi}, {InputParamsKey, QVariantMap{{TesseraIdKey, tesseraId}}}},
                          [](const QVariant& reply, const OptionalError& replyError) {
                              TS_LOG_FUNCTION("-[TSUserSession refreshLoginToken]_block_invoke_2");
                              const bool success = !replyError && platform::isDictionary(reply)
                                                   && reply.toMap().contains(ResponseCodeKey)
                                                   && platform::integerValue(reply.toMap().value(ResponseCodeKey)) == 0;
                              TS_LOG_INFO("%@", success ? QStringLiteral("RefreshLoginToken=SUCCESS")
                                                        : QStringLiteral("RefreshLoginToken=FAILED"));
                          });
    });
}

// --- automatic registration and process monitor ----------------------------------------------

void TSUserSession::autoRegistrationStateDidChange(qint32 state) {
    TS_LOG_FUNCTION("-[TSUserSession observeValueForKeyPath:ofObject:change:context:]");
    if (storedAutoLogin(info()) != 1)
        return;
    systemLog(QStringLiteral("keyPath autoRegistrationState"));
    if (state == RegistrationTimedOut) {
        initiateGetNewToken();
    } else if (state == LoggedOut) {
        // Five seconds later, wherever the change was delivered.
        const std::weak_ptr<TSUserSession> weak = weak_from_this();
        backgroundQueue()->after(AccountChangedRetryDelay, [weak] {
            if (const auto self = weak.lock())
                self->initiateGetNewToken();
        });
    }
    TS_LOG_INFO("Auto Registration State: %d", state);
    platform::NotificationCenter::defaultCenter().post(AutoRegistrationStatusNotification);
    autoRegistrationStatus();
}

void TSUserSession::autoRegistrationStatus() {
    TS_LOG_FUNCTION("-[TSUserSession autoRegistrationStatus]");
    const qint32 state = autoRegistrationState();
    const qint32 retry = autoRegistrationRetryCount();
    const qint32 maximum = autoRegistrationMaxRetryCount();
    TS_LOG_INFO("Auto Regitsration Status %d Retry: %d", state, retry);
    switch (state) {
    case RegistrationRunning:
        if (autoRegistrationTryAgainClick())
            TSEventManager::logEventWithEventId(3118, QStringLiteral("IXS Auto Registration Initialization Manual retry"));
        else if (retry > 0 && retry <= maximum)
            TSEventManager::logEventWithEventId(3070, platform::format("IXS Auto Registration Auto Retry:%d", retry));
        else
            TSEventManager::logEventWithEventId(3070, QStringLiteral("IXS Auto Registration Auto"));
        break;
    case Registered:
        TSEventManager::logEventWithEventId(3071, QStringLiteral("IXS Auto Registration Success"));
        break;
    case RegistrationFailed:
        TSEventManager::logEventWithEventId(3072, QStringLiteral("IXS Auto Registration Failure"));
        break;
    case LoggedOut:
        TSEventManager::logEventWithEventId(3073, QStringLiteral("IXS Auto Registration Logout"));
        break;
    case RegistrationTimedOut:
        TSEventManager::logEventWithEventId(3074, QStringLiteral("IXS Auto Registration Time Out"));
        break;
    default:
        break;
    }
}

void TSUserSession::processMonitoringStatusHandler(const QVariantMap& status) {
    TS_LOG_FUNCTION("-[TSUserSession processMonitoringStatusHandler:]");
    platform::NotificationCenter::defaultCenter().post(OutpostAppStatusNotification, nullptr, status);
    TS_LOG_INFO("Process Monitor Lintel Framework Data - %@", status);
}

} // namespace tessera
