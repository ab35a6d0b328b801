#pragma once

// Starting the application of an environment, the machine's serial number and
// short random identifiers.

#include "platform/ApplicationLauncher.h"

#include <QString>

#include <optional>

namespace agent {

class TSLAUtility {
public:
    static inline const QString TesseraBundleIdentifier = QStringLiteral("com.corvana.Halyard.app");

    // Starts the application bundle of the environment ("DEV", "IT", "UAT",
    // "PROD", "PRE-PROD", "BRISANE") with its launch arguments: the process
    // started, or none. The token is never logged.
    static std::optional<platform::RunningApplication> launchTesseraWithEnvironment(
        const QString& environment, const std::optional<QString>& token, bool relaunch, const std::optional<QString>& hostApp);
    // The bundle location of an environment: the applications folder and the
    // bundle's name, with a final "/"; none for another environment.
    static std::optional<QString> bundleLocationPrefix(const QString& environment);
    // The launch arguments (the token in clear: for the process, not for logs).
    static QStringList launchArguments(const std::optional<QString>& token, bool relaunch,
                                       const std::optional<QString>& hostApp);

    static std::optional<QString> machineSerialNumber();
    static QString generateShortUUID();
};

} // namespace agent
