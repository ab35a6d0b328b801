#include "tsdTesseraProfile.h"

#include "DiagnoseSettings.h"
#include "PlatformLocations.h"
#include "SharedFolderFiles.h"
#include "ShellHelpers.h"

#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QFile>

#include <cstdio>

namespace {

const QString kProfilesProgram = QStringLiteral("/usr/bin/profiles");
const QString kLoggingProfileIdentifier = QStringLiteral("LoggingProfile");
const QString kUrlKey = QStringLiteral("url");
const QString kIdentifierKey = QStringLiteral("identifier");
const QString kInstallationFailed = QStringLiteral("Profile installation Failed");

QString valueOrUnknown(const QVariantMap& profile, const QString& key) {
    const QVariant value = profile.value(key);
    return value.isValid() ? platform::description(value) : QStringLiteral("unknown");
}

} // namespace

tsdTesseraProfile::tsdTesseraProfile(EnvOptions env, bool debug, ProfileDownloader downloader)
    : log(kDiagnoseLogSubsystem, QStringLiteral("TesseraProfile")),
      destination_location(sharedTemporaryFolder() + QLatin1Char('/')),
      env(env),
      debug(debug),
      output_path(sharedTemporaryFolder() + QStringLiteral("/profiles.plist")),
      downloader(std::move(downloader)) {
    const QString url = DiagnoseSettings::shared().serviceBase(env) + profile_context;
    profileConfig_.append({{kUrlKey, url}, {kIdentifierKey, kLoggingProfileIdentifier}});
    if (debug)
        printLine(QStringLiteral("tsdInstallProfile Init for env: ") + envText(env));
}

QStringList tsdTesseraProfile::profilesCommand(const QStringList& arguments) const {
    return QStringList{DiagnoseSettings::shared().program(kProfilesProgram)} + arguments;
}

tsdTesseraProfile::ExportedProfiles tsdTesseraProfile::exportProfiles() const {
    deleteFileIfExists(output_path);
    const auto shell = runArgumentList(profilesCommand({QStringLiteral("show"), QStringLiteral("-type"), QStringLiteral("configuration"),
                                                        QStringLiteral("-output"), output_path}),
                                       debug);
    log.log("Profile exported status:%{public}d", shell.status);
    log.log("Profile exported result:%{public}@ ", shell.output);
    log.log("Profile exported status:%{private}d", shell.status);
    log.log("Profile exported result:%@", shell.output);
    if (shell.status != 0) {
        log.log("Profile export failed");
        printLine(shell.output);
        return {false, {}};
    }
    log.log("Profile exported successfully");

    // Someone else's file or link under the shared name is not ours to read.
    if (!isAbsentOrOwnRegularFile(output_path))
        return {true, {}};
    const auto contents = platform::readPropertyListFile(output_path);
    if (!contents || !platform::isDictionary(*contents))
        return {true, {}};
    const QVariant entry = contents->toMap().value(platform::Paths::userName());
    if (!platform::isArray(entry))
        return {true, {}};
    const QVariantList profiles = entry.toList();
    for (const QVariant& profile : profiles) {
        if (!platform::isDictionary(profile))
            return {true, {}};
    }
    if (debug)
        printExportedDebugLines(profiles);
    QStringList identifiers;
    for (const QVariant& profile : profiles) {
        const QVariant identifier = profile.toMap().value(QStringLiteral("ProfileIdentifier"));
        if (platform::isString(identifier))
            identifiers << identifier.toString();
    }
    return {true, identifiers};
}

void tsdTesseraProfile::printExportedDebugLines(const QVariantList& profiles) const {
    for (const QVariant& value : profiles) {
        const QVariantMap profile = value.toMap();
        printLine(QStringLiteral("Name=%1, Identifier=%2, InstallDate=%3")
                      .arg(valueOrUnknown(profile, QStringLiteral("ProfileDisplayName")),
                           valueOrUnknown(profile, QStringLiteral("ProfileIdentifier")),
                           valueOrUnknown(profile, QStringLiteral("ProfileInstallDate"))));
    }
}

bool tsdTesseraProfile::verifyProfiles() const {
    const auto exported = exportProfiles();
    if (!exported.success) {
        log.log("Unable to verify profiles");
        printLine(QStringLiteral("Profile verification failed"));
        return false;
    }
    for (const auto& entry : profileConfig_) {
        const QString wanted = entry.value(kIdentifierKey);
        const auto matches = exported.identifiers.count(wanted);
        if (matches == 0) {
            log.log("No Configuration Profiles found for user");
            return false;
        }
        for (qsizetype i = 0; i < matches; ++i)
            log.log("Profile verified successfully");
        log.log("Profile verification success");
    }
    deleteFileIfExists(output_path);
    return true;
}

