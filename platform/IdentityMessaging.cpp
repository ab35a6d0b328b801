#include "platform/IdentityMessaging.h"

#include "platform/LocalIdentityMessaging.h"
#include "platform/SharedInstance.h"
#include "platform/Mutex.h"

#include <QRegularExpression>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

// --- the process's implementation ---------------------------------------------------

namespace {

SharedInstance<IdentityMessaging>& sharedIdentityMessagingInstance() {
    static SharedInstance<IdentityMessaging> instance(
        []() -> std::shared_ptr<IdentityMessaging> { return std::make_shared<LocalIdentityMessaging>(); });
    return instance;
}

} // namespace

std::shared_ptr<IdentityMessaging> IdentityMessaging::shared() {
    return sharedIdentityMessagingInstance().get();
}

std::shared_ptr<IdentityMessaging> IdentityMessaging::setShared(std::shared_ptr<IdentityMessaging> implementation) {
    return sharedIdentityMessagingInstance().set(std::move(implementation));
}

// --- observers -----------------------------------------------------------------------

struct IdentityMessaging::Observers {
    struct Entry {
        QString serviceName;
        AccountsHandler handler;
        QueuePtr queue;
        // Shared with the deliveries in flight, so that removal stops them.
        std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(true);
    };

    platform::Mutex mutex;
    std::map<ObserverToken, Entry> entries TESSERA_GUARDED_BY(mutex);
    ObserverToken nextToken TESSERA_GUARDED_BY(mutex) = 1;
    std::function<void()> disconnected TESSERA_GUARDED_BY(mutex);
    QueuePtr disconnectedQueue TESSERA_GUARDED_BY(mutex);
};

IdentityMessaging::IdentityMessaging() : observers_(std::make_unique<Observers>()) {}

IdentityMessaging::~IdentityMessaging() = default;

QueuePtr IdentityMessaging::completionQueue(const QueuePtr& queue) {
    return queue ? queue : Queue::global();
}

ObserverToken IdentityMessaging::addAccountsObserver(const QString& serviceName, AccountsHandler handler,
                                                     QueuePtr queue) {
    platform::MutexLock lock(observers_->mutex);
    const ObserverToken token = observers_->nextToken++;
    observers_->entries.emplace(token, Observers::Entry{serviceName, std::move(handler), completionQueue(queue)});
    return token;
}

void IdentityMessaging::removeAccountsObserver(ObserverToken token) {
    platform::MutexLock lock(observers_->mutex);
    if (auto found = observers_->entries.find(token); found != observers_->entries.end()) {
        *found->second.active = false;
        observers_->entries.erase(found);
    }
}

void IdentityMessaging::notifyAccountsChanged(const QString& serviceName, const QList<IdentityAccount>& activeAccounts) {
    std::vector<Observers::Entry> matching;
    {
        platform::MutexLock lock(observers_->mutex);
        for (const auto& [token, entry] : observers_->entries)
            if (entry.serviceName == serviceName)
                matching.push_back(entry);
    }
    for (const auto& entry : matching)
        entry.queue->async([entry, activeAccounts] {
            if (*entry.active)
                entry.handler(activeAccounts);
        });
}

void IdentityMessaging::setDaemonDisconnectedHandler(std::function<void()> handler, QueuePtr queue) {
    platform::MutexLock lock(observers_->mutex);
    observers_->disconnected = std::move(handler);
    observers_->disconnectedQueue = completionQueue(queue);
}

void IdentityMessaging::notifyDaemonDisconnected() {
    std::function<void()> handler;
    QueuePtr queue;
    {
        platform::MutexLock lock(observers_->mutex);
        handler = observers_->disconnected;
        queue = observers_->disconnectedQueue;
    }
    if (handler)
        queue->async(std::move(handler));
}

// --- invitations -------------------------------------------------------------------------

namespace {

class EndedInvitation : public ScreenSharingInvitation {
public:
    void end() override {}
};

} // namespace

std::shared_ptr<ScreenSharingInvitation> IdentityMessaging::inviteToScreenSharing(const QString& account,
                                                                                  const QVariantMap& /*info*/,
                                                                                  InvitationHandler handler,
                                                                                  QueuePtr queue) {
    InvitationNotice notice;
    notice.error = Error(InvitationErrorDomain, NoDevice,
                         QStringLiteral("No device answers for \u201C%1\u201D.").arg(account));
    completionQueue(queue)->async([handler = std::move(handler), notice] { handler(notice); });
    return std::make_shared<EndedInvitation>();
}

// --- destinations and text tests --------------------------------------------------------

namespace {

const QString EmailScheme = QStringLiteral("mailto:");
const QString PhoneScheme = QStringLiteral("tel:");

} // namespace

QString destinationForEmailAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    return trimmed.isEmpty() ? QString() : EmailScheme + trimmed;
}

QString destinationForPhoneNumber(const QString& number) {
    const QString trimmed = number.trimmed();
    QString digits;
    for (const QChar c : trimmed)
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    if (digits.isEmpty())
        return {};
    return PhoneScheme + (trimmed.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString()) + digits;
}

bool appearsToBeEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text.trimmed()).hasMatch();
}

bool appearsToBePhoneNumber(const QString& text) {
    static const QRegularExpression allowed(QStringLiteral("^[0-9+() .\\-]+$"));
    static const QRegularExpression threeDigits(QStringLiteral("[0-9].*[0-9].*[0-9]"));
    const QString trimmed = text.trimmed();
    return allowed.match(trimmed).hasMatch() && threeDigits.match(trimmed).hasMatch();
}

} // namespace platform
