#include "libs/logging/TAVLogConsoleFileLogger.h"

namespace tav {

double TAVLogConsoleFileLogger::secondsUntilNextMidnight(const QDateTime& reference) {
    const QDateTime startOfDay(reference.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    return double(reference.msecsTo(startOfDay.addSecs(86400))) / 1000.0;
}

void TAVLogConsoleFileLogger::scheduleTimerToRollLogFileDueToAge() {
    const std::optional<LogFileInfo> current = currentLogFileInfo();
    if (!current)
        return;
    assignRollingFrequency(secondsUntilNextMidnight(current->creationDate));
    scheduleAgeTimer();
}

} // namespace tav
