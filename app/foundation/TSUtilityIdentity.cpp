// Identity-service lookups of the utility class: the account signed in on
// this machine, a customer's devices on the two services, and the reload of
// the identity service's cache.

#include "app/foundation/TSUtility.h"

#include "app/foundation/FoundationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtilityDetail.h"
#include "app/logging/TSApplicationLine.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "frameworks/networking/LTUtility.h"
#include "platform/IdentityMessaging.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tessera {

namespace {

constexpr qint64 NoAccountError = 100;
const QString TesseraServiceName = QStringLiteral("com.corvana.private.alloy.tessera");
const QString ListenerID = QStringLiteral("_testPing");
// Signalling a process ends at once; a wait this long means something is wrong.
constexpr std::chrono::seconds ReloadTimeLimit{30};

platform::Mutex timeoutLock;
std::optional<std::chrono::milliseconds> timeoutOverride TESSERA_GUARDED_BY(timeoutLock);

platform::Queue::Duration deviceLookupTimeout() {
    platform::MutexLock lock(timeoutLock);
    if (timeoutOverride)
        return *timeoutOverride;
    return TSUtility::DeviceLookupTimeout;
}

// The caller's handler, called once: by the lookups or by the time-out,
// whichever comes first.
class DevicesAnswer {
public:
    explicit DevicesAnswer(TSUtility::DevicesHandler handler) : handler_(std::move(handler)) {}

    void setTimeout(platform::Cancellable timeout) {
        platform::MutexLock lock(mutex_);
        timeout_ = std::move(timeout);
    }

    void answer(const QList<QByteArray>& macDevices, const QList<QByteArray>& mobileDevices) {
        TSUtility::DevicesHandler handler;
        {
            platform::MutexLock lock(mutex_);
            handler = std::exchange(handler_, nullptr);
            timeout_.cancel();
        }
        if (handler)
            handler(macDevices, mobileDevices);
    }

private:
    platform::Mutex mutex_;
    TSUtility::DevicesHandler handler_ TESSERA_GUARDED_BY(mutex_);
    platform::Cancellable timeout_ TESSERA_GUARDED_BY(mutex_);
};

QString destinationFor(const QString& identifier) {
    if (platform::appearsToBeEmail(identifier))
        return platform::destinationForEmailAddress(identifier);
    if (platform::appearsToBePhoneNumber(identifier))
        return platform::destinationForPhoneNumber(identifier);
    return QString();
}

// The Macs first; then, only after they are known, the other devices of the
// product's own service that are not among them.
void lookUpDevices(const std::shared_ptr<platform::IdentityMessaging>& identity, const QString& destination,
                   const std::shared_ptr<DevicesAnswer>& answer) {
    const platform::QueuePtr queue = platform::Queue::global();
    identity->currentRemoteDevices(
        {destination}, platform::IdentityMessaging::ScreenSharingServiceName, ListenerID, queue,
        [identity, destination, answer, queue](const QMap<QString, QList<QByteArray>>& macs) {
            const QList<QByteArray> macDevices = macs.value(destination);
            identity->currentRemoteDevices(
                {destination}, TesseraServiceName, ListenerID, queue,
                [answer, destination, macDevices](const QMap<QString, QList<QByteArray>>& others) {
                    QList<QByteArray> mobileDevices;
                    for (const QByteArray& token : others.value(destination))
                        if (!macDevices.contains(token))
                            mobileDevices.append(token);
                    answer->answer(macDevices, mobileDevices);
                });
        });
}

} // namespace

std::optional<QString> TSUtility::loggedInNimbraID(platform::OptionalError* error) {
    const QList<platform::IdentityAccount> accounts =
        platform::IdentityMessaging::shared()->accounts(platform::IdentityMessaging::ScreenSharingServiceName);
    if (accounts.isEmpty()) {
        if (error)
            *error = platform::Error(detail::HalyardErrorDomain, NoAccountError,
                                     localizedText(QStringLiteral("LOC_NimbraNotLoggedAlertMessage")));
        return std::nullopt;
    }
    return accounts.first().aliasStrings.join(u',');
}

void TSUtility::getLoggedInMacIOSdevice(const QString& identifier, DevicesHandler handler) {
    if (!handler)
        return;
    auto answer = std::make_shared<DevicesAnswer>(std::move(handler));
    answer->setTimeout(platform::Queue::global()->after(deviceLookupTimeout(), [answer] { answer->answer({}, {}); }));

    const std::shared_ptr<platform::IdentityMessaging> identity = platform::IdentityMessaging::shared();
    const QString destination = destinationFor(identifier);
    identity->refreshIDStatus(destination, TesseraServiceName, ListenerID, platform::Queue::global(),
                              [identity, destination, answer](int status) {
                                  if (status != platform::IdentityIDStatusValid)
                                      answer->answer({}, {});
                                  else
                                      lookUpDevices(identity, destination, answer);
                              });
}

void TSUtility::setDeviceLookupTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout) {
    platform::MutexLock lock(timeoutLock);
    timeoutOverride = timeout;
}

namespace detail {

qint64 reloadIdentityCache(const QString& daemonName) {
    TS_LOG_FUNCTION("+[TSUtility reloadIXSCache]");
    TS_LOG_INFO("START");
    // The daemons of this user only, by their exact process name.
    const QString command = QStringLiteral("pkill -USR1 -x -u %1 %2").arg(QString::number(::geteuid()), daemonName);
    const auto result = platform::Task::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, ReloadTimeLimit);
    if (!result) {
        TS_LOG_ERROR("%s:TaskLaunchError=%@", tavLogFunctionName, result.error());
        return 1;
    }
    const qint64 status = result->termination.status;
    TSEventManager::logEventWithEventId(
        rawValue(TSSession::identityCacheReload), platform::format("Reload IXS Cache for reloadIXSCache method with code:%ld.", status));
    TS_LOG_INFO("END");
    return status;
}

} // namespace detail

qint64 TSUtility::reloadIXSCache() {
    return detail::reloadIdentityCache(LTUtility::IdentityServiceDaemonName);
}

qint64 TSUtility::reloadIXSCacheAtConnect() {
    TS_LOG_FUNCTION("+[TSUtility reloadIXSCacheAtConnect]");
    TS_LOG_INFO("START");
    auto kept = std::make_shared<std::atomic<qint64>>(0);
    TSConfigurationManager::configurationForName(detail::ReloadIXSCacheAtConnectName, [kept](
                                                     const QVariant& value, const platform::OptionalError&) {
        TS_LOG_FUNCTION("+[TSUtility reloadIXSCacheAtConnect]_block_invoke");
        if (platform::isString(value) && value.toString() == QStringLiteral("YES")) {
            // The framework's utility reload, reached through its sign-in
            // controller, which tests can stand in for.
            const qint64 status = LTAutoLoginController::sharedController()->reloadIXSCacheAtConnect();
            kept->store(status);
            TS_LOG_INFO("Reloading IXS Cache completed for reloadIXSCacheAtConnect method : Status :%ld", status);
        } else {
            kept->store(0);
            TS_LOG_INFO("Skipping reloading IXS Cache for reloadIXSCacheAtConnect method");
        }
    });
    // A handler that runs later, once the configuration arrives, reloads
    // then; this call has nothing to report but 0.
    const qint64 status = kept->load();
    TSEventManager::logEventWithEventId(
        rawValue(TSSession::identityCacheReload),
        platform::format("Reload IXS Cache for reloadIXSCacheAtConnect method with code:%ld.", status));
    TS_LOG_INFO("END");
    return status;
}

} // namespace tessera
