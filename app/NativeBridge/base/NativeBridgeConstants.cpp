/*
 * Holds the bridge's replaceable resource bundle and converts its small enumerations to and from
 * their raw values. The text-valued ones share two table lookups, so one table per enumeration
 * serves both directions and they cannot drift apart. Event numbers are checked by a switch
 * instead.
 */
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "platform/Mutex.h"

#include <array>
#include <mutex>
#include <utility>

namespace tessera {

namespace {

platform::Mutex bundleMutex;
// Read and replaced only under `bundleMutex`; empty until `setBundle` gives it a value.
std::optional<platform::Bundle> bridgeBundle TESSERA_GUARDED_BY(bundleMutex);

// A case of a text-valued enumeration from its raw value, by exact match.
template <typename E, std::size_t N>
std::optional<E> caseOf(const std::array<std::pair<E, const char*>, N>& cases, const QString& text) {
    for (const auto& [value, raw] : cases) {
        if (text == QLatin1String(raw))
            return value;
    }
    return std::nullopt;
}

// The reverse lookup. An enumerator without a row in its table still compiles and gives an empty
// text, so a new case needs a row and a larger array size. For device types this matters doubly:
// every model contains the empty text, so `derivedDeviceType` would match it at once.
template <typename E, std::size_t N>
QString rawOf(const std::array<std::pair<E, const char*>, N>& cases, E value) {
    for (const auto& [candidate, raw] : cases) {
        if (candidate == value)
            return QLatin1String(raw);
    }
    return QString();
}

constexpr std::array<std::pair<DeviceType, const char*>, 3> DeviceTypes{{
    {DeviceType::iPhone, "iPhone"},
    {DeviceType::iPad, "iPad"},
    {DeviceType::Mac, "Mac"},
}};

constexpr std::array<std::pair<ServiceError, const char*>, 2> ServiceErrors{{
    {ServiceError::Login, "LoginServices"},
    {ServiceError::Logout, "LogoutServices"},
}};

constexpr std::array<std::pair<NBEventName, const char*>, 5> EventNames{{
    {NBEventName::invitationAccepted, "DIAGNOSTICS_INVITATION_ACCEPTED"},
    {NBEventName::invitationDeclined, "DIAGNOSTICS_INVITATION_DECLINED"},
    {NBEventName::sessionStarted, "DIAGNOSTICS_SESSION_STARTED"},
    {NBEventName::sessionPassed, "DIAGNOSTICS_SESSION_PASSED"},
    {NBEventName::sessionFailed, "DIAGNOSTICS_SESSION_FAILED"},
}};

} // namespace

// Returns a copy made under the lock, so a later `setBundle` does not disturb the caller.
std::optional<platform::Bundle> NativeBridgeConstants::bundle() {
    platform::MutexLock lock(bundleMutex);
    return bridgeBundle;
}

void NativeBridgeConstants::setBundle(std::optional<platform::Bundle> bundle) {
    platform::MutexLock lock(bundleMutex);
    bridgeBundle = std::move(bundle);
}

QString rawValue(DeviceType type) {
    return rawOf(DeviceTypes, type);
}

std::optional<DeviceType> deviceTypeFromRawValue(const QString& text) {
    return caseOf(DeviceTypes, text);
}

QString rawValue(ServiceError error) {
    return rawOf(ServiceErrors, error);
}

std::optional<ServiceError> serviceErrorFromRawValue(const QString& text) {
    return caseOf(ServiceErrors, text);
}

// A plain cast would accept numbers that have no enumerator. Here 8003 gives `sessionStarted` and
// 8006 gives nothing; a new event number must be added both here and in the enumeration.
std::optional<NBEventType> eventTypeFromRawValue(qint64 value) {
    switch (value) {
    case 0:
    case 8001:
    case 8002:
    case 8003:
    case 8004:
    case 8005: return static_cast<NBEventType>(value);
    default: return std::nullopt;
    }
}

QString rawValue(NBEventName name) {
    return rawOf(EventNames, name);
}

std::optional<NBEventName> eventNameFromRawValue(const QString& text) {
    return caseOf(EventNames, text);
}

} // namespace tessera
