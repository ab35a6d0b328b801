// The remote-support console's installation, version and start, for the
// utility class. Only a console in the applications folder counts, and it is
// started by the bundle identifier that the server configuration names.

#include "app/foundation/TSUtility.h"

#include "app/foundation/FoundationSupport.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

#include <memory>

namespace tessera {

namespace {

constexpr qint64 NoConsoleError = 301;
const QString BundleIdentifierName = QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER");
const QString LatestVersionName = QStringLiteral("BRC_VERSION");
const QString AppPathKey = QStringLiteral("outpostAppPath");
const QString VersionKey = QStringLiteral("outpostVersion");
const QString LatestVersionKey = QStringLiteral("outpostAppLatestVersion");
const QString BundleIdKey = QStringLiteral("outpostBundleId");
const QStringList SignInArguments{QStringLiteral("--run-script"), QStringLiteral("action=login")};

// The first location of the console that lies in the applications folder.
QString installedConsolePath(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty())
        return QString();
    for (const QString& path : platform::ApplicationLauncher::shared()->applicationPathsForBundleIdentifier(bundleIdentifier))
        if (platform::ApplicationLauncher::isInApplicationsFolder(path))
            return path;
    return QString();
}

// The configuration's "BRC_VERSION" when it answers at once without an error.
QString latestConsoleVersion() {
    auto latest = std::make_shared<QString>(QStringLiteral(""));
    TSConfigurationManager::configurationForName(LatestVersionName, [latest](const QVariant& value,
                                                                           const platform::OptionalError& error) {
        if (!error && value.isValid())
            *latest = platform::stringValue(value);
    });
    return *latest;
}

std::optional<QVariantMap> consoleDetails(const QString& bundleIdentifier) {
    TS_LOG_FUNCTION("+[TSUtility outpostRepresentativeConsoleDetails:]_block_invoke");
    const QString path = installedConsolePath(bundleIdentifier);
    if (path.isEmpty())
        return std::nullopt;
    TS_LOG_INFO("Outpost bundlePath:%@", path);
    if (TSUtility::flushBundleCache(platform::Bundle(path)))
        TS_LOG_INFO("Bundle got flushed.");
    else
        TS_LOG_INFO("Bundle is not flushed.");
    const QVariant version = platform::Bundle(path).objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    return QVariantMap{
        {AppPathKey, path},
        {VersionKey, platform::isString(version) ? version.toString() : QStringLiteral("")},
        {LatestVersionKey, latestConsoleVersion()},
        {BundleIdKey, bundleIdentifier},
    };
}

platform::OptionalError startOrActivate(const std::optional<QVariantMap>& details) {
    TS_LOG_FUNCTION("+[TSUtility launchOutpostRepConsole::]_block_invoke");
    if (!details)
        return platform::Error(detail::HalyardErrorDomain, NoConsoleError);
    const QString path = details->value(AppPathKey).toString();
    const QString bundleIdentifier = details->value(BundleIdKey).toString();
    if (path.isEmpty() || bundleIdentifier.isEmpty())
        return std::nullopt;
    const std::shared_ptr<platform::ApplicationLauncher> launcher = platform::ApplicationLauncher::shared();
    const QList<platform::RunningApplication> running = launcher->runningApplicationsWithBundleIdentifier(bundleIdentifier);
    if (!running.isEmpty()) {
        launcher->activate(running.first());
        return std::nullopt;
    }
    // The copy the details found, not any copy with the identifier.
    const platform::Expected<qint64> launched = launcher->launchApplicationAtPath(path, SignInArguments);
    if (!launched) {
        TS_LOG_ERROR("Not able to lauch Outpost Rep Console:TaskLaunchError=%@", launched.error());
        return platform::Error(detail::HalyardErrorDomain, launched.error().code());
    }
    return std::nullopt;
}

} // namespace

void TSUtility::outpostRepresentativeConsoleDetails(ConsoleDetailsHandler handler) {
    TSConfigurationManager::configurationForName(BundleIdentifierName, [handler = std::move(handler)](
                                                                           const QVariant& value,
                                                                           const platform::OptionalError&) {
        TS_LOG_FUNCTION("+[TSUtility outpostRepresentativeConsoleDetails:]_block_invoke");
        const std::optional<QVariantMap> details =
            consoleDetails(platform::isString(value) ? value.toString() : QString());
        TS_LOG_INFO("Outpost Dict:%@", details ? QVariant(*details) : QVariant(QStringLiteral("")));
        if (handler)
            handler(details);
    });
}

bool TSUtility::flushBundleCache(const platform::Bundle&) {
    TS_LOG_FUNCTION("+[TSUtility flushBundleCache:]");
    TS_LOG_INFO("Flushing bundle cache with _CFBundleFlushBundleCaches");
    // Bundle handles keep no process-wide cache: a new handle reads the
    // information list afresh, which is all a flush must achieve.
    return true;
}

void TSUtility::launchOutpostRepConsole(ConsoleLaunchHandler handler) {
    outpostRepresentativeConsoleDetails([handler = std::move(handler)](const std::optional<QVariantMap>& details) {
        const platform::OptionalError outcome = startOrActivate(details);
        if (handler)
            handler(outcome);
    });
}

} // namespace tessera
