#pragma once

// The console request controller's decisions as plain values: whether the
// installed console is the expected one, the launch screen's case-id fields,
// the session key request (operation 2001), and the automatic retries of a
// refused key request.
// Plain values: each belongs to the thread that holds it.

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace tessera::console {

// The installed console matches when its version is the expected one or
// extends it by further components ("1.2" matches "1.2.5", not "11.2.0").
bool consoleVersionMatches(const QString& installed, const QString& expected);
// The console's details as an error: 301 not installed, 302 another
// version; none when it may be used (or a version is unknown).
platform::OptionalError consoleCheckError(const std::optional<QVariantMap>& details);

// What the launch screen asks of the case-id panel.
struct LaunchScreenFields {
    bool hideHostCaseId = true;
    bool hideCustomerCaseId = false;
    std::optional<bool> enableConnect;       // none: left as it is
    std::optional<QString> hostCaseIdText;    // none: left as it is
    std::optional<QString> customerCaseIdText;
    bool hideCaseIdLabel = false;
    friend bool operator==(const LaunchScreenFields&, const LaunchScreenFields&) = default;
};
LaunchScreenFields launchScreenFor(bool advisorEntered, const QString& hostCaseId);

// The session key request's inputs.
struct SessionKeyRequestInputs {
    QVariantMap advisorInfo;            // the user session's information
    std::optional<QString> caseId;      // the case-id panel's
    bool standalone = false;
    bool training = false;
    QVariantMap hostDetails;
    QString externalKey;
};
QVariantMap sessionKeyRequest(const SessionKeyRequestInputs& inputs);

// Retries of refused key requests, counted over the whole request view.
class SessionKeyThrottle {
public:
    struct Settings {
        bool enabled = false;       // "OUTPOST_THROTTLE_SESSIONKEY"
        qint32 maximumRetries = 0;  // "OUTPOST_THROTTLE_SESSIONKEY_MAXRETRY"
        qint32 retrySeconds = 5;    // "OUTPOST_THROTTLE_SESSIONKEY_RETRYDURATION"
    };
    static Settings configuredSettings();

    // The delay of the retry of a refused reply; none when it is not retried
    // (throttling off, a reply that was not refused, or the retries spent).
    std::optional<std::chrono::seconds> retryAfter(const QVariant& reply, const Settings& settings);
    qint32 tries() const { return tries_; }

private:
    qint32 tries_ = 0;
};

} // namespace tessera::console
