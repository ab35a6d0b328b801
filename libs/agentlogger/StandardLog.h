#pragma once

// The platform's standard logging call, as the file logger relies on it: the
// local date, the process name and [pid:thread], then the message, with a
// newline added when it has none, in one write to standard error: whole, or
// not at all when the disk is full.

#include <QDateTime>
#include <QString>

namespace agent {

void standardLog(const QString& message, const QDateTime& now = QDateTime::currentDateTime());

} // namespace agent
