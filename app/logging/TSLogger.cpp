#include "app/logging/TSLogger.h"

#include "app/logging/TSApplicationLine.h"

namespace tessera {

namespace {

void log(AppLogLevel level, const char* function, int line, const QString& text) {
    if (isApplicationLevelActive(level))
        logPreparedMessage(level, function, line, preparedMessage(level, text));
}

} // namespace

void TSLogger::logInfo(const QString& text) {
    log(AppLogLevel::Info, "+[TSLogger logInfo:]", __LINE__, text);
}

void TSLogger::logError(const QString& text) {
    log(AppLogLevel::Error, "+[TSLogger logError:]", __LINE__, text);
}

void TSLogger::logWarning(const QString& text) {
    log(AppLogLevel::Warning, "+[TSLogger logWarning:]", __LINE__, text);
}

void TSLogger::logDebug(const QString& text) {
    log(AppLogLevel::Debug, "+[TSLogger logDebug:]", __LINE__, text);
}

void TSLogger::logCriticalError(const QString& text) {
    log(AppLogLevel::Critical, "+[TSLogger logCriticalError:]", __LINE__, text);
}

} // namespace tessera
