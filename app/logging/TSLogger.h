#pragma once

// The log facade of the newer code: one call per level with a finished text.
// Writes the application line (TSApplicationLine.h) with this class's own
// function name and line, and "%" doubled at every level, critical included.

#include <QString>

namespace tessera {

class TSLogger {
public:
    static void logInfo(const QString& text);
    static void logError(const QString& text);
    static void logWarning(const QString& text);
    static void logDebug(const QString& text);
    static void logCriticalError(const QString& text);

private:
    TSLogger() = delete;
};

} // namespace tessera
