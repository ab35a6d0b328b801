#pragma once

// The environment the application runs against, as the layers under the
// shell read it: the environment's index and name, the speed-test addresses
// and the single sign-on that follow it, and whether the server configuration
// has been loaded. The shell's application delegate (TSSAppDelegate) is one,
// which main hands to the layers under the shell; one made on its own
// answers as a fresh delegate does. Any thread reads and writes it.

#include "platform/Mutex.h"

#include <QString>

#include <atomic>
#include <memory>

namespace tessera {

class SingleSignOn;

class ApplicationEnvironment {
public:
    // Environment indexes, as the environment table orders them.
    enum Environment { IT = 0, UAT = 1, DEV = 2, KLX = 3, PROD = 4, BRISANE = 5 };

    // The environment's speed-test addresses: a download URL, an upload URL
    // and a ping host.
    struct SpeedTestEndpoints {
        QString downloadURL;
        QString uploadURL;
        QString pingHost;
    };

    ApplicationEnvironment();
    virtual ~ApplicationEnvironment();
    ApplicationEnvironment(const ApplicationEnvironment&) = delete;
    ApplicationEnvironment& operator=(const ApplicationEnvironment&) = delete;

    int appEnvironment() const;
    void setAppEnvironment(int environment);
    // "IT", "UAT", "DEV", "KLX", "PROD", "BRISANE"; "PROD" above 5.
    QString getEnvironmentName() const;

    bool enableBrisaneEnv() const;
    void setEnableBrisaneEnv(bool enabled);

    // The advisor chose a headset over a phone or tablet for the session
    // being started.
    bool connectingToVisionPro() const;
    void setConnectingToVisionPro(bool connecting);

    SpeedTestEndpoints speedTestEndpoints() const;
    void setSpeedTestEndpoints(const SpeedTestEndpoints& endpoints);

    bool isClientConfigurationLoaded() const;
    void setIsClientConfigurationLoaded(bool loaded);

    // The single sign-on made for the environment; none until it has been
    // made, or when that failed.
    virtual std::shared_ptr<SingleSignOn> singleSignOn() const;

private:
    std::atomic<int> appEnvironment_{IT};
    std::atomic<bool> enableBrisaneEnv_{false};
    std::atomic<bool> connectingToVisionPro_{false};
    std::atomic<bool> clientConfigurationLoaded_{false};
    mutable platform::Mutex mutex_;
    SpeedTestEndpoints speedTestEndpoints_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
