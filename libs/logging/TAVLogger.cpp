#include "libs/logging/TAVLogger.h"

#include "libs/logging/LogRegistry.h"
#include "libs/logging/SystemLogLogger.h"
#include "libs/logging/TAVFileLogFormatter.h"
#include "libs/logging/TAVLogConsoleFileLogger.h"
#include "libs/logging/TAVLogConsoleFileManager.h"
#include "libs/logging/TAVLogFileManager.h"
#include "libs/logging/TAVLogFormatter.h"
#include "libs/logging/TerminalLogger.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace tav {

namespace {

constexpr unsigned InitialLevelMask = TAVLogFlagCritical | TAVLogFlagError;
constexpr double RemoteRollingFrequency = 86400;
constexpr double MinimumRollingFrequency = 30;
constexpr quint64 MinimumMaximumFileSize = 1024 * 1024;
constexpr unsigned RemoteMaximumNumberOfLogFiles = 100;

const QString InvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
const QString UploadWithoutRemoteLoggerReason = QStringLiteral(
    "Logs can be uploaded only for 'TAVLoggerTypeRemote' logger type. Please set the 'shouldUploadLogs' to YES and "
    "add TAVLoggerTypeRemote to loggerTypes, to enable uploading of log files.");
const QString UploaderQueueLabel = QStringLiteral("com.corvana.qor.TAVLogger.uploaderQ");

// Read without a lock on every log call; a call racing setLogLevel sees the
// old or the new mask.
std::atomic<unsigned> levelMask{InitialLevelMask};
std::atomic<qint64> recordedProcessIdentifier{0};
std::atomic<qint64> recordedParentProcessIdentifier{0};
std::atomic<TAVLogger*> instance{nullptr};

platform::Mutex setUpMutex;
platform::QueuePtr timeSource TESSERA_GUARDED_BY(setUpMutex);  // tests only
// Instances dropped by resetForTesting stay alive: other threads may still
// hold the pointer that sharedInstance() gave them.
std::vector<std::unique_ptr<TAVLogger>> retiredInstances TESSERA_GUARDED_BY(setUpMutex);

unsigned maskForLevel(unsigned level) {
    switch (level) {
    case 0: return 0;
    case 1: return 0x1;
    case 3: return 0x7;
    case 4: return 0xF;
    case 5: return 0x1F;
    case 6: return 0x3F;
    default: return 0x3;
    }
}

std::optional<int> serverLevelForLevel(unsigned level) {
    switch (level) {
    case 3: return TAVServerLogLevelWarning;
    case 4: return TAVServerLogLevelInfo;
    case 6: return TAVServerLogLevelDebug;
    default: return std::nullopt;
    }
}

bool offersToServer(TAVLogFlag level, int serverLevel) {
    if (level == TAVLogFlagCritical)
        return true;
    switch (serverLevel) {
    case TAVServerLogLevelWarning:
        return level == TAVLogFlagError || level == TAVLogFlagWarning;
    case TAVServerLogLevelInfo:
        return level == TAVLogFlagInfo;
    case TAVServerLogLevelDebug:
        return true;
    default:
        return false;
    }
}

QDateTime currentDate() TESSERA_REQUIRES(setUpMutex) {
    return timeSource ? timeSource->clock().now() : QDateTime::currentDateTimeUtc();
}

} // namespace

TAVLoggerException::TAVLoggerException(const QString& name, const QString& reason)
    : std::logic_error(reason.toStdString()), name_(name) {}

struct TAVLogger::Impl {
    platform::QueuePtr uploaderQueue = platform::SerialQueue::create(UploaderQueueLabel);
    std::atomic<bool> shouldUploadLogs{false};
    std::atomic<int> serverLogLevelConstant{TAVServerLogLevelOff};

    mutable platform::Mutex mutex;
    std::shared_ptr<FileLogger> fileLogger TESSERA_GUARDED_BY(mutex);
    // Set before the logger is published, never changed after.
    std::shared_ptr<FileLogger> consoleFileLogger;
    std::shared_ptr<TAVFileLogFormatter> fileLogFormatter;
};

TAVLogger::TAVLogger() : d(std::make_unique<Impl>()) {}

TAVLogger::~TAVLogger() = default;

