#include "platform/session/LocalPasswellFramework.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "platform/session/DistributedNotificationCenter.h"
#include "platform/Mutex.h"

#include <QFileInfo>

#include <mutex>

namespace platform {

namespace {

const QString UserNameEntry = QStringLiteral("UserName");
const QString ServiceTicketEntry = QStringLiteral("ServiceTicket");
const QString RealmEntry = QStringLiteral("Realm");
const QString NetworkConnectedEntry = QStringLiteral("NetworkConnected");

Error passwellError(int code, const QString& description) {
    return Error(LocalPasswellFramework::ErrorDomain, code, description);
}

QString textEntry(const QVariantMap& store, const QString& key) {
    const QVariant value = store.value(key);
    return isString(value) ? value.toString() : QString();
}

} // namespace

struct LocalPasswellFramework::Impl {
    QString path;
    std::shared_ptr<DistributedNotificationCenter> center;
    platform::Mutex mutex;
    std::optional<bool> connected TESSERA_GUARDED_BY(mutex);  // once connected or disconnected here

    // The file's dictionary, or an error when it is missing or unreadable.
    Expected<QVariantMap> read() const {
        if (!QFileInfo::exists(path))
            return passwellError(NotInstalled, QStringLiteral("The single-sign-on client is not installed."));
        const auto value = readPropertyListFile(path);
        if (!value || !isDictionary(*value))
            return passwellError(StoreUnavailable, QStringLiteral("%1 is not a readable dictionary.").arg(path));
        return value->toMap();
    }

    // Keeps the state and announces it as the sign-in agent does.
    void setConnected(bool state) {
        {
            platform::MutexLock lock(mutex);
            connected = state;
        }
        const QVariantMap userInfo{
            {PasswellNetworkStateKey, state},
            {PasswellNetworkStatusKey, state ? QStringLiteral("Connected") : QStringLiteral("Disconnected")},
            {PasswellNetworkTypeKey, state ? QStringLiteral("VPN") : QStringLiteral("Offline")},
        };
        (void)(center ? center : DistributedNotificationCenter::shared())
            ->postNotificationName(PasswellNetworkStateDidChangeNotification, QString(), userInfo);
    }
};

QString LocalPasswellFramework::defaultPath() {
    return Paths::preferences() + QStringLiteral("/com.corvana.Passwell.plist");
}

LocalPasswellFramework::LocalPasswellFramework(QString path, std::shared_ptr<DistributedNotificationCenter> center,
                                               QueuePtr callbackQueue)
    : PasswellFramework(std::move(callbackQueue)), impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->center = std::move(center);
}

LocalPasswellFramework::~LocalPasswellFramework() = default;

bool LocalPasswellFramework::isInstalled() {
    return QFileInfo::exists(impl_->path);
}

void LocalPasswellFramework::authenticate(const PasswellAuthenticationRequest& /*request*/,
                                          const PasswellContext& /*context*/, AuthenticationCompletion completion) {
    PasswellAuthenticationResponse response;
    const auto store = impl_->read();
    if (!store) {
        response.error = store.error();
    } else if (textEntry(*store, UserNameEntry).isEmpty() || textEntry(*store, ServiceTicketEntry).isEmpty()) {
        response.error = passwellError(NotSignedIn, QStringLiteral("No account is signed in to the single-sign-on client."));
    } else {
        response.userName = textEntry(*store, UserNameEntry);
        response.serviceTicket = textEntry(*store, ServiceTicketEntry);
    }
    callbackQueue()->async([completion = std::move(completion), response] { completion(response); });
}

void LocalPasswellFramework::postLogin(const PasswellPostLoginRequest& /*request*/, PostLoginCompletion completion) {
    callbackQueue()->async([completion = std::move(completion)] { completion(PasswellPostLoginResponse{}); });
}

void LocalPasswellFramework::fetchNetworkStatus(StatusCompletion completion) {
    const PasswellNetworkStatus status{isNetworkConnected()};
    callbackQueue()->async([completion = std::move(completion), status] { completion(status, std::nullopt); });
}

bool LocalPasswellFramework::isNetworkConnected() {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->connected)
            return *impl_->connected;
    }
    const auto store = impl_->read();
    const QVariant entry = store ? store->value(NetworkConnectedEntry) : QVariant();
    return isBool(entry) ? entry.toBool() : true;
}

void LocalPasswellFramework::connectToNetwork() {
    impl_->setConnected(true);
}

void LocalPasswellFramework::disconnectFromNetwork() {
    impl_->setConnected(false);
}

bool LocalPasswellFramework::isSSOEnabled(const QString& /*serviceName*/, const QString& realm) {
    const auto store = impl_->read();
    if (!store)
        return false;
    const QString enabledRealm = textEntry(*store, RealmEntry);
    return enabledRealm.isEmpty() || enabledRealm == realm;
}

} // namespace platform
