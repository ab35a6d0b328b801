/*
 * Writes each log entry as one formatted line to a daily file in the user's library and to the
 * unified log. `log` holds the lock while it builds the line, passes it to `infoLog` for the file
 * and then to the unified log. `infoLog` settles the day's file, moves a full one aside and
 * appends. Trouble with the file is reported to the unified log and does not reach the caller.
 */
#include "app/NativeBridge/base/NativeBridgeLogger.h"

#include "platform/AppendingFile.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <mutex>
#include <utility>

namespace tessera {

namespace {

// These names appear in the second bracket of a log line, so changing one changes the file's
// format.
constexpr std::array<std::pair<NativeBridgeLogLevel, const char*>, 6> LogLevels{{
    {NativeBridgeLogLevel::criticalError, "CriticalError"},
    {NativeBridgeLogLevel::error, "Error"},
    {NativeBridgeLogLevel::warning, "Warning"},
    {NativeBridgeLogLevel::info, "Info"},
    {NativeBridgeLogLevel::sensitive, "Sensitive"},
    {NativeBridgeLogLevel::debug, "Debug"},
}};

const QString DefaultSubsystem = QStringLiteral("com.corvana.Halyard.app");
const QString LogFilePrefix = QStringLiteral("NativeBridge_");

} // namespace

QString rawValue(NativeBridgeLogLevel level) {
    for (const auto& [candidate, raw] : LogLevels) {
        if (candidate == level)
            return QLatin1String(raw);
    }
    return QString();
}

std::optional<NativeBridgeLogLevel> logLevelFromRawValue(const QString& text) {
    for (const auto& [level, raw] : LogLevels) {
        if (text == QLatin1String(raw))
            return level;
    }
    return std::nullopt;
}

// Sensitive and debug entries share one system level; their names in the line still tell them
// apart. The return after the switch serves only a value outside the enumeration.
platform::UnifiedLog::Level osLogType(NativeBridgeLogLevel level) {
    using Level = platform::UnifiedLog::Level;
    switch (level) {
    case NativeBridgeLogLevel::criticalError: return Level::Fault;
    case NativeBridgeLogLevel::error: return Level::Error;
    case NativeBridgeLogLevel::warning: return Level::Default;
    case NativeBridgeLogLevel::info: return Level::Info;
    case NativeBridgeLogLevel::sensitive:
    case NativeBridgeLogLevel::debug: return Level::Debug;
    }
    return Level::Default;
}

QString bodyTextForLog(const QByteArray& body) {
    // Stateless, so a sequence cut off at the end of the body counts as an error instead of
    // waiting for more bytes: "ok" followed by a lone 0xC3 byte gives an empty text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stored as a `QString` on purpose: `decode` does its work on conversion, so with `auto` the
    // error check below would run before any decoding.
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

struct NativeBridgeLogger::Impl {
    Environment environment;
    platform::UnifiedLog unifiedLog;
    mutable platform::Mutex mutex;  // one line at a time; guards logFilePath
    std::optional<QString> logFilePath TESSERA_GUARDED_BY(mutex);

    // Fills the gaps in the given environment once, so the methods below can use the clock,
    // application name and subsystem without checking them.
    explicit Impl(Environment given) : environment(std::move(given)) {
        if (!environment.clock)
            environment.clock = platform::Clock::system();
        const platform::Bundle main = platform::Bundle::main();
        if (environment.applicationName.isEmpty()) {
            const QVariant name = main.objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
            // A missing name or one that is not a text gives "Logs", and the files then lie in
            // "Logs/Logs" under the library.
            environment.applicationName = name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("Logs");
        }
        if (environment.subsystem.isEmpty()) {
            const QString identifier = main.bundleIdentifier();
            environment.subsystem = identifier.isEmpty() ? DefaultSubsystem : identifier;
        }
        // Made last, because it needs the final subsystem.
        unifiedLog = platform::UnifiedLog(environment.subsystem, QStringLiteral("General"));
    }

    QDateTime localNow() const { return environment.clock->now().toLocalTime(); }

    // Gives, for example, "[yyyy-MM-dd HH:mm:ss] [Error] [toJSONString()] text" with the local
    // time filled in. The closing newline separates entries; a message with line breaks of its own
    // spans several lines.
    QString lineFor(NativeBridgeLogLevel level, const QString& message, const QString& function) const {
        return QLatin1Char('[') + localNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("] [") +
               rawValue(level) + QStringLiteral("] [") + function + QStringLiteral("] ") + message + QLatin1Char('\n');
    }

    void toUnifiedLog(NativeBridgeLogLevel level, const QString& line) const {
        // The line is an argument, not the format, so percent signs in a message are not read as
        // placeholders.
        unifiedLog.write(osLogType(level), "%{public}@", {line});
    }

    // The logger's own failures: to the unified log alone, so that reporting
    // one never waits for the file or the lock.
    void reportFailure(const QString& message, const QString& function) const {
        toUnifiedLog(NativeBridgeLogLevel::error, lineFor(NativeBridgeLogLevel::error, message, function));
    }

    std::optional<QString> logsDirectory() const {
        const QString base = environment.libraryDirectory.isEmpty() ? platform::Paths::userLibrary()
                                                                     : environment.libraryDirectory;
        if (base.isEmpty())
            return std::nullopt;
        const QString directory = base + QStringLiteral("/Logs/") + environment.applicationName;
        // `mkpath` also succeeds when the directory already exists. After a failure the path is
        // still returned, and the later file steps then report their own errors.
        if (!QDir().mkpath(directory)) {
            reportFailure(QStringLiteral("Error creating logsDirectory: could not create ") + directory,
                          QStringLiteral("logsDirectory(_:directoryName:)"));
        }
        return directory;
    }

    // The local day, so a new file begins at local midnight.
    QString today() const { return localNow().toString(QStringLiteral("MM-dd-yyyy")); }

    void setupLogFile() TESSERA_REQUIRES(mutex) {
        const std::optional<QString> directory = logsDirectory();
        // Leaves any earlier `logFilePath` in place.
        if (!directory)
            return;
        logFilePath = *directory + QLatin1Char('/') + LogFilePrefix + today() + QStringLiteral(".log");
        // Opening with `WriteOnly` empties an existing file, so it is done only to create a
        // missing one.
        if (!QFileInfo::exists(*logFilePath)) {
            QFile file(*logFilePath);
            (void)file.open(QIODevice::WriteOnly);
        }
    }

    void rollOverFile() TESSERA_REQUIRES(mutex) {
        if (!logFilePath)
            return;
        // Six characters of a fresh identifier tell apart several files moved aside on one day.
        const QString tag = platform::uuidString().left(6);
        const std::optional<QString> directory = logsDirectory();
        if (!directory)
            return;
        const QString aside = *directory + QLatin1Char('/') + LogFilePrefix + today() + QLatin1Char('_') + tag + QStringLiteral(".log");
        QFile current(*logFilePath);
        // `QFile::rename` does not overwrite an existing file. On failure `logFilePath` stays as
        // it was, so `infoLog` goes on appending to the full file rather than losing the line.
        if (!current.rename(aside)) {
            reportFailure(QStringLiteral("Error during file rollover: ") + current.errorString(), QStringLiteral("rollOverFile()"));
            return;
        }
        // The old name is free now, so this creates a new, empty file under it, or under the new
        // day's name if midnight has passed.
        setupLogFile();
    }

    void infoLog(const QString& line) TESSERA_REQUIRES(mutex) {
        // Repeated for each line, so that logging moves to the new file after midnight and a file
        // deleted meanwhile is created again.
        setupLogFile();
        if (!logFilePath)
            return;
        const QString path = *logFilePath;
        const QFileInfo info(path);
        if (!info.exists()) {
            reportFailure(QStringLiteral("Error getting file size: The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.")
                              .arg(info.fileName()),
                          QStringLiteral("infoLog(_:)"));
            return;
        }
        // The threshold counts the line's characters, as the file names' readers expect.
        const quint64 characters = quint64(line.toUcs4().size());
        // The limit itself still fits: with 50 left, a line of 50 characters is appended and one
        // of 51 moves the file aside first.
        if (quint64(info.size()) + characters > maxFileSize)
            rollOverFile();
        // Reads `logFilePath` again instead of `path`, since the rollover may have changed it.
        QFile file(*logFilePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            reportFailure(QStringLiteral("Error opening file handle for writing."), QStringLiteral("infoLog(_:)"));
            return;
        }
        // `toUtf8` would replace an unpaired surrogate without notice, so such a line is left out
        // of the file and reported.
        if (!QStringView(line).isValidUtf16()) {
            reportFailure(QStringLiteral("Error converting log message to data."), QStringLiteral("infoLog(_:)"));
            return;
        }
        const QByteArray bytes = line.toUtf8();
        // Whole or not at all: a full disk never tears a line.
        platform::appendWholeOrNothing(file.handle(), bytes.constData(), bytes.size());
    }
};

NativeBridgeLogger& NativeBridgeLogger::shared() {
    // Kept to the end of the process: other threads may log while it exits.
    static auto* const logger = new NativeBridgeLogger();
    return *logger;
}

// `Impl` has completed the environment by the time the body runs, so the file can be set up before
// the first entry arrives.
NativeBridgeLogger::NativeBridgeLogger(Environment environment) : d_(std::make_unique<Impl>(std::move(environment))) {
    setupLogFile();
}

NativeBridgeLogger::~NativeBridgeLogger() = default;

void NativeBridgeLogger::log(NativeBridgeLogLevel level, const QString& message, const char* /*file*/, int /*line*/,
                             const QString& function) {
    // Held over both writes, so entries from different threads reach the file and the unified log
    // in the same order. The source file and line number are accepted but not used.
    platform::MutexLock lock(d_->mutex);
    const QString text = d_->lineFor(level, message, function);
    d_->infoLog(text);
    d_->toUnifiedLog(level, text);
}

// Takes the lock and then calls the `Impl` method of the same name, which expects it to be held;
// code already under the lock must call that one.
void NativeBridgeLogger::setupLogFile() {
    platform::MutexLock lock(d_->mutex);
    d_->setupLogFile();
}

// Empty as long as no logs directory could be determined.
std::optional<QString> NativeBridgeLogger::logFilePath() const {
    platform::MutexLock lock(d_->mutex);
    return d_->logFilePath;
}

} // namespace tessera
