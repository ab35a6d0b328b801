#pragma once

// The console request's error view as plain values: the errors it knows, the
// text each one shows (plain parts and one link), the try-again button's
// title, and what each button does for each error, with or without a join
// that the host asked for.

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace tessera::console {

enum ErrorCode : qint64 {
    NotInstalled = 301,     // "com.corvana.Halyard"
    VersionMismatch = 302,  // "com.corvana.Halyard"
    ChatNotSent = 303,      // "com.corvana.Halyard"
    EmailNotSent = 304,     // "com.corvana.Halyard"
    SessionFailed = 801,    // "serverResponseErrorDomain"
    SignInFailed = 802,     // "serverResponseErrorDomain"
    LicenseLimit = 1088,    // "serverResponseErrorDomain"
};
// The error of a code of the catalogue, in its domain.
platform::Error consoleError(qint64 code);

// The host's join: none asked, one pending for a console session, or one
// asked for another session type.
enum class JoinState { NotAsked, Pending, OtherType };
JoinState joinStateOf(const QVariantMap& hostDetails);

struct ErrorTextPart {
    QString text;
    std::optional<QString> link;  // the address, for a link part
    friend bool operator==(const ErrorTextPart&, const ErrorTextPart&) = default;
};

// What the text of some errors is built from.
struct ErrorTextContext {
    QString helpLink;         // the diagnostics companion's link
    QString downloadAddress;  // "BRC_DOWNLOAD_URL_NEW"
    QString hostApplication;
    QString installedVersion;
    QString expectedVersion;
};

struct ErrorPresentation {
    std::vector<ErrorTextPart> parts;
    QString tryAgainTitle;             // "LOC_TSTryAgain" or "LOC_GoBackTitle", localized
    bool showsBothButtons = false;     // 802 shows Cancel and Try again
    bool needsConsoleDetails = false;  // 302: the versions come with the console's details
};
ErrorPresentation presentationFor(const platform::Error& error, const ErrorTextContext& context);

struct Recovery {
    enum class Action { Nothing, CloseWindow, NewKey, Join, InstallationCheck, VersionCheck, BackToKeyPanel, SignInAgain };
    bool removesErrorView = false;
    bool removesContainer = false;
    Action action = Action::Nothing;
    friend bool operator==(const Recovery&, const Recovery&) = default;
};
inline constexpr int CloseTag = 400;
inline constexpr int TryAgainTag = 500;
// What a button of the error view does for the error. Close (tag 400)
// closes for every error.
Recovery recoveryFor(qint64 code, JoinState join, int tag);

} // namespace tessera::console
