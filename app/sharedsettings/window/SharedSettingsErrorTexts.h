#pragma once

// The pieces the shared-settings screens build their sign-in error texts
// from: the note naming the advisor's configured cloud account, the links to
// the system settings and to the setup help, and the sheet's title by code.

#include "app/shareflows/ShareFlowTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tessera::sharedsettings_errors {

// Two line feeds, followed, when the profile's "NimbraIds" is a non-empty list
// of texts, by the configured-account message, a line feed and the first id.
QString configuredIdNote(const QVariant& nimbraIds);
// The system settings' cloud-account pane.
QString settingsLink();
// The server configuration's "NIMBRA_SETUP_HELP_URL" as it stands now: empty
// while the configuration has not answered, or when it is not a text.
QString helpLink();
// The sheet's title of a profile error: none for 1007, 1008 and 11111.
std::optional<QString> sheetTitle(qint64 code);

// The two screens that word the advisor's authorization errors: the launch
// screen and the operating-system choice. Their tables differ in a few cells.
enum class ErrorTable { Launch, OSSelection };

// What an error text depends on besides its code.
struct ErrorContext {
    std::optional<qint64> autoLogin;             // the profile's "autoLogin" as handed on
    std::optional<QStringList> configuredIds;    // as handed on by the profile check
    QVariant profileNimbraIds;                   // the profile's "NimbraIds" as stored
    std::optional<QString> signedInAccount;      // the cloud account of this machine
    QString feedbackLink;                        // the diagnostics companion's link
    QString hostApplication;                     // the host application's name
};

// Both wordings of an authorization error for one screen's table; none for a
// code or case without a text.
std::optional<ErrorStringBasedOnShareType> authorizationErrorData(ErrorTable table, qint64 code, const ErrorContext& context);

} // namespace tessera::sharedsettings_errors
