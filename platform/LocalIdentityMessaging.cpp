#include "platform/LocalIdentityMessaging.h"

#include "platform/InvitationChannel.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "platform/Mutex.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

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
    explicit Impl(QString path) : path(std::move(path)) {}

    const QString path;
    platform::Mutex mutex;  // one read-modify-write of the file at a time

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
        platform::MutexLock lock(mutex);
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

LocalIdentityMessaging::LocalIdentityMessaging(QString path) : impl_(std::make_unique<Impl>(std::move(path))) {}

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

// --- screen-sharing invitations -----------------------------------------------------------

namespace platform {

namespace {

const QString ScreenSharingAddressKey = QStringLiteral("ScreenSharingAddress");
const QString PasswordFileKey = QStringLiteral("PasswordFile");

QString destinationForAccount(const QString& account) {
    if (appearsToBeEmail(account))
        return destinationForEmailAddress(account);
    if (appearsToBePhoneNumber(account))
        return destinationForPhoneNumber(account);
    return account;
}

Error invitationError(int code, const QString& description) {
    return Error(IdentityMessaging::InvitationErrorDomain, code, description);
}

// The first line of a file that only its owner, this user, can read or write.
Expected<QString> readOwnerOnlyPassword(const QString& path) {
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &info) != 0)
        return posixError(errno, path);
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return invitationError(IdentityMessaging::NoDevice,
                               QStringLiteral("The password file %1 must belong to this user and be readable by "
                                              "nobody else.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return posixError(EACCES, path);
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

// A screen server named by the account's destination entry, answering at once.
std::optional<ScreenSharingDevice> fixedDevice(const QVariantMap& entry, OptionalError& error) {
    const QString address = entry.value(ScreenSharingAddressKey).toString();
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? address.mid(colon + 1).toUInt(&portOk) : 0;
    if (!portOk || port == 0 || port > 65535)
        return std::nullopt;
    auto password = readOwnerOnlyPassword(entry.value(PasswordFileKey).toString());
    if (!password) {
        error = password.error();
        return std::nullopt;
    }
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return ScreenSharingDevice{host, quint16(port), *password};
}

class LocalInvitation : public ScreenSharingInvitation {
public:
    struct State {
        platform::Mutex mutex;
        std::shared_ptr<invitation::Channel> channel TESSERA_GUARDED_BY(mutex);
        // Set before the state is shared, and called without the lock.
        IdentityMessaging::InvitationHandler handler;
        bool answered TESSERA_GUARDED_BY(mutex) = false;
        bool ended TESSERA_GUARDED_BY(mutex) = false;

        bool isEnded() {
            platform::MutexLock lock(mutex);
            return ended;
        }

        void deliver(const InvitationNotice& notice) {
            if (!isEnded())
                handler(notice);
        }

        void finish() {
            std::shared_ptr<invitation::Channel> closing;
            {
                platform::MutexLock lock(mutex);
                ended = true;
                closing = channel;
            }
            if (closing)
                closing->close();
        }

        void onMessage(const QVariantMap& message) {
            InvitationNotice notice;
            notice.info = message.value(invitation::InfoKey).toMap();
            const QString kind = message.value(invitation::NoticeKey).toString();
            if (kind == invitation::Accepted) {
                const qint64 port = integerValue(message.value(invitation::PortKey));
                notice.kind = InvitationNotice::Accepted;
                notice.device = {message.value(invitation::HostKey).toString(),
                                 quint16(port > 0 && port <= 65535 ? port : 0),
                                 message.value(invitation::PasswordKey).toString()};
                platform::MutexLock lock(mutex);
                answered = true;
            } else if (kind == invitation::Declined) {
                notice.kind = InvitationNotice::Declined;
            } else if (kind == invitation::Cancelled) {
                notice.kind = InvitationNotice::Cancelled;
            } else if (kind == invitation::Ended) {
                notice.kind = InvitationNotice::Ended;
            } else if (kind == invitation::Message) {
                notice.kind = InvitationNotice::ServiceMessage;
                notice.info = message.value(invitation::MessageKey).toMap();
                notice.fromID = message.value(invitation::FromIDKey).toString();
            } else {
                qWarning("Identity messaging: a notice of unknown kind \"%s\" was dropped", qPrintable(kind));
                return;
            }
            bool unanswered = false;
            {
                platform::MutexLock lock(mutex);
                unanswered = !answered;
            }
            deliver(notice);
            // An invitation that ends unanswered is over; the end of an accepted one
            // comes while the screen connection ends.
            if (notice.kind == InvitationNotice::Declined || notice.kind == InvitationNotice::Cancelled
                || (notice.kind == InvitationNotice::Ended && unanswered))
                finish();
        }

        void onClosed(const Error& error) {
            {
                platform::MutexLock lock(mutex);
                if (answered)
                    return;  // the screen connection tells of the device's going
            }
            InvitationNotice notice;
            notice.error = invitationError(IdentityMessaging::DeviceWentAway,
                                           QStringLiteral("The device went away before it answered the invitation: %1")
                                               .arg(error.localizedDescription()));
            deliver(notice);
            finish();
        }
    };

    explicit LocalInvitation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~LocalInvitation() override { end(); }

    void end() override {
        std::shared_ptr<invitation::Channel> channel;
        bool answered = false;
        {
            platform::MutexLock lock(state_->mutex);
            if (state_->ended)
                return;
            state_->ended = true;
            channel = state_->channel;
            answered = state_->answered;
        }
        if (channel) {
            channel->send({{invitation::NoticeKey, answered ? invitation::End : invitation::Cancel}});
            channel->close();
        }
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace

std::shared_ptr<ScreenSharingInvitation> LocalIdentityMessaging::inviteToScreenSharing(const QString& account,
                                                                                       const QVariantMap& info,
                                                                                       InvitationHandler handler,
                                                                                       QueuePtr queue) {
    queue = completionQueue(queue);
    auto state = std::make_shared<LocalInvitation::State>();
    state->handler = std::move(handler);
    auto invitationHandle = std::make_shared<LocalInvitation>(state);

    auto channel = invitation::Channel::connect(invitation::socketPath(ScreenSharingServiceName, account));
    if (channel) {
        {
            platform::MutexLock lock(state->mutex);
            state->channel = *channel;
        }
        const std::weak_ptr<LocalInvitation::State> weak = state;
        (*channel)->start(
            [weak](const QVariantMap& message) {
                if (auto alive = weak.lock())
                    alive->onMessage(message);
            },
            [weak](const Error& error) {
                if (auto alive = weak.lock())
                    alive->onClosed(error);
            },
            queue);
        (*channel)->send({{invitation::NoticeKey, invitation::Invite}, {invitation::InfoKey, info}});
        return invitationHandle;
    }

    InvitationNotice notice;
    OptionalError fixedError;
    const QVariantMap entry =
        destinationEntry(impl_->readOrEmpty(), ScreenSharingServiceName, destinationForAccount(account));
    if (auto device = fixedDevice(entry, fixedError)) {
        notice.kind = InvitationNotice::Accepted;
        notice.device = *device;
    } else {
        notice.error = fixedError ? *fixedError
                                  : invitationError(NoDevice, QStringLiteral("No device answers for \u201C%1\u201D: %2")
                                                                  .arg(account, channel.error().localizedDescription()));
    }
    queue->async([state, notice] { state->deliver(notice); });
    return invitationHandle;
}

} // namespace platform
