#pragma once

// Settings of the event reporter: when recorded events are uploaded, to which
// service environment, and over which network service.

namespace tracewell {

class TracewellReporterConfig {
public:
    // Thresholds below this are raised to it.
    static constexpr unsigned MinimumEntriesThreshold = 5;
    static constexpr double MinimumSecondsThreshold = 5.0;

    enum Environment { Test = 0, Production = 1 };

    unsigned numberOfEntriesThresholdForUpload() const { return entriesThreshold_; }
    void setNumberOfEntriesThresholdForUpload(unsigned entries);

    double secondsThresholdForUploadingEntries() const { return secondsThreshold_; }
    void setSecondsThresholdForUploadingEntries(double seconds);

    int tracewellEnvironment() const { return environment_; }
    void setTracewellEnvironment(int environment) { environment_ = environment; }

    bool useBackgroundNetworkService() const { return backgroundNetworkService_; }
    void setUseBackgroundNetworkService(bool use) { backgroundNetworkService_ = use; }

private:
    unsigned entriesThreshold_ = 100;
    double secondsThreshold_ = 60.0;
    int environment_ = Production;
    bool backgroundNetworkService_ = false;
};

} // namespace tracewell
