#include "app/shareflows/SharedSettingsUserSession.h"

#include "platform/Value.h"

#include <mutex>

namespace tessera {

namespace {

std::mutex sharedMutex;
std::shared_ptr<SharedSettingsUserSession> sharedInstance;

} // namespace

struct SharedSettingsUserSession::Impl {
    mutable std::mutex mutex;
    QVariantMap profile;
};

std::shared_ptr<SharedSettingsUserSession> SharedSettingsUserSession::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance)
        sharedInstance = std::make_shared<SharedSettingsUserSession>();
    return sharedInstance;
}

void SharedSettingsUserSession::resetSharedForTesting() {
    std::lock_guard lock(sharedMutex);
    sharedInstance = std::make_shared<SharedSettingsUserSession>();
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
