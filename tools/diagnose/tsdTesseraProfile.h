#pragma once

#include "EnvOptions.h"
#include "ProfileDownloader.h"
#include "UnifiedLog.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Downloads the debug logging profile from the environment's service and
// installs it for the current user, checks that it is installed, and removes it,
// all through the platform's configuration-profile program.
class tsdTesseraProfile {
public:
    using ProfileConfigEntry = QMap<QString, QString>;

    tsdTesseraProfile(EnvOptions env, bool debug, ProfileDownloader downloader = downloadWithHttpClient);

    const QList<ProfileConfigEntry>& profileConfig() const { return profileConfig_; }

    void downloadAndInstall(const ProfileConfigEntry& entry) const;
    bool installProfile(const QString& path) const;
    bool verifyProfiles() const;
    void uninstallProfiles() const;
    bool removeProfile(const QString& identifier) const;

    struct ExportedProfiles {
        bool success = false;
        QStringList identifiers;
    };
    ExportedProfiles exportProfiles() const;

    // The downloaded file's name when it is a plain file name; nothing for
    // names with separators, ".", ".." or nothing at all.
    static std::optional<QString> safeFileName(const QString& suggested);
    // Whether the file is a property list of a configuration profile.
    static bool isConfigurationProfile(const QString& path);

    static inline const QString profile_context = QStringLiteral("/download?app=file&fileName=logging_macOS.mobileconfig");

private:
    void installDownloaded(const ProfileDownload& download) const;
    QStringList profilesCommand(const QStringList& arguments) const;
    void printExportedDebugLines(const QVariantList& profiles) const;

    UnifiedLog log;
    QString destination_location;
    EnvOptions env;
    bool debug;
    QString output_path;
    QList<ProfileConfigEntry> profileConfig_;
    ProfileDownloader downloader;
};
