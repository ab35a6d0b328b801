#include "app/diagnostics/TSPXAuthenticator.h"

#include "app/signin/PasswellWrapper.h"
#include "app/signin/TSUserSession.h"
#include "platform/Mutex.h"

namespace tessera {
namespace {

const QString UserAcceptanceTest = QStringLiteral("UserAcceptanceTest");
const QString Production = QStringLiteral("Production");

platform::Mutex environmentMutex;
std::optional<int> environmentOverride TESSERA_GUARDED_BY(environmentMutex);
std::function<int()> environmentSource TESSERA_GUARDED_BY(environmentMutex);

int currentAppEnvironment() {
    std::function<int()> source;
    {
        platform::MutexLock lock(environmentMutex);
        if (environmentOverride)
            return *environmentOverride;
        source = environmentSource;
    }
    // The source is the application's; it runs outside the lock.
    return source ? source() : -1;
}

} // namespace

TSPXAuthenticator::EnvironmentChoice TSPXAuthenticator::environmentFor(int appEnvironment) {
    switch (appEnvironment) {
    case 0: return {QStringLiteral("IT"), UserAcceptanceTest};
    case 1: return {QStringLiteral("UAT"), UserAcceptanceTest};
    case 2: return {QStringLiteral("Dev"), UserAcceptanceTest};
    case 3: return {QStringLiteral("KLX"), Production};
    case 4: return {QStringLiteral("PROD"), Production};
    case 5: return {QStringLiteral("BRISANE"), Production};
    default: return {UserAcceptanceTest, UserAcceptanceTest};
    }
}

QVariantMap TSPXAuthenticator::getPasswellSettingsForenvironment(const QString& settingsKey) {
    return PasswellWrapper::settingsForEnvironment(settingsKey == Production ? TSEnvironment::Production : TSEnvironment::UserAcceptanceTest);
}

std::shared_ptr<TSPXAuthenticator> TSPXAuthenticator::create(std::shared_ptr<platform::PasswellFramework> framework,
                                                             std::shared_ptr<platform::DistributedNotificationCenter> center) {
    std::shared_ptr<TSPXAuthenticator> authenticator(new TSPXAuthenticator);
    authenticator->passwellClient_ = platform::PasswellClient::create(true, std::move(framework), std::move(center));
    return authenticator;
}

QString TSPXAuthenticator::environment() const {
    platform::MutexLock lock(mutex_);
    return environment_;
}

void TSPXAuthenticator::setAppEnvironmentSource(std::function<int()> source) {
    platform::MutexLock lock(environmentMutex);
    environmentSource = std::move(source);
}

void TSPXAuthenticator::setAppEnvironmentForTesting(std::optional<int> environment) {
    platform::MutexLock lock(environmentMutex);
    environmentOverride = environment;
}

void TSPXAuthenticator::authenticateUserWithSSOAppID(const QString& appID, Completion completion) {
    const EnvironmentChoice choice = environmentFor(currentAppEnvironment());
    {
        platform::MutexLock lock(mutex_);
        completionBlock_ = std::move(completion);
        environment_ = choice.environment;
    }
    passwellClient_->setDelegate(weak_from_this());
    platform::PasswellAuthenticationRequest request = passwellClient_->authenticationRequest();
    const QVariantMap settings = getPasswellSettingsForenvironment(choice.settingsKey);
    request.realm = settings.value(QStringLiteral("Realm")).toString();
    request.serviceHost = settings.value(QStringLiteral("ServiceHost")).toString();
    request.serviceName = appID;
    passwellClient_->authenticate(request);
}

void TSPXAuthenticator::authenticationDidEnd(platform::PasswellClient&, const platform::PasswellAuthenticationResponse& response) {
    Completion completion;
    QString environment;
    {
        platform::MutexLock lock(mutex_);
        completion = completionBlock_;
        environment = environment_;
    }
    if (!completion)
        return;
    if (response.error) {
        completion(std::nullopt, response.error);
        return;
    }
    const QVariantMap info = TSUserSession::currentSession()->info();
    completion(QVariantMap{{QStringLiteral("AppName"), QStringLiteral("Tessera")},
                           {QStringLiteral("Environment"), environment},
                           {QStringLiteral("Token"), response.serviceTicketData().value_or(QByteArray())},
                           {QStringLiteral("UserName"), response.userName.value_or(QString())},
                           {QStringLiteral("tesseraId"), info.value(QStringLiteral("tesseraId"))},
                           {QStringLiteral("advisorSiteName"), info.value(QStringLiteral("advisorSiteName"))},
                           {QStringLiteral("advisorBusinessUnit"), info.value(QStringLiteral("advisorBusinessUnit"))}},
               std::nullopt);
}

} // namespace tessera
