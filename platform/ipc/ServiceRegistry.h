#pragma once

// The executables of the services that this process starts on demand, by
// service name: those registered, and those that the main bundle carries in
// "Contents/XPCServices", found by their bundle identifier (as the platform
// finds them in the bundle and starts them itself).
//
// A service is started with ServiceNameVariable set to its name and
// LauncherVariable to our process id, its standard output and error going to
// ours, and is reached once it listens (LaunchTimeout at most).

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace platform::ipc {

class ServiceRegistry {
public:
    struct Entry {
        QString executablePath;
        QStringList arguments;
    };

    static constexpr std::chrono::milliseconds LaunchTimeout{10000};
    static constexpr const char* ServiceNameVariable = "TESSERA_XPC_SERVICE_NAME";
    static constexpr const char* LauncherVariable = "TESSERA_XPC_LAUNCHER_PID";

    static ServiceRegistry& shared();

    void registerService(const QString& serviceName, const QString& executablePath, const QStringList& arguments = {});
    void unregisterService(const QString& serviceName);
    std::optional<Entry> entry(const QString& serviceName) const;
    // Forgets every entry (for tests).
    void reset();

    ServiceRegistry();
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::ipc
