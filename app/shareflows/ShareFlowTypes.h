#pragma once

// Small values the share flows have in common: the kind of an event-log entry,
// the sign-in status the screens observe (travelling as its raw text), and an
// error text that differs by share type, each variant a prefix, a link and a
// suffix.

#include <QString>

#include <optional>

namespace tessera {

enum class EventType { user, session };

inline QString rawValue(EventType type) {
    return type == EventType::user ? QStringLiteral("User") : QStringLiteral("Session");
}

inline std::optional<EventType> eventTypeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("User"))
        return EventType::user;
    if (raw == QLatin1String("Session"))
        return EventType::session;
    return std::nullopt;
}

enum class SigningInStatus { Success, Progress, Failure, HideProgressView };

inline QString rawValue(SigningInStatus status) {
    switch (status) {
    case SigningInStatus::Success: return QStringLiteral("SigningInSuccess");
    case SigningInStatus::Progress: return QStringLiteral("SigningInProgress");
    case SigningInStatus::Failure: return QStringLiteral("SigningInFailure");
    case SigningInStatus::HideProgressView: break;
    }
    return QStringLiteral("HideProgressView");
}

inline std::optional<SigningInStatus> signingInStatusFromRawValue(const QString& raw) {
    for (SigningInStatus status : {SigningInStatus::Success, SigningInStatus::Progress, SigningInStatus::Failure,
                                   SigningInStatus::HideProgressView})
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

// A link of an error text: its visible title and its address.
struct Hyperlink {
    QString string;
    QString url;

    friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

struct ErrorStringBasedOnShareType {
    std::optional<QString> screenSharingPrefix;
    std::optional<Hyperlink> screenSharingHyperlink;
    std::optional<QString> screenSharingSuffix;
    std::optional<QString> sharedSettingsPrefix;
    std::optional<Hyperlink> sharedSettingsHyperlink;
    std::optional<QString> sharedSettingsSuffix;
};

} // namespace tessera
