#pragma once

// A scriptable identity-messaging framework for tests. It records every call
// and answers, asynchronously on the queue the caller names, with what the test
// scripted:
//  - accounts per service (setAccounts; changeAccounts also tells the observers);
//  - the statuses of refreshIDStatus per service, taken in order; once a
//    script runs out, `defaultStatus` (valid unless set); a status of
//    NoAnswer drops the completion, as a daemon that never answers would;
//    a status of Held keeps it until answerHeld(), as a slow daemon would;
//  - the outcome of signIn and signOut (success unless set);
//  - devices per service and destination;
//  - the notices an invitation of an account gets at once (an account
//    without a script fails, as one without a device does); deliverNotice()
//    sends a later one to the account's newest invitation that is not ended.
// disconnectDaemon() runs the daemon's disconnection handler.

#include "platform/IdentityMessaging.h"
#include "platform/Mutex.h"

#include <QHash>
#include <QPair>

#include <memory>

#include <mutex>

namespace platform {

class FakeIdentityMessaging : public IdentityMessaging {
public:
    static constexpr int NoAnswer = -1000;
    static constexpr int Held = -1001;

    struct Query {
        QString destination;
        QString serviceName;
        QString listenerID;
    };
    struct SignIn {
        QString aliasEmail;
        QString accountID;
        QString token;
    };

    void setAccounts(const QString& serviceName, const QList<IdentityAccount>& accounts) {
        platform::MutexLock lock(mutex_);
        accounts_.insert(serviceName, accounts);
    }
    void changeAccounts(const QString& serviceName, const QList<IdentityAccount>& accounts) {
        setAccounts(serviceName, accounts);
        notifyAccountsChanged(serviceName, accounts);
    }
    void scriptStatuses(const QString& serviceName, const QList<int>& statuses) {
        platform::MutexLock lock(mutex_);
        statuses_.insert(serviceName, statuses);
    }
    void setDefaultStatus(int status) {
        platform::MutexLock lock(mutex_);
        defaultStatus_ = status;
    }
    void setSignInOutcome(bool success, OptionalError error = std::nullopt) {
        platform::MutexLock lock(mutex_);
        signInOutcome_ = {success, std::move(error)};
    }
    void setSignOutOutcome(bool success, OptionalError error = std::nullopt) {
        platform::MutexLock lock(mutex_);
        signOutOutcome_ = {success, std::move(error)};
    }
    void setDevices(const QString& serviceName, const QString& destination, const QList<QByteArray>& tokens) {
        platform::MutexLock lock(mutex_);
        devices_[serviceName].insert(destination, tokens);
    }
    void disconnectDaemon() { notifyDaemonDisconnected(); }

    struct Invited {
        QString account;
        QVariantMap info;
        bool ended = false;
    };
    void scriptInvitation(const QString& account, const QList<InvitationNotice>& notices) {
        platform::MutexLock lock(mutex_);
        invitationScripts_.insert(account, notices);
    }
    // False when the account has no invitation that is not ended.
    bool deliverNotice(const QString& account, const InvitationNotice& notice) {
        std::shared_ptr<Invitation> target;
        {
            platform::MutexLock lock(mutex_);
            for (auto it = invitations_.rbegin(); it != invitations_.rend() && !target; ++it)
                if ((*it)->account == account && !(*it)->isEnded())
                    target = *it;
        }
        if (target)
            target->deliver(notice);
        return target != nullptr;
    }
    QList<Invited> invitations() const {
        platform::MutexLock lock(mutex_);
        QList<Invited> result;
        for (const auto& invitation : invitations_)
            result.append({invitation->account, invitation->info, invitation->isEnded()});
        return result;
    }

    std::shared_ptr<ScreenSharingInvitation> inviteToScreenSharing(const QString& account, const QVariantMap& info,
                                                                   InvitationHandler handler,
                                                                   QueuePtr queue) override {
        auto invitation = std::make_shared<Invitation>(account, info, std::move(handler), completionQueue(queue));
        QList<InvitationNotice> notices;
        {
            platform::MutexLock lock(mutex_);
            invitations_.append(invitation);
            if (invitationScripts_.contains(account)) {
                notices = invitationScripts_.value(account);
            } else {
                InvitationNotice failed;
                failed.error = Error(InvitationErrorDomain, NoDevice, QStringLiteral("No device for the account."));
                notices.append(failed);
            }
        }
        for (const InvitationNotice& notice : notices)
            invitation->deliver(notice);
        return std::make_shared<Handle>(invitation);
    }

    QList<Query> queries() const {
        platform::MutexLock lock(mutex_);
        return queries_;
    }
    // Answers the status queries held so far with `status`; how many.
    int answerHeld(int status) {
        QList<QPair<QueuePtr, IDStatusHandler>> held;
        {
            platform::MutexLock lock(mutex_);
            held.swap(held_);
        }
        for (const auto& query : held)
            query.first->async([completion = query.second, status] { completion(status); });
        return int(held.size());
    }
    int deviceLookupCount() const {
        platform::MutexLock lock(mutex_);
        return deviceLookups_;
    }
    QList<SignIn> signIns() const {
        platform::MutexLock lock(mutex_);
        return signIns_;
    }
    int signOutCount() const {
        platform::MutexLock lock(mutex_);
        return signOuts_;
    }

