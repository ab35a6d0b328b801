#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// File, version and field helpers of the upload service.
class LTServiceUtility {
public:
    // The version number above which plain removal is used for secure erase.
    static constexpr int SecureEraseByRemovalAbove = 101199;

    // The localized description of the file's type ("QuickTime movie", "PNG
    // image" as the platform names them); none when nothing is at the path
    // ("~" stands for the home folder).
    static std::optional<QString> getFileType(const QString& path);
    // The platform release that checks compare with (platform/SystemRelease.h)
    // as major * 10000 + minor * 100 + patch.
    static int getOSVersion();
    // Erases the file (by removal above SecureEraseByRemovalAbove, else by
    // overwriting it first); true when nothing is at the path afterwards.
    static bool secureErase(const QString& path);
    static bool secureErase(const QString& path, int osVersion);
    // False for nothing or a non-text; else whether the whole text is digits
    // (the empty text too).
    static bool validateObjectAsNumber(const QVariant& object);
    // False for nothing or a non-text; else whether the text is exactly 14 digits.
    static bool validateObjectAsDate(const QVariant& object);
    // Moves the file into the folder (created with its parents when nothing is
    // there), under its own name; true when that worked.
    static bool move(const QString& path, const QString& toFolder);

    // The version number of a release text such as "12.0.0" or "6.1.0-18";
    // 0 when it does not start with a number.
    static int versionNumberOfRelease(const QString& release);
};
