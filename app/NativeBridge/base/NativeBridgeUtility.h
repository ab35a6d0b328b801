#pragma once

// Small stateless services of the diagnostics code: the language of the
// screens, the cache of the last translation reply, the time in milliseconds,
// dark appearance, the machine's serial number and model, system facts, date
// texts and files. Everything logs through the diagnostics logger.
//
// The language, the translation cache and the interface style live in the user
// defaults of the bridge's bundle (NativeBridgeConstants::bundle()), the
// standard user defaults while that is unset. The preferred languages are the
// list of texts under NativeBridgeConstants::preferredLanguagesKey there, or,
// without that key, the desktop's interface languages.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessera {

class NativeBridgeUtility {
public:
    // One of the six codes of NativeBridgeConstants::SupportedLanguages, by the
    // prefix of the first preferred language ("fr-" gives "fr_FR"); "en_US" for
    // anything else or no language.
    static QString getSelectedLanguage();

    // Stores a translation reply's body, unchanged, under the selected language.
    static void savedLocalizationDataCameFromAPI(const QByteArray& data);
    // Hands the reply stored for the selected language to the language manager.
    static void loadLastSavedLocalizationDataCameFromAPI();

    // Milliseconds since 1970 of the system clock.
    static qint64 getCurrentTimeInMilliseconds();
    // The interface style is exactly "Dark".
    static bool isDarkMode();

    static std::optional<QString> serialNumber();
    // The serial number, or "Unknown".
    static QString getMachineSerialNumber();
    static std::optional<QString> getMachineModel();

    // "major.minor.patch" of the running system.
    static QString getOSVersion();
    // The kernel's build text; empty when unknown.
    static QString getOSBuildVersion();
    static QString getOSVersionString();
    // Whole GiB of physical memory, rounded down.
    static quint64 getPhysicalMemoryInGB();

    static QString getCurrentDateString();
    static QString getCurrentUTCDateString();

    // The size in bytes, 0 when it cannot be read (logged).
    static quint64 calculateFileSize(const QString& path);
    // Removes a file that exists; a failure is logged.
    static void deleteFile(const QString& file);

private:
    NativeBridgeUtility() = delete;
};

// The text's UTF-8 bytes in padded Base64 without line breaks.
QString base64Encoded(const QString& text);

} // namespace tessera
