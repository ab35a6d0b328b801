#pragma once

// The application delegate: the environment the application runs in and
// whether the server configuration list has been loaded.

#include <QString>

#include <memory>

namespace tessera {

class TSSAppDelegate {
public:
    // Environment indexes, as the environment table orders them.
    enum Environment { IT = 0, UAT = 1, DEV = 2, KLX = 3, PROD = 4, BRISANE = 5 };

    TSSAppDelegate();
    ~TSSAppDelegate();
    TSSAppDelegate(const TSSAppDelegate&) = delete;
    TSSAppDelegate& operator=(const TSSAppDelegate&) = delete;

    int appEnvironment() const;
    void setAppEnvironment(int environment);
    // "IT", "UAT", "DEV", "KLX", "PROD", "BRISANE"; "PROD" above 5.
    QString getEnvironmentName() const;

    bool enableBrisaneEnv() const;
    void setEnableBrisaneEnv(bool enabled);

    bool connectingToVisionPro() const;
    void setConnectingToVisionPro(bool connecting);

    bool isClientConfigurationLoaded() const;
    void setIsClientConfigurationLoaded(bool loaded);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
