#pragma once

#include <QString>

namespace tracewell {

class TracewellReporter;

// Receives the reporter's log messages; level 0 debug, 1 info, 2 error.
class TracewellReporterDelegate {
public:
    virtual ~TracewellReporterDelegate() = default;
    virtual void tracewellReporter(TracewellReporter* reporter, const QString& message, int logLevel) = 0;
};

} // namespace tracewell
