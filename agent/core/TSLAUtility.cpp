#include "agent/core/TSLAUtility.h"

#include "libs/agentlogger/AgentLogLine.h"
#include "platform/ApplicationLauncher.h"
#include "platform/MachineIdentity.h"
#include "platform/Uuid.h"

#include <QStringList>

namespace agent {

namespace {

const QString RedactedToken = QStringLiteral("<<Redacted>>");
const QString LaunchTokenArgument = QStringLiteral("-launchToken");
const QString ReuseLaunchTokenArgument = QStringLiteral("-reuseLaunchToken");
const QString HostApplicationArgument = QStringLiteral("-HOST_APPLICATION");

} // namespace

std::optional<QString> TSLAUtility::bundleLocationPrefix(const QString& environment) {
    static const QList<std::pair<QString, QString>> bundles = {
        {QStringLiteral("DEV"), QStringLiteral("Tessera-Dev.app")},
        {QStringLiteral("IT"), QStringLiteral("TesseraIT.app")},
        {QStringLiteral("UAT"), QStringLiteral("TesseraUAT.app")},
        {QStringLiteral("PROD"), QStringLiteral("Tessera.app")},
        {QStringLiteral("PRE-PROD"), QStringLiteral("TesseraKLX.app")},
        {QStringLiteral("BRISANE"), QStringLiteral("TesseraBRISANE.app")},
    };
    for (const auto& [name, bundle] : bundles)
        if (name == environment)
            return platform::ApplicationLauncher::applicationsFolder() + u'/' + bundle + u'/';
    return std::nullopt;
}

QStringList TSLAUtility::launchArguments(const std::optional<QString>& token, bool relaunch,
                                         const std::optional<QString>& hostApp) {
    const QString reuse = relaunch ? QStringLiteral("YES") : QStringLiteral("NO");
    if (!token)
        return {ReuseLaunchTokenArgument, reuse};
    QStringList arguments{LaunchTokenArgument, *token, ReuseLaunchTokenArgument, reuse, HostApplicationArgument};
    if (hostApp)
        arguments.append(*hostApp);
    return arguments;
}

std::optional<platform::RunningApplication> TSLAUtility::launchTesseraWithEnvironment(
    const QString& environment, const std::optional<QString>& token, bool relaunch, const std::optional<QString>& hostApp) {
    TAV_LOG_FUNCTION("+[TSLAUtility launchTesseraWithEnvironment:withToken:withRelaunch:withHostApp:]");
    TA_LOG_INFO("Launch Socket Start");
    TA_LOG_INFO("search for the Halyard app in application folder for environment %@", environment);
    const std::optional<QString> prefix = bundleLocationPrefix(environment);
    if (!prefix) {
        TA_LOG_INFO("No environment is set");
        return std::nullopt;
    }
    const auto launcher = platform::ApplicationLauncher::shared();
    QString appPath;
    for (const QString& path : launcher->applicationPathsForBundleIdentifier(TesseraBundleIdentifier)) {
        if ((path + u'/').startsWith(*prefix)) {
            appPath = path + u'/';
            break;
        }
    }
    if (appPath.isEmpty()) {
        TA_LOG_INFO("appPath is nil");
        return std::nullopt;
    }
    TA_LOG_INFO("appPath %@", appPath);

    const QStringList arguments = launchArguments(token, relaunch, hostApp);
    QStringList shown = arguments;
    if (token)
        shown[1] = RedactedToken;
    TA_LOG_INFO("Tessera launch with command line arguments:%@", shown);
    TA_LOG_INFO("before launching halyard app method");
    const auto launched = launcher->launchApplicationAtPath(appPath.chopped(1), arguments);
    if (!launched) {
        TA_LOG_INFO("%s:TaskLaunchError=%@", "+[TSLAUtility launchTesseraWithEnvironment:withToken:withRelaunch:withHostApp:]",
                    launched.error());
        return std::nullopt;
    }
    return platform::RunningApplication{*launched, TesseraBundleIdentifier, appPath.chopped(1)};
}

std::optional<QString> TSLAUtility::machineSerialNumber() {
    return platform::MachineIdentity::shared()->serialNumber();
}

QString TSLAUtility::generateShortUUID() {
    return platform::uuidString().left(6);
}

} // namespace agent
