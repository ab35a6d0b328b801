#include "app/sharedsettings/SharedSettingsUserSession.h"

#include "platform/Mutex.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

#include <mutex>

namespace tessera {

namespace {

platform::SharedInstance<SharedSettingsUserSession>& sharedSettingsSession() {
    static platform::SharedInstance<SharedSettingsUserSession> instance(
        [] { return std::make_shared<SharedSettingsUserSession>(); });
    return instance;
}

} // namespace

struct SharedSettingsUserSession::Impl {
    mutable platform::Mutex mutex;
    std::optional<QVariantMap> profile TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<SharedSettingsUserSession> SharedSettingsUserSession::shared() {
    return sharedSettingsSession().get();
}

void SharedSettingsUserSession::resetSharedForTesting() {
    sharedSettingsSession().set(nullptr);
}

SharedSettingsUserSession::SharedSettingsUserSession() : d_(std::make_unique<Impl>()) {}

SharedSettingsUserSession::~SharedSettingsUserSession() = default;

std::optional<QVariantMap> SharedSettingsUserSession::sstProfile() const {
    platform::MutexLock lock(d_->mutex);
    return d_->profile;
}

void SharedSettingsUserSession::setSstProfile(const std::optional<QVariantMap>& profile) {
    platform::MutexLock lock(d_->mutex);
    d_->profile = profile;
}

QVariantMap SharedSettingsUserSession::profile() const {
    return sstProfile().value_or(QVariantMap());
}

void SharedSettingsUserSession::setProfile(const QVariantMap& profile) {
    setSstProfile(profile);
}

void SharedSettingsUserSession::initializeWith(const QVariant& profile) {
    if (platform::isDictionary(profile))
        setSstProfile(profile.toMap());
}

std::optional<bool> SharedSettingsUserSession::booleanValue(const QVariant& value) {
    if (platform::isBool(value))
        return value.toBool();
    if (platform::isInteger(value) && (value.toLongLong() == 0 || value.toLongLong() == 1))
        return value.toLongLong() == 1;
    return std::nullopt;
}

bool SharedSettingsUserSession::profileFlag(const QString& key) const {
    const std::optional<QVariantMap> current = sstProfile();
    return current && booleanValue(current->value(key)).value_or(false);
}

bool SharedSettingsUserSession::getSharedSettingsRestrictedAccessFlag() const {
    return profileFlag(QStringLiteral("restrictedAccess"));
}

bool SharedSettingsUserSession::getStandaloneAccessForSharedSettings() const {
    return profileFlag(QStringLiteral("standaloneAccess"));
}

bool SharedSettingsUserSession::getSharedSettingsAccess() const {
    return profileFlag(QStringLiteral("sharedSettingsAccess"));
}

bool SharedSettingsUserSession::getAdvisorOSSupported() const {
    return profileFlag(QStringLiteral("advisorOSSupported"));
}

bool SharedSettingsUserSession::isDisplayMenu() const {
    return getSharedSettingsAccess() && !getSharedSettingsRestrictedAccessFlag();
}

} // namespace tessera