namespace {

std::shared_ptr<FileLogger> makeRemoteFileLogger(std::shared_ptr<TAVFileLogFormatter> formatter) TESSERA_REQUIRES(setUpMutex) {
    auto manager = std::make_shared<TAVLogFileManager>();
    auto logger = std::make_shared<FileLogger>(manager, timeSource);
    logger->setLogFormatter(std::move(formatter));
    logger->setRollingFrequency(RemoteRollingFrequency);
    logger->setMaximumFileSize(MinimumMaximumFileSize);
    manager->setMaximumNumberOfLogFiles(RemoteMaximumNumberOfLogFiles);
    return logger;
}

std::shared_ptr<FileLogger> makeConsoleFileLogger() TESSERA_REQUIRES(setUpMutex) {
    auto manager = std::make_shared<TAVLogConsoleFileManager>();
    auto logger = std::make_shared<TAVLogConsoleFileLogger>(manager, timeSource);
    logger->setLogFormatter(std::make_shared<TAVLogFormatter>());
    const std::vector<LogFileInfo> files = manager->sortedLogFileInfos();
    const QDateTime reference =
        !files.empty() && files.front().creationDate.isValid() ? files.front().creationDate : currentDate();
    logger->setRollingFrequency(TAVLogConsoleFileLogger::secondsUntilNextMidnight(reference));
    logger->setMaximumFileSize(0);
    return logger;
}

} // namespace

void TAVLogger::initializeWithLoggers(unsigned loggerTypes, bool shouldUploadLogs) {
    if (shouldUploadLogs && !(loggerTypes & TAVLoggerTypeRemote))
        throw TAVLoggerException(InvalidArgumentException, UploadWithoutRemoteLoggerReason);

    platform::MutexLock lock(setUpMutex);
    if (instance)
        return;
    std::unique_ptr<TAVLogger> created(new TAVLogger);
    recordedProcessIdentifier = ::getpid();
    recordedParentProcessIdentifier = ::getppid();
    created->d->serverLogLevelConstant = TAVServerLogLevelOff;

    LogRegistry& registry = LogRegistry::shared();
    if (loggerTypes & TAVLoggerTypeRemote) {
        levelMask |= TAVLogFlagServer;
        created->d->fileLogFormatter = std::make_shared<TAVFileLogFormatter>();
        const auto fileLogger = makeRemoteFileLogger(created->d->fileLogFormatter);
        {
            platform::MutexLock createdLock(created->d->mutex);
            created->d->fileLogger = fileLogger;
        }
        registry.addLogger(fileLogger);
    }
    if (loggerTypes & TAVLoggerTypeConsoleFile) {
        created->d->consoleFileLogger = makeConsoleFileLogger();
        registry.addLogger(created->d->consoleFileLogger);
    }
    if (loggerTypes & TAVLoggerTypeSystemLog) {
        const auto systemLog = SystemLogLogger::sharedInstance();
        systemLog->setLogFormatter(std::make_shared<TAVLogFormatter>());
        registry.addLogger(systemLog);
    }
    if (loggerTypes & TAVLoggerTypeTerminal) {
        const auto terminal = TerminalLogger::sharedInstance();
        terminal->setLogFormatter(std::make_shared<TAVLogFormatter>());
        registry.addLogger(terminal);
    }
    created->d->shouldUploadLogs = shouldUploadLogs;
    instance = created.release();
}

TAVLogger* TAVLogger::sharedInstance() {
    return instance;
}

void TAVLogger::setLogLevel(unsigned level) {
    const unsigned bits = maskForLevel(level);
    unsigned mask = levelMask.load();
    while (!levelMask.compare_exchange_weak(mask, bits | (mask & TAVLogFlagServer))) {
    }
    if (const auto serverLevel = serverLevelForLevel(level); serverLevel && instance)
        instance.load()->d->serverLogLevelConstant = *serverLevel;
}

unsigned TAVLogger::logLevelMask() {
    return levelMask.load(std::memory_order_relaxed);
}

bool TAVLogger::isActive(TAVLogFlag level) {
    const unsigned mask = logLevelMask();
    if (mask & level)
        return true;
    const TAVLogger* logger = instance;
    return (mask & TAVLogFlagServer) && logger && offersToServer(level, logger->d->serverLogLevelConstant);
}

void TAVLogger::logText(TAVLogFlag level, const QString& text) {
    if (logLevelMask() & level)
        LogRegistry::shared().log(level, text);
    const TAVLogger* logger = instance;
    const int serverLevel = logger ? logger->d->serverLogLevelConstant.load() : int(TAVServerLogLevelOff);
    if (offersToServer(level, serverLevel))
        logToServerText(text);
}

