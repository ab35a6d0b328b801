#include "app/shareflows/SharedSettingsUserSession.h"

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
    mutable std::mutex mutex;
    QVariantMap profile;
};

std::shared_ptr<SharedSettingsUserSession> SharedSettingsUserSession::shared() {
    return sharedSettingsSession().get();
}

void SharedSettingsUserSession::resetSharedForTesting() {
    sharedSettingsSession().set(nullptr);
}

SharedSettingsUserSession::SharedSettingsUserSession() : d_(std::make_unique<Impl>()) {}

SharedSettingsUserSession::~SharedSettingsUserSession() = default;

QVariantMap SharedSettingsUserSession::profile() const {
    std::lock_guard lock(d_->mutex);
    return d_->profile;
}

void SharedSettingsUserSession::setProfile(const QVariantMap& profile) {
    std::lock_guard lock(d_->mutex);
    d_->profile = profile;
}

bool SharedSettingsUserSession::getSharedSettingsRestrictedAccessFlag() const {
    return platform::boolValue(profile().value(QStringLiteral("restrictedAccess")));
}

} // namespace tessera
