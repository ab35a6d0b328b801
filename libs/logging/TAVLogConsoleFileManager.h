#pragma once

// Files of the daily console file logger: <CFBundleName><yyyy><MM><dd>.log in
// <Library>/Logs/<process name>, then -1, -2, ... when the day's name is taken
// (local dates). Only names that begin with the bundle name and end with
// ".log" are its log files. It deletes no old files (retention does that)
// unless told to keep at most a number of finished files.

#include "libs/logging/LogFileManagerDefault.h"

#include <atomic>

namespace tav {

class TAVLogConsoleFileManager : public LogFileManagerDefault {
public:
    using LogFileManagerDefault::LogFileManagerDefault;

    QString createNewLogFile(const QDateTime& now) override;
    bool isLogFile(const QString& fileName) const override;

    // From now on, keeps at most `files` finished files: each new file removes
    // the oldest beyond that, but for the file that holds the start of the
    // run (`runStart`, or, without one, the next file made), which stays.
    void keepAtMost(unsigned files, const QString& runStart = QString());

    // The main bundle's CFBundleName (the process name when the bundle has none).
    static QString bundleName();

private:
    std::atomic<bool> removesOldFiles_{false};
    std::atomic<bool> keepsNextFile_{false};
};

} // namespace tav
