#pragma once

// Short hands for the framework's shared logger, and the forms in which the
// framework's log lines show numbers and the texts read from the screen.

#include "KelvaneLoggerInterface.h"

#include <QString>
#include <QStringList>

namespace kelvane::support {

inline void logDebug(const QString& message) { KelvaneLoggerInterface::sharedInterface().logDebug(message); }
inline void logInfo(const QString& message) { KelvaneLoggerInterface::sharedInterface().logInfo(message); }

// While one lives on a thread, what the framework logs on that thread goes to
// the delegate's log alone, not to standard output as well: the lines of a
// frame come several times a second and would bury everything else there.
// Without a delegate they are printed all the same, so that none is lost.
class FrameLines {
public:
    FrameLines();
    ~FrameLines();
    FrameLines(const FrameLines&) = delete;
    FrameLines& operator=(const FrameLines&) = delete;

private:
    bool outer_;
};

// The shortest decimal text that reads back as the same value, with ".0" on
// whole numbers ("0.9", "2.0", "1e-05").
QString decimal(double value);

// A list of numbers in list notation: "[0.1, 0.9]".
QString decimalList(const QList<double>& values);

// A list of texts in list notation: ["a", "b"].
QString textList(const QStringList& values);

// What a log line shows in place of a text read from the screen or a matched
// number: its kind and length, never the text itself.
QString redacted(const QString& kind, const QString& text);

// Recognized lines in list notation, each redacted.
QString redactedList(const QString& kind, const QStringList& texts);

} // namespace kelvane::support
