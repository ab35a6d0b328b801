#pragma once

// The shared-settings user session: the advisor's shared-settings profile.

#include <QVariantMap>

#include <memory>

namespace tessera {

class SharedSettingsUserSession {
public:
    static std::shared_ptr<SharedSettingsUserSession> shared();
    // Replaces the session with a fresh one without a profile (tests).
    static void resetSharedForTesting();

    SharedSettingsUserSession();
    ~SharedSettingsUserSession();
    SharedSettingsUserSession(const SharedSettingsUserSession&) = delete;
    SharedSettingsUserSession& operator=(const SharedSettingsUserSession&) = delete;

    QVariantMap profile() const;
    void setProfile(const QVariantMap& profile);

    // The profile's "restrictedAccess" as a boolean; false when absent.
    bool getSharedSettingsRestrictedAccessFlag() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