    QList<IdentityAccount> accounts(const QString& serviceName) override {
        platform::MutexLock lock(mutex_);
        return accounts_.value(serviceName);
    }

    void signIn(const QString& aliasEmail, const QString& accountID, const QString& token, StatusHandler completion,
                QueuePtr queue) override {
        Outcome outcome;
        {
            platform::MutexLock lock(mutex_);
            signIns_.append({aliasEmail, accountID, token});
            outcome = signInOutcome_;
        }
        answer(std::move(completion), outcome, queue);
    }

    void signOut(StatusHandler completion, QueuePtr queue) override {
        Outcome outcome;
        {
            platform::MutexLock lock(mutex_);
            ++signOuts_;
            outcome = signOutOutcome_;
        }
        answer(std::move(completion), outcome, queue);
    }

    void refreshIDStatus(const QString& destination, const QString& serviceName, const QString& listenerID,
                         QueuePtr queue, IDStatusHandler completion) override {
        int status = 0;
        {
            platform::MutexLock lock(mutex_);
            queries_.append({destination, serviceName, listenerID});
            QList<int>& script = statuses_[serviceName];
            status = script.isEmpty() ? defaultStatus_ : script.takeFirst();
        }
        if (status == Held) {
            platform::MutexLock lock(mutex_);
            held_.append({completionQueue(queue), std::move(completion)});
        } else if (status != NoAnswer) {
            completionQueue(queue)->async([completion = std::move(completion), status] { completion(status); });
        }
    }

    void currentRemoteDevices(const QStringList& destinations, const QString& serviceName, const QString&,
                              QueuePtr queue, DevicesHandler completion) override {
        QMap<QString, QList<QByteArray>> devices;
        {
            platform::MutexLock lock(mutex_);
            ++deviceLookups_;
            for (const QString& destination : destinations)
                if (devices_.value(serviceName).contains(destination))
                    devices.insert(destination, devices_.value(serviceName).value(destination));
        }
        completionQueue(queue)->async([completion = std::move(completion), devices] { completion(devices); });
    }

private:
    struct Invitation : std::enable_shared_from_this<Invitation> {
        Invitation(QString account, QVariantMap info, InvitationHandler handler, QueuePtr queue)
            : account(std::move(account)), info(std::move(info)), handler(std::move(handler)),
              queue(std::move(queue)) {}

        const QString account;
        const QVariantMap info;
        const InvitationHandler handler;
        const QueuePtr queue;
        mutable platform::Mutex mutex;
        bool ended TESSERA_GUARDED_BY(mutex) = false;

        bool isEnded() const {
            platform::MutexLock lock(mutex);
            return ended;
        }
        void deliver(const InvitationNotice& notice) {
            queue->async([this_ = shared_from_this(), notice] {
                if (!this_->isEnded())
                    this_->handler(notice);
            });
        }
    };
    struct Handle : ScreenSharingInvitation {
        explicit Handle(std::shared_ptr<Invitation> invitation) : invitation_(std::move(invitation)) {}
        void end() override {
            platform::MutexLock lock(invitation_->mutex);
            invitation_->ended = true;
        }
        std::shared_ptr<Invitation> invitation_;
    };

    struct Outcome {
        bool success = true;
        OptionalError error;
    };

    static void answer(StatusHandler completion, const Outcome& outcome, const QueuePtr& queue) {
        completionQueue(queue)->async(
            [completion = std::move(completion), outcome] { completion(outcome.success, outcome.error); });
    }

    mutable platform::Mutex mutex_;
    QHash<QString, QList<IdentityAccount>> accounts_ TESSERA_GUARDED_BY(mutex_);
    QHash<QString, QList<int>> statuses_ TESSERA_GUARDED_BY(mutex_);
    int defaultStatus_ TESSERA_GUARDED_BY(mutex_) = IdentityIDStatusValid;
    Outcome signInOutcome_ TESSERA_GUARDED_BY(mutex_);
    Outcome signOutOutcome_ TESSERA_GUARDED_BY(mutex_);
    QHash<QString, QMap<QString, QList<QByteArray>>> devices_ TESSERA_GUARDED_BY(mutex_);
    QList<Query> queries_ TESSERA_GUARDED_BY(mutex_);
    QList<QPair<QueuePtr, IDStatusHandler>> held_ TESSERA_GUARDED_BY(mutex_);
    int deviceLookups_ TESSERA_GUARDED_BY(mutex_) = 0;
    QList<SignIn> signIns_ TESSERA_GUARDED_BY(mutex_);
    int signOuts_ TESSERA_GUARDED_BY(mutex_) = 0;
    QHash<QString, QList<InvitationNotice>> invitationScripts_ TESSERA_GUARDED_BY(mutex_);
    QList<std::shared_ptr<Invitation>> invitations_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
