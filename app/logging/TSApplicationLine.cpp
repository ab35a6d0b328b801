#include "app/logging/TSApplicationLine.h"

#include "platform/Mutex.h"
#include "platform/Value.h"

#include <memory>
#include <mutex>

namespace tessera {

namespace {

constexpr const char* InfoLine = "LogType=HalyardClient Type=Info TSID=%ld : %s:%d %s";
constexpr const char* ErrorLine = "LogType=HalyardClient Type=Error TSID=%ld : %s:%d %s";
constexpr const char* WarningLine = "LogType=HalyardClient Type=Warning TSID=%ld : %s:%d %s";
constexpr const char* DebugLine = "LogType=HalyardClient Type=Debug TSID=%ld :%s:%d %s";
constexpr const char* CriticalLine = "LogType=HalyardClient Type=Critical TSID=%ld : %s:%d %s";

platform::Mutex providerMutex;
std::shared_ptr<const TesseraIdProvider> provider TESSERA_GUARDED_BY(providerMutex);

const char* lineFormat(AppLogLevel level) {
    switch (level) {
    case AppLogLevel::Critical: return CriticalLine;
    case AppLogLevel::Error: return ErrorLine;
    case AppLogLevel::Warning: return WarningLine;
    case AppLogLevel::Info: return InfoLine;
    case AppLogLevel::Debug: return DebugLine;
    }
    return InfoLine;
}

tav::TAVLogFlag facadeLevel(AppLogLevel level) {
    switch (level) {
    case AppLogLevel::Critical: return tav::TAVLogFlagCritical;
    case AppLogLevel::Error: return tav::TAVLogFlagError;
    case AppLogLevel::Warning: return tav::TAVLogFlagWarning;
    case AppLogLevel::Info: return tav::TAVLogFlagInfo;
    case AppLogLevel::Debug: return tav::TAVLogFlagDebug;
    }
    return tav::TAVLogFlagInfo;
}

// The platform's newline set: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

void setTesseraIdProvider(TesseraIdProvider newProvider) {
    auto shared = newProvider ? std::make_shared<const TesseraIdProvider>(std::move(newProvider)) : nullptr;
    platform::MutexLock lock(providerMutex);
    provider = std::move(shared);
}

qint64 currentTesseraId() {
    std::shared_ptr<const TesseraIdProvider> current;
    {
        platform::MutexLock lock(providerMutex);
        current = provider;
    }
    return current ? platform::integerValue((*current)()) : 0;
}

QString preparedMessage(AppLogLevel level, const QString& text) {
    QString prepared;
    prepared.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            prepared += QLatin1String("%%");
        else if (level != AppLogLevel::Critical && isNewline(c))
            prepared += QLatin1Char(' ');
        else
            prepared += c;
    }
    return prepared;
}

QString applicationLine(AppLogLevel level, qint64 tesseraId, const char* function, int line, const QString& message) {
    // The finished line is a value of the format, never a format itself.
    return platform::format(lineFormat(level), tesseraId, function, line, message);
}

void logPreparedMessage(AppLogLevel level, const char* function, int line, const QString& message) {
    tav::TAVLogger::logText(facadeLevel(level), applicationLine(level, currentTesseraId(), function, line, message));
}

void logApplicationLine(AppLogLevel level, const char* function, int line, const QString& text) {
    logPreparedMessage(level, function, line, level == AppLogLevel::Critical ? text : preparedMessage(level, text));
}

bool isApplicationLevelActive(AppLogLevel level) {
    return tav::TAVLogger::isActive(facadeLevel(level));
}

} // namespace tessera
