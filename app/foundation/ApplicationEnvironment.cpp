#include "app/foundation/ApplicationEnvironment.h"

#include "app/foundation/SingleSignOn.h"

#include <QStringList>

namespace tessera {

ApplicationEnvironment::ApplicationEnvironment() = default;

ApplicationEnvironment::~ApplicationEnvironment() = default;

int ApplicationEnvironment::appEnvironment() const {
    return appEnvironment_;
}

void ApplicationEnvironment::setAppEnvironment(int environment) {
    appEnvironment_ = environment;
}

QString ApplicationEnvironment::getEnvironmentName() const {
    static const QStringList names = {QStringLiteral("IT"),  QStringLiteral("UAT"),  QStringLiteral("DEV"),
                                      QStringLiteral("KLX"), QStringLiteral("PROD"), QStringLiteral("BRISANE")};
    const int environment = appEnvironment();
    return environment >= 0 && environment < names.size() ? names[environment] : QStringLiteral("PROD");
}

bool ApplicationEnvironment::enableBrisaneEnv() const {
    return enableBrisaneEnv_;
}

void ApplicationEnvironment::setEnableBrisaneEnv(bool enabled) {
    enableBrisaneEnv_ = enabled;
}

bool ApplicationEnvironment::connectingToVisionPro() const {
    return connectingToVisionPro_;
}

void ApplicationEnvironment::setConnectingToVisionPro(bool connecting) {
    connectingToVisionPro_ = connecting;
}

ApplicationEnvironment::SpeedTestEndpoints ApplicationEnvironment::speedTestEndpoints() const {
    platform::MutexLock lock(mutex_);
    return speedTestEndpoints_;
}

void ApplicationEnvironment::setSpeedTestEndpoints(const SpeedTestEndpoints& endpoints) {
    platform::MutexLock lock(mutex_);
    speedTestEndpoints_ = endpoints;
}

bool ApplicationEnvironment::isClientConfigurationLoaded() const {
    return clientConfigurationLoaded_;
}

void ApplicationEnvironment::setIsClientConfigurationLoaded(bool loaded) {
    clientConfigurationLoaded_ = loaded;
}

std::shared_ptr<SingleSignOn> ApplicationEnvironment::singleSignOn() const {
    return nullptr;
}

} // namespace tessera
