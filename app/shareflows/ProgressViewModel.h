#pragma once

// The progress record of one customer session of a share flow: text flags of
// its steps, the customer's settings as received, an error, device counts and
// per-session values. The eight observable properties are reached by name as
// well; every store (of an equal value too) tells the observers of its key,
// with the old and the new value, on the storing thread, outside the record's
// lock. Stores are copies. One lock guards all of it.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>


namespace tessera {

class ProgressViewModel {
public:
    // The names of the observable properties.
    static inline const QString errorKey = QStringLiteral("error");
    static inline const QString customerIDValidatedKey = QStringLiteral("customerIDValidated");
    static inline const QString deviceFoundFlagKey = QStringLiteral("deviceFoundFlag");
    static inline const QString invitationReceivedFlagKey = QStringLiteral("invitationReceivedFlag");
    static inline const QString inviteAcceptedKey = QStringLiteral("inviteAccepted");
    static inline const QString tcAcceptedKey = QStringLiteral("tcAccepted");
    static inline const QString customerSessionStatusKey = QStringLiteral("customerSessionStatus");
    static inline const QString userSettingsKey = QStringLiteral("userSettings");

    ProgressViewModel();
    ProgressViewModel(const ProgressViewModel&) = delete;
    ProgressViewModel& operator=(const ProgressViewModel&) = delete;

    // By name: the error crosses as a platform::Error, texts as text, the
    // settings as a dictionary. An unknown name reads as invalid; storing one,
    // or a value of another type, stores nothing and answers false.
    QVariant value(const QString& key) const;
    bool setValue(const QString& key, const QVariant& value);
    platform::ObserverToken addObserver(const QString& key, platform::ObservableDictionary::Observer observer);
    void removeObserver(platform::ObserverToken token);

    platform::Error error() const;
    void setError(const platform::Error& error);
    QString customerIDValidated() const;
    void setCustomerIDValidated(const QString& value);
    QString deviceFoundFlag() const;
    void setDeviceFoundFlag(const QString& value);
    QString invitationReceivedFlag() const;
    void setInvitationReceivedFlag(const QString& value);
    QString inviteAccepted() const;
    void setInviteAccepted(const QString& value);
    QString tcAccepted() const;
    void setTcAccepted(const QString& value);
    QString customerSessionStatus() const;
    void setCustomerSessionStatus(const QString& value);
    QVariantMap userSettings() const;
    void setUserSettings(const QVariantMap& settings);

    // Not observed.
    QString validatedDeviceCount() const;
    void setValidatedDeviceCount(const QString& count);
    QString deviceCount() const;
    void setDeviceCount(const QString& count);
    QVariantMap sessionUserInfo() const;
    void setSessionUserInfo(const QVariantMap& info);
    // One entry stored (an invalid value removes it) under the lock.
    void setSessionUserInfoValue(const QString& key, const QVariant& value);

private:
    QString text(const QString& key) const;

    platform::ObservableDictionary observed_;
    mutable platform::Mutex mutex_;
    QString validatedDeviceCount_ TESSERA_GUARDED_BY(mutex_) = QStringLiteral("0");
    QString deviceCount_ TESSERA_GUARDED_BY(mutex_) = QStringLiteral("0");
    QVariantMap sessionUserInfo_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
