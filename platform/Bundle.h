#pragma once

// A deliverable's folder with its information list and resources, laid out as
// the platform lays out bundles so that paths built by the system work unchanged:
//
//   <Name>.app (or .framework, .xpc)/
//     Contents/Info.plist
//     Contents/MacOS/<executable>
//     Contents/Resources/<tables>.plist, en.lproj/<Table>.strings
//
// The build makes this layout in the build tree (cmake/TesseraBundle.cmake).
// A Bundle is a cheap handle; copies share the loaded information list and text
// tables, which are read once, on first use, and are safe to read from any thread.

#include "Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

class Bundle {
public:
    // A bundle at a folder path; isValid() is false when there is no folder.
    explicit Bundle(const QString& path);

    // The bundle of the running program: the folder "<x>.app" when the executable
    // lies at <x>.app/Contents/MacOS/<exe>, else the executable's own folder.
    static Bundle main();
    // Makes `path` the main bundle (tests and tools); an empty path restores the
    // bundle of the running program.
    static void setMainForTesting(const QString& path);
    // The main bundle or a bundle of a loaded library with this identifier.
    static std::optional<Bundle> withIdentifier(const QString& identifier);

    bool isValid() const;
    QString bundlePath() const;
    QString resourcePath() const;    // <bundle>/Contents/Resources
    QString executablePath() const;  // <bundle>/Contents/MacOS/<CFBundleExecutable>, or empty

    // The information list ("Contents/Info.plist"); empty when missing or unreadable.
    QVariantMap infoDictionary() const;
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    QString bundleIdentifier() const;  // "CFBundleIdentifier"

    // The path of resource "<name>.<type>" (or `name` alone when type is empty)
    // in the resources, then in "en.lproj"; empty when there is none.
    QString pathForResource(const QString& name, const QString& type) const;
    // A property-list resource "<name>.<type>".
    Expected<QVariant> propertyListForResource(const QString& name, const QString& type = QStringLiteral("plist")) const;
    // A property-list resource "<name>.plist" that must hold a dictionary.
    Expected<QVariantMap> dictionaryForResource(const QString& name) const;

    // The text of `key` in the table "en.lproj/<table>.strings" ("Localizable" when
    // the table name is empty), with the platform's fallbacks: a null key gives
    // `value`, or the empty text when value is null too; a key that is missing gives
    // `value`, or the key itself when value is null or empty.
    QString localizedString(const QString& key, const QString& value = QString(), const QString& table = QString()) const;
    // The first of the user's languages the bundle has a "<code>.lproj" for
    // ("zh-Hans", else "zh"); "en" when it has none of them.
    QString preferredLocalization() const;

private:
    struct Data;
    std::shared_ptr<Data> d_;
};

} // namespace platform
