#pragma once

// The framework's default file formatter: holds the date formatter of the log
// lines, UTC with the fixed pattern "yyyy-MM-dd'T'HH:mm:ss,SSSZ"
// (2026-12-15T19:36:27,123+0000). Its own lines are "<date>  <text>"; the
// library's formatters replace the format operation and use its dates.

#include "libs/logging/Logger.h"

#include <QDateTime>
#include <QString>

namespace tav {

// Renders time stamps in the pattern above. Keeps the text of the last second
// it rendered, so it is meant for one logger (one thread) at a time.
class LogDateFormatter {
public:
    void appendDate(qint64 millisecondsSince1970, std::string& out);
    QString stringFromDate(const QDateTime& date);

private:
    qint64 cachedSecond_ = -1;
    char cachedText_[20] = {};  // "yyyy-MM-ddTHH:mm:ss"
};

class LogFileFormatterDefault : public LogFormatter {
public:
    bool formatLogMessage(const LogMessage& message, std::string& line) override;

    LogDateFormatter& dateFormatter() { return dateFormatter_; }

private:
    LogDateFormatter dateFormatter_;
};

} // namespace tav
