#include "app/shareflows/ProgressViewModel.h"

#include "platform/Value.h"

namespace tessera {

namespace {

bool isTextKey(const QString& key) {
    return key == ProgressViewModel::customerIDValidatedKey || key == ProgressViewModel::deviceFoundFlagKey ||
           key == ProgressViewModel::invitationReceivedFlagKey || key == ProgressViewModel::inviteAcceptedKey ||
           key == ProgressViewModel::tcAcceptedKey || key == ProgressViewModel::customerSessionStatusKey;
}

} // namespace

ProgressViewModel::ProgressViewModel()
    : observed_(QVariantMap{{errorKey, QVariant::fromValue(platform::Error())},
                            {customerIDValidatedKey, QStringLiteral("Success")},
                            {deviceFoundFlagKey, QStringLiteral("")},
                            {invitationReceivedFlagKey, QStringLiteral("")},
                            {inviteAcceptedKey, QStringLiteral("")},
                            {tcAcceptedKey, QStringLiteral("")},
                            {customerSessionStatusKey, QStringLiteral("")},
                            {userSettingsKey, QVariantMap()}}) {}

QVariant ProgressViewModel::value(const QString& key) const {
    return observed_.value(key);
}

bool ProgressViewModel::setValue(const QString& key, const QVariant& value) {
    const bool fits = isTextKey(key)             ? platform::isString(value)
                      : key == userSettingsKey ? platform::isDictionary(value)
                      : key == errorKey        ? value.metaType() == QMetaType::fromType<platform::Error>()
                                               : false;
    if (!fits)
        return false;
    observed_.setValue(key, value);
    return true;
}

platform::ObserverToken ProgressViewModel::addObserver(const QString& key,
                                                       platform::ObservableDictionary::Observer observer) {
    return observed_.addObserver(key, std::move(observer));
}

void ProgressViewModel::removeObserver(platform::ObserverToken token) {
    observed_.removeObserver(token);
}

QString ProgressViewModel::text(const QString& key) const {
    return observed_.value(key).toString();
}

platform::Error ProgressViewModel::error() const {
    return observed_.value(errorKey).value<platform::Error>();
}
void ProgressViewModel::setError(const platform::Error& error) {
    observed_.setValue(errorKey, QVariant::fromValue(error));
}
QString ProgressViewModel::customerIDValidated() const {
    return text(customerIDValidatedKey);
}
void ProgressViewModel::setCustomerIDValidated(const QString& value) {
    observed_.setValue(customerIDValidatedKey, value);
}
QString ProgressViewModel::deviceFoundFlag() const {
    return text(deviceFoundFlagKey);
}
void ProgressViewModel::setDeviceFoundFlag(const QString& value) {
    observed_.setValue(deviceFoundFlagKey, value);
}
QString ProgressViewModel::invitationReceivedFlag() const {
    return text(invitationReceivedFlagKey);
}
void ProgressViewModel::setInvitationReceivedFlag(const QString& value) {
    observed_.setValue(invitationReceivedFlagKey, value);
}
QString ProgressViewModel::inviteAccepted() const {
    return text(inviteAcceptedKey);
}
void ProgressViewModel::setInviteAccepted(const QString& value) {
    observed_.setValue(inviteAcceptedKey, value);
}
QString ProgressViewModel::tcAccepted() const {
    return text(tcAcceptedKey);
}
void ProgressViewModel::setTcAccepted(const QString& value) {
    observed_.setValue(tcAcceptedKey, value);
}
QString ProgressViewModel::customerSessionStatus() const {
    return text(customerSessionStatusKey);
}
void ProgressViewModel::setCustomerSessionStatus(const QString& value) {
    observed_.setValue(customerSessionStatusKey, value);
}
QVariantMap ProgressViewModel::userSettings() const {
    return observed_.value(userSettingsKey).toMap();
}
void ProgressViewModel::setUserSettings(const QVariantMap& settings) {
    observed_.setValue(userSettingsKey, settings);
}

QString ProgressViewModel::validatedDeviceCount() const {
    platform::MutexLock lock(mutex_);
    return validatedDeviceCount_;
}
void ProgressViewModel::setValidatedDeviceCount(const QString& count) {
    platform::MutexLock lock(mutex_);
    validatedDeviceCount_ = count;
}
QString ProgressViewModel::deviceCount() const {
    platform::MutexLock lock(mutex_);
    return deviceCount_;
}
void ProgressViewModel::setDeviceCount(const QString& count) {
    platform::MutexLock lock(mutex_);
    deviceCount_ = count;
}
QVariantMap ProgressViewModel::sessionUserInfo() const {
    platform::MutexLock lock(mutex_);
    return sessionUserInfo_;
}
void ProgressViewModel::setSessionUserInfo(const QVariantMap& info) {
    platform::MutexLock lock(mutex_);
    sessionUserInfo_ = info;
}
void ProgressViewModel::setSessionUserInfoValue(const QString& key, const QVariant& value) {
    platform::MutexLock lock(mutex_);
    if (value.isValid())
        sessionUserInfo_.insert(key, value);
    else
        sessionUserInfo_.remove(key);
}

} // namespace tessera
