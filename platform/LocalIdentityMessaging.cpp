#include "platform/LocalIdentityMessaging.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QFileInfo>

#include <mutex>

namespace platform {

namespace {

const QString AccountsKey = QStringLiteral("Accounts");
const QString DestinationsKey = QStringLiteral("Destinations");
const QString LoginIDKey = QStringLiteral("LoginID");
const QString AliasStringsKey = QStringLiteral("AliasStrings");
const QString StatusKey = QStringLiteral("Status");
const QString PushTokensKey = QStringLiteral("PushTokens");

QStringList texts(const QVariant& value) {
    QStringList result;
    for (const QVariant& entry : value.toList())
        if (isString(entry))
            result.append(entry.toString());
    return result;
}

QList<IdentityAccount> accountsOf(const QVariantMap& store, const QString& serviceName) {
    QList<IdentityAccount> result;
    for (const QVariant& entry : store.value(AccountsKey).toMap().value(serviceName).toList()) {
        const QVariantMap account = entry.toMap();
        if (isString(account.value(LoginIDKey)))
            result.append({account.value(LoginIDKey).toString(), texts(account.value(AliasStringsKey))});
    }
    return result;
}

QVariantList accountsEntry(const QList<IdentityAccount>& accounts) {
    QVariantList result;
    for (const IdentityAccount& account : accounts)
        result.append(QVariantMap{{LoginIDKey, account.loginID}, {AliasStringsKey, account.aliasStrings}});
    return result;
}

QVariantMap destinationEntry(const QVariantMap& store, const QString& serviceName, const QString& destination) {
    return store.value(DestinationsKey).toMap().value(serviceName).toMap().value(destination).toMap();
}

Error storeError(int code, const QString& description) {
    return Error(LocalIdentityMessaging::ErrorDomain, code, description);
}

} // namespace

struct LocalIdentityMessaging::Impl {
    QString path;
    std::mutex mutex;  // one read-modify-write of the file at a time

    // The file's dictionary; an empty one when there is no file yet, an error
    // when the file is there but is not a readable dictionary.
    Expected<QVariantMap> read() const {
        if (!QFileInfo::exists(path))
            return QVariantMap();
        auto value = readPropertyListFile(path);
        if (!value)
            return value.error();
        if (!isDictionary(*value))
            return storeError(StoreUnavailable, QStringLiteral("%1 does not hold a dictionary.").arg(path));
        return value->toMap();
    }

    QVariantMap readOrEmpty() const { return read().valueOr(QVariantMap()); }

    // Replaces the accounts of a service in the file.
    Expected<void> writeAccounts(const QString& serviceName, const QList<IdentityAccount>& accounts) {
        std::lock_guard lock(mutex);
        auto store = read();
        if (!store)
            return store.error();
        if (auto folder = Paths::createFolder(QFileInfo(path).path(), true); !folder)
            return folder.error();
        QVariantMap all = store->value(AccountsKey).toMap();
        all.insert(serviceName, accountsEntry(accounts));
        store->insert(AccountsKey, all);
        return writePropertyListFile(path, *store, PlistFormat::Xml);
    }
};

QString LocalIdentityMessaging::defaultPath() {
    return Paths::preferences() + QStringLiteral("/com.corvana.IdentityMessaging.plist");
}

LocalIdentityMessaging::LocalIdentityMessaging(QString path) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
}

LocalIdentityMessaging::~LocalIdentityMessaging() = default;

QList<IdentityAccount> LocalIdentityMessaging::accounts(const QString& serviceName) {
    return accountsOf(impl_->readOrEmpty(), serviceName);
}

void LocalIdentityMessaging::signIn(const QString& aliasEmail, const QString& accountID, const QString& token,
                                    StatusHandler completion, QueuePtr queue) {
    std::optional<Error> error;
    const QList<IdentityAccount> signedIn{{aliasEmail, {aliasEmail}}};
    if (aliasEmail.isEmpty() || accountID.isEmpty() || token.isEmpty())
        error = storeError(MissingCredentials, QStringLiteral("A sign-in needs an alias, an account and a token."));
    else if (auto written = impl_->writeAccounts(ScreenSharingServiceName, signedIn); !written)
        error = written.error();
    if (!error)
        notifyAccountsChanged(ScreenSharingServiceName, signedIn);
    completionQueue(queue)->async([completion = std::move(completion), error] { completion(!error, error); });
}

void LocalIdentityMessaging::signOut(StatusHandler completion, QueuePtr queue) {
    const auto written = impl_->writeAccounts(ScreenSharingServiceName, {});
    OptionalError error;
    if (written)
        notifyAccountsChanged(ScreenSharingServiceName, {});
    else
        error = written.error();
    completionQueue(queue)->async([completion = std::move(completion), error] { completion(!error, error); });
}

void LocalIdentityMessaging::refreshIDStatus(const QString& destination, const QString& serviceName,
                                             const QString& /*listenerID*/, QueuePtr queue,
                                             IDStatusHandler completion) {
    const QVariantMap entry = destinationEntry(impl_->readOrEmpty(), serviceName, destination);
    int status = IdentityIDStatusInvalid;
    if (!destination.isEmpty() && !entry.isEmpty())
        status = entry.contains(StatusKey) ? intValue(entry.value(StatusKey)) : int(IdentityIDStatusValid);
    completionQueue(queue)->async([completion = std::move(completion), status] { completion(status); });
}

void LocalIdentityMessaging::currentRemoteDevices(const QStringList& destinations, const QString& serviceName,
                                                  const QString& /*listenerID*/, QueuePtr queue,
                                                  DevicesHandler completion) {
    const QVariantMap store = impl_->readOrEmpty();
    QMap<QString, QList<QByteArray>> devices;
    for (const QString& destination : destinations) {
        QList<QByteArray> tokens;
        for (const QVariant& token : destinationEntry(store, serviceName, destination).value(PushTokensKey).toList())
            if (isData(token))
                tokens.append(token.toByteArray());
        if (!tokens.isEmpty())
            devices.insert(destination, tokens);
    }
    completionQueue(queue)->async([completion = std::move(completion), devices] { completion(devices); });
}

} // namespace platform
