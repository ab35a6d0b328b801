#pragma once

// The daily console file logger: a file is finished at the first local
// midnight after it was created (86,400 s after that midnight's start of day
// on days when the clock changes), so each day's lines get a file of their own.

#include "libs/logging/FileLogger.h"

namespace tav {

class TAVLogConsoleFileLogger : public FileLogger {
public:
    using FileLogger::FileLogger;

    // Seconds from `reference` to 00:00:00 of its local day + 86,400 s.
    static double secondsUntilNextMidnight(const QDateTime& reference);

protected:
    void scheduleTimerToRollLogFileDueToAge() override;
};

} // namespace tav