void TAVLogger::logTextLater(TAVLogFlag level, std::function<QString()> makeText) {
    const TAVLogger* logger = instance;
    const int serverLevel = logger ? logger->d->serverLogLevelConstant.load() : int(TAVServerLogLevelOff);
    // Offered to the server logger as well: the text is made here, once.
    if (offersToServer(level, serverLevel) && (logLevelMask() & TAVLogFlagServer)) {
        logText(level, makeText());
        return;
    }
    if (logLevelMask() & level)
        LogRegistry::shared().logLater(level, std::move(makeText));
}

void TAVLogger::logToServerText(const QString& text) {
    if (logLevelMask() & TAVLogFlagServer)
        LogRegistry::shared().log(TAVLogFlagServer, text);
}

void TAVLogger::setFileLogPrefix(const QString& prefix) {
    if (TAVLogger* logger = instance; logger && logger->d->fileLogFormatter)
        logger->d->fileLogFormatter->setLogPrefix(prefix.isNull() ? std::nullopt : std::optional<QString>(prefix));
}

void TAVLogger::setFileLoggerRollingFrequency(double seconds) {
    if (const auto fileLogger = instance ? instance.load()->fileLogger() : nullptr)
        fileLogger->setRollingFrequency(std::max(seconds, MinimumRollingFrequency));
}

void TAVLogger::setFileLoggerMaxFileSize(quint64 bytes) {
    if (const auto fileLogger = instance ? instance.load()->fileLogger() : nullptr)
        fileLogger->setMaximumFileSize(std::max(bytes, MinimumMaximumFileSize));
}

void TAVLogger::setFileLoggerMaxLogFilesCount(unsigned count) {
    if (const auto fileLogger = instance ? instance.load()->fileLogger() : nullptr)
        fileLogger->logFileManager()->setMaximumNumberOfLogFiles(std::max(count, 1u));
}

std::optional<QStringList> TAVLogger::archivedLogFilePaths() {
    const auto fileLogger = instance ? instance.load()->fileLogger() : nullptr;
    if (!fileLogger)
        return std::nullopt;
    return std::static_pointer_cast<TAVLogFileManager>(fileLogger->logFileManager())->archivedLogFilePaths();
}

void TAVLogger::setConsoleFileLoggerLimits(quint64 maximumFileSize, unsigned maximumFiles) {
    TAVLogger* logger = instance;
    const auto consoleLogger = logger ? logger->d->consoleFileLogger : nullptr;
    if (!consoleLogger)
        return;
    consoleLogger->setMaximumFileSize(std::max(maximumFileSize, MinimumMaximumFileSize));
    consoleLogger->setKeepsFilesWithinMaximum(true);
    // The file with the run's first lines stays, however much comes after.
    const auto current = consoleLogger->currentLogFileInfo();
    std::static_pointer_cast<TAVLogConsoleFileManager>(consoleLogger->logFileManager())
        ->keepAtMost(std::max(maximumFiles, 1u), current ? current->filePath : QString());
}

bool TAVLogger::flush(std::chrono::milliseconds timeout) {
    return LogRegistry::shared().flush(timeout);
}

qint64 TAVLogger::processIdentifier() {
    return recordedProcessIdentifier;
}

qint64 TAVLogger::parentProcessIdentifier() {
    return recordedParentProcessIdentifier;
}

platform::QueuePtr TAVLogger::uploaderQueue() const {
    return d->uploaderQueue;
}

bool TAVLogger::shouldUploadLogs() const {
    return d->shouldUploadLogs;
}

std::shared_ptr<FileLogger> TAVLogger::fileLogger() const {
    platform::MutexLock lock(d->mutex);
    return d->fileLogger;
}

int TAVLogger::serverLogLevelConstant() const {
    return d->serverLogLevelConstant;
}

void TAVLogger::setTimeSourceForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(setUpMutex);
    timeSource = queue;
    std::shared_ptr<const platform::Clock> clock;
    if (queue)
        clock = std::shared_ptr<const platform::Clock>(queue, &queue->clock());
    LogRegistry::shared().setClock(std::move(clock));
}

void TAVLogger::resetForTesting() {
    LogRegistry& registry = LogRegistry::shared();
    registry.flush(std::chrono::seconds(5));
    registry.removeAllLoggers();
    platform::MutexLock lock(setUpMutex);
    if (TAVLogger* previous = instance.exchange(nullptr)) {
        platform::MutexLock instanceLock(previous->d->mutex);
        previous->d->fileLogger.reset();
        retiredInstances.emplace_back(previous);
    }
    levelMask = InitialLevelMask;
}

} // namespace tav