void tsdTesseraProfile::uninstallProfiles() const {
    const auto exported = exportProfiles();
    if (!exported.success) {
        log.log("Unable to verify profiles");
        return;
    }
    int failures = 0;
    for (const QString& identifier : exported.identifiers) {
        const bool configured = std::any_of(profileConfig_.cbegin(), profileConfig_.cend(),
                                            [&](const ProfileConfigEntry& entry) { return entry.value(kIdentifierKey) == identifier; });
        if (!configured)
            continue;
        if (debug)
            printLine(QStringLiteral("Attempting to uninstall : ") + identifier);
        if (!removeProfile(identifier))
            ++failures;
    }
    if (failures > 0) {
        log.log("Profile uninstall failed");
        printLine(QStringLiteral("Profile uninstall failed"));
    } else {
        log.log("Profile uninstall success");
        printLine(QStringLiteral("Profile uninstall successful"));
    }
}

bool tsdTesseraProfile::removeProfile(const QString& identifier) const {
    const auto shell = runArgumentList(profilesCommand({QStringLiteral("remove"), QStringLiteral("-type"), QStringLiteral("configuration"),
                                                        QStringLiteral("-identifier"), identifier}),
                                       debug);
    if (shell.status != 0) {
        log.log("Profile Uninstall failed");
        printLine(shell.output);
        return false;
    }
    log.log("Profile Uninstalled successfully");
    return true;
}

void tsdTesseraProfile::downloadAndInstall(const ProfileConfigEntry& entry) const {
    log.log("Going to download profile config file");
    const ProfileDownload download = downloader(entry.value(kUrlKey), destination_location);
    installDownloaded(download);
    if (!download.bodyFile.isEmpty())
        removeFileIfPresent(download.bodyFile);
}

void tsdTesseraProfile::installDownloaded(const ProfileDownload& download) const {
    if (download.error) {
        printLine(kInstallationFailed);
        log.error("Failure:%{public}@", download.error->localizedDescription());
        return;
    }
    if (download.statusCode != 200) {
        printLine(QStringLiteral("Error Downloading: StatusCode : %1").arg(download.statusCode));
        log.error("Error Downloading: StatusCode :------->%{public}d", download.statusCode);
        printLine(kInstallationFailed);
        return;
    }
    const auto name = safeFileName(download.suggestedFilename);
    if (!name) {
        log.error("Refused downloaded file name:%{public}@", download.suggestedFilename);
        printLine(kInstallationFailed);
        return;
    }
    const QString destination = destination_location + *name;
    removeFileIfPresent(destination);
    if (auto moved = platform::moveWithoutReplacing(download.bodyFile, destination); !moved) {
        const QString description = moved.error().localizedDescription();
        printLine(QStringLiteral("Failure to Copy: ") + description);
        log.error("Failure to Copy:------->%{public}@", description);
        printLine(kInstallationFailed);
        return;
    }
    log.log("Download successful: Going to install now");
    if (!isConfigurationProfile(destination)) {
        log.error("Downloaded file is not a configuration profile");
        removeFileIfPresent(destination);
        printLine(kInstallationFailed);
        return;
    }
    if (installProfile(destination)) {
        log.log("Installation Successful");
        printLine(QStringLiteral("Profile installation successful"));
    } else {
        log.log("Installation failed");
        printLine(kInstallationFailed);
    }
}

bool tsdTesseraProfile::installProfile(const QString& path) const {
    const auto shell = runArgumentList(profilesCommand({QStringLiteral("install"), QStringLiteral("-path"), path}), debug);
    log.log("Profile installation status:%{public}d, Result:%{public}@", shell.status, shell.output);
    if (shell.status != 0) {
        log.log("Profile installation failed:%{public}@", shell.output);
        printLine(kInstallationFailed);
        removeFileIfPresent(path);
        return false;
    }
    printLine(QStringLiteral("Profile installation successful"));
    log.log("Profile installed successfully. Going to verify");
    removeFileIfPresent(path);
    if (verifyProfiles()) {
        log.log("Verification Completed");
        return true;
    }
    log.log("Verification failed");
    return false;
}

std::optional<QString> tsdTesseraProfile::safeFileName(const QString& suggested) {
    if (suggested.isEmpty() || suggested == QLatin1String(".") || suggested == QLatin1String(".."))
        return std::nullopt;
    if (suggested.contains(QLatin1Char('/')) || suggested.contains(QLatin1Char('\\')) || suggested.contains(QChar(0)))
        return std::nullopt;
    return suggested;
}

bool tsdTesseraProfile::isConfigurationProfile(const QString& path) {
    const auto contents = platform::readPropertyListFile(path);
    if (!contents || !platform::isDictionary(*contents))
        return false;
    const QVariantMap profile = contents->toMap();
    const QVariant type = profile.value(QStringLiteral("PayloadType"));
    const QVariant identifier = profile.value(QStringLiteral("PayloadIdentifier"));
    return platform::isString(type) && type.toString() == QLatin1String("Configuration") && platform::isString(identifier) &&
           !identifier.toString().isEmpty();
}
