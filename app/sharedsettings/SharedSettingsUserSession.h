#pragma once

// The shared-settings user session: the advisor's shared-settings profile, as
// the application sign-in hands it over (the "sharedSettingsProfile" of its
// reply, replaced at every sign-in), and the access questions that menus and
// windows ask of it. One instance per process; safe from any thread.

#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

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

    // None until the first sign-in.
    std::optional<QVariantMap> sstProfile() const;
    void setSstProfile(const std::optional<QVariantMap>& profile);
    // The profile, or an empty one.
    QVariantMap profile() const;
    void setProfile(const QVariantMap& profile);

    // Stores the value as the profile when it is a dictionary; anything else
    // leaves the profile as it was.
    void initializeWith(const QVariant& profile);

    // The profile's Booleans; false without a profile, without the key, or
    // when the value is no Boolean.
    bool getSharedSettingsRestrictedAccessFlag() const;   // "restrictedAccess"
    bool getStandaloneAccessForSharedSettings() const;    // "standaloneAccess"
    bool getSharedSettingsAccess() const;                 // "sharedSettingsAccess"
    bool getAdvisorOSSupported() const;                   // "advisorOSSupported"
    // Access without restriction.
    bool isDisplayMenu() const;

    // A Boolean as the shared-settings profiles carry it: a Boolean, or the
    // number 1 or 0 of a property list or JSON reply; nothing for text (also
    // "true") or any other number.
    static std::optional<bool> booleanValue(const QVariant& value);

private:
    bool profileFlag(const QString& key) const;

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
