#include "TracewellReporterConfig.h"

#include <algorithm>

namespace tracewell {

void TracewellReporterConfig::setNumberOfEntriesThresholdForUpload(unsigned entries) {
    entriesThreshold_ = std::max(entries, MinimumEntriesThreshold);
}

void TracewellReporterConfig::setSecondsThresholdForUploadingEntries(double seconds) {
    secondsThreshold_ = std::max(seconds, MinimumSecondsThreshold);
}

} // namespace tracewell
