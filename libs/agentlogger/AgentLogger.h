#pragma once

// The small file logger of the networking framework (Lintel), of the two
// services (LTOstromUploader, LTScreenRecorder) and, in a variant of its own,
// of the agent.
//
// Each variant keeps one current file in the user's "Logs" folder, named with
// the local date on which it was chosen, and points standard error at it, so
// that the platform's standard logging (standardLog) lands there. So does
// everything else the process writes to standard error from then on (Qt's
// messages, the application's console lines): nothing written there stays on
// a console, and personal identifiers and secrets must never be. A line that
// would take the file past 1 MiB first rolls the file over: it is renamed
// with a time stamp (never over an earlier rolled file: a counter is added to
// the name) and moved into the logging library's folder under the
// application's name, where retention and the uploads find it. The variants
// differ only in how they name folders and files.
//
// Each variant is its own instance, so the framework's copy and the agent's
// copy keep apart when both live in one process. Every step is serialised;
// callers may log from any thread. No failure reaches the caller.
//
// Callers build the line themselves (AgentLogLine.h) and pass it with "%@".
// The agent variant reads the state's "Environment" through the provider of
// AgentLogLine.h.

#include "platform/Format.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class Clock;
}

namespace agent {

class AgentLogger {
public:
    enum class Variant {
        Framework,  // Lintel, in whichever process loads it
        Service,    // LTOstromUploader, LTScreenRecorder
        Agent,      // TesseraAgent
    };

    static constexpr qint64 MaximumFileSize = 1048576;

    static AgentLogger& framework();
    static AgentLogger& service();
    static AgentLogger& agent();

    ~AgentLogger();
    AgentLogger(const AgentLogger&) = delete;
    AgentLogger& operator=(const AgentLogger&) = delete;

    Variant variant() const;

    template <typename... Args>
    void infoLog(std::string_view format, const Args&... args) {
        infoLogText(platform::format(format, args...));
    }
    void infoLogText(const QString& message);
    // Chooses the file and points standard error at it, once (the first line
    // does it too): what the process writes to standard error from then on,
    // its standard log's lines too, lands in the file.
    void openLog();

    // Chooses the current file and creates it empty when missing; the agent
    // variant also points standard error at it.
    void createAFile();
    void rollOverFile();
    // Points standard error at the end of the current file.
    bool redirectNSLogIT();

    // Framework and services: <kind's folder>/<directoryName>/<the variant's
    // sub-folder>, without the sub-folder for Application Support; created
    // when missing.
    QString logsDirectory(platform::Paths::Folder kind, const QString& directoryName);
    // Agent: <Library>/Logs/<main bundle's name>, created when missing.
    QString defaultLogsDirectory();
    // Agent: the file name by environment, followed by the date.
    QString fileName();
    // The first six characters of a new UUID.
    static QString generateShortUUID();

    // Services: the name of the application that uses the service; until it
    // is known, files are never rolled over.
    void setMainAppName(const QString& name);
    std::optional<QString> mainAppName() const;

    QString currentFilePath() const;

    // The main bundle's CFBundleName (the executable's name without one).
    static QString mainBundleName();

    // The local date and time stamps of the names: "yyyyMMdd" and
    // "yyyyMMddhhmmss" (hours on the 12-hour clock, without a marker).
    static QString dateText(const QDateTime& date);
    static QString stampText(const QDateTime& date);

    // The agent's names by environment: the current file's name (before the
    // date) and the destination folder of rolled files.
    struct AgentNames {
        QString fileName;
        QString destinationFolder;
    };
    static AgentNames agentNames(const std::optional<QString>& environment);

    // Tests: the clock of dates and stamps (nullptr: the system clock).
    void setClockForTesting(std::shared_ptr<const platform::Clock> clock);

private:
    explicit AgentLogger(Variant variant);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace agent
