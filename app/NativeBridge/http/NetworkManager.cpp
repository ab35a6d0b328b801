#include "app/NativeBridge/http/NetworkManager.h"

#include "app/NativeBridge/base/LanguageManager.h"
#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"
#include "platform/JsonDecoding.h"
#include "platform/Mutex.h"
#include "platform/SharedInstance.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/http/Session.h"

#include <QRegularExpression>

#include <mutex>

namespace tessera {

namespace {

namespace services = NativeBridgeConstants::ServiceConstants;

const HTTPHeaders JsonHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                              {QStringLiteral("Accept"), QStringLiteral("application/json")}};

// A base URL of the deployment: the user default's when it is an http or
// https address, otherwise the built-in one.
QString deploymentBaseURL(const QString& key, const QString& builtIn) {
    const QVariant value = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    return platform::isString(value) && platform::isWebServiceAddress(value.toString()) ? value.toString() : builtIn;
}

platform::SharedInstance<NetworkManager>& sharedManager() {
    // Kept to the end of the process: its queue and observers outlive the exit's static destructors.
    static auto* const instance = new platform::SharedInstance<NetworkManager>([] { return NetworkManager::create(); });
    return *instance;
}

void logLine(NativeBridgeLogLevel level, const QString& message, const QString& function) {
    NB_LOG(level, message, function);
}

// The key path of a decoding error, each key by its text ("Index 1" for an
// array position), joined with " -> ".
QString codingPathText(const platform::Error& error) {
    static const QRegularExpression position(QStringLiteral("\\[(\\d+)\\]"));
    QString path = error.userInfo().value(platform::JsonCodingPathKey).toString();
    path.replace(position, QStringLiteral(".Index \\1"));
    return path.split(QLatin1Char('.'), Qt::SkipEmptyParts).join(QStringLiteral(" -> "));
}

bool isDecodingError(const platform::Error& error) {
    return error.userInfo().contains(platform::JsonDecodingFailureKey);
}

} // namespace

struct NetworkManager::Impl {
    // Set by the constructor; only read after.
    Configuration configuration;
    std::shared_ptr<PasswellAuthenticator> authenticator;
    platform::QueuePtr networkQueue;
    std::vector<platform::ObserverToken> observers;

    // Written on the manager's queue and by the notification handlers, read by
    // the session managers on their threads.
    mutable platform::Mutex mutex;
    std::shared_ptr<FeldsparNativeClient> nativeClient TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling TESSERA_GUARDED_BY(mutex);
    std::optional<PasswellAuthenticationStrategy> strategy TESSERA_GUARDED_BY(mutex);
    bool userIsConnectedToCorvanaNetwork TESSERA_GUARDED_BY(mutex) = false;
};

std::shared_ptr<NetworkManager> NetworkManager::shared() {
    return sharedManager().get();
}

std::shared_ptr<NetworkManager> NetworkManager::setShared(std::shared_ptr<NetworkManager> manager) {
    return sharedManager().set(std::move(manager));
}

std::shared_ptr<NetworkManager> NetworkManager::create(Configuration configuration) {
    std::shared_ptr<NetworkManager> manager(new NetworkManager(std::move(configuration)));
    manager->observeNotifications();
    return manager;
}

std::shared_ptr<NetworkManager> NetworkManager::create() {
    return create(Configuration());
}

NetworkManager::NetworkManager(Configuration configuration) : d_(std::make_unique<Impl>()) {
    if (configuration.facadeBaseURL.isEmpty())
        configuration.facadeBaseURL = deploymentBaseURL(FacadeBaseURLKey, services::facadeBaseURL);
    if (configuration.webServiceBaseURL.isEmpty())
        configuration.webServiceBaseURL = deploymentBaseURL(WebServiceBaseURLKey, services::webServiceBaseURL);
    if (configuration.ssoServiceId.isEmpty())
        configuration.ssoServiceId = services::ssoServiceId;
    if (!configuration.notificationCenter)
        configuration.notificationCenter = &platform::NotificationCenter::defaultCenter();
    if (!configuration.session)
        configuration.session = platform::http::Session::shared();
    d_->networkQueue = configuration.networkQueue ? configuration.networkQueue : platform::SerialQueue::create(QStringLiteral("NetworkManager"));
    PasswellAuthenticator::Environment signOn = configuration.signOn;
    if (!signOn.notificationCenter)
        signOn.notificationCenter = configuration.notificationCenter;
    d_->authenticator = PasswellAuthenticator::create(configuration.ssoEnvironment.value_or(services::ssoEnvironment),
                                                      configuration.applicationId.value_or(services::applicationId),
                                                      configuration.ssoServiceId, std::move(signOn));
    d_->configuration = std::move(configuration);
}

NetworkManager::~NetworkManager() {
    for (const platform::ObserverToken token : d_->observers)
        d_->configuration.notificationCenter->removeObserver(token);
    // A block of the manager's own queue may drop the last reference: the queue
    // is then released elsewhere, once that block has ended, never from within.
    if (d_->networkQueue->isCurrent())
        platform::Queue::global()->async([queue = std::move(d_->networkQueue)] {});
}

void NetworkManager::observeNotifications() {
    const std::weak_ptr<NetworkManager> weak = weak_from_this();
    const auto observe = [&](const QString& name, void (NetworkManager::*handler)(const platform::Notification&)) {
        d_->observers.push_back(d_->configuration.notificationCenter->addObserver(
            name, nullptr, [weak, handler](const platform::Notification& notification) {
                if (const auto self = weak.lock())
                    ((*self).*handler)(notification);
            }));
    };
    observe(PasswellNotification::userDidSignIn, &NetworkManager::handleUserSignIn);
    observe(PasswellNotification::userDidSignOut, &NetworkManager::handleUserSignout);
    observe(PasswellNotification::userNotConnectedToCorvanaNetwork, &NetworkManager::handleNoNetworkConnectionState);
    observe(PasswellNotification::didConnectingToCorvanaNetwork, &NetworkManager::handleNetworkConnectingState);
    observe(PasswellNotification::userDidConnectedToCorvanaNetwork, &NetworkManager::handleNetworkConnectedState);
}

std::shared_ptr<FeldsparNativeClient> NetworkManager::nativeClient() const {
    platform::MutexLock lock(d_->mutex);
    return d_->nativeClient;
}

std::shared_ptr<FeldsparNativeClient> NetworkManager::nativeClientForLongPolling() const {
    platform::MutexLock lock(d_->mutex);
    return d_->nativeClientForLongPolling;
}

std::optional<PasswellAuthenticationStrategy> NetworkManager::strategy() const {
    platform::MutexLock lock(d_->mutex);
    return d_->strategy;
}

bool NetworkManager::userIsConnectedToCorvanaNetwork() const {
    platform::MutexLock lock(d_->mutex);
    return d_->userIsConnectedToCorvanaNetwork;
}

const std::shared_ptr<PasswellAuthenticator>& NetworkManager::authenticator() const {
    return d_->authenticator;
}

void NetworkManager::createSession() {
    const QString function = QStringLiteral("createSession()");
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("Creating session..."), function);
    const std::weak_ptr<NetworkManager> weak = weak_from_this();
    // The queue is serial: blocks submitted later (a configuration fetch) wait
    // until the sign-on has answered.
    d_->networkQueue->async([weak, function] {
        const auto self = weak.lock();
        if (!self || !self->d_->authenticator)
            return;
        self->d_->authenticator->authenticateUser(
            std::nullopt, [weak, function](const std::optional<QString>& userName, const std::optional<QString>& token,
                                           const platform::OptionalError& error) {
                if (error) {
                    logLine(NativeBridgeLogLevel::debug, QStringLiteral("Error while fetching PW token - ") + error->localizedDescription(),
                            function);
                    return;
                }
                if (!userName || !token)
                    return;
                logLine(NativeBridgeLogLevel::info, QStringLiteral("PW token is generated for user - ") + *userName, function);
                if (const auto self = weak.lock())
                    self->makeClients(*userName, *token);
            });
    });
}

std::shared_ptr<FeldsparNativeClient> NetworkManager::makeClient(const QString& baseURL, const std::shared_ptr<HTTPTransport>& transport,
                                                                 const PasswellAuthenticationStrategy& strategy) const {
    FeldsparNativeClient::Configuration configuration;
    configuration.baseURL = baseURL;
    configuration.authenticationStrategy = strategy.clone();
    configuration.transport = transport;
    configuration.retries = Constants::maxRetryCount;
    configuration.pauseQueue = d_->configuration.pauseQueue;
    return FeldsparNativeClient::create(std::move(configuration));
}

void NetworkManager::makeClients(const QString& userName, const QString& token) {
    auto transport = std::make_shared<DefaultHTTPTransport>(platform::UnifiedLog(), d_->configuration.session, QStringList());
    transport->setHeaderStorage({{AuthConstants::Headers::pwmToken, token}});
    const PasswellAuthenticationStrategy strategy(AuthConstants::AuthPath::login, token, userName);
    // Both clients share the one transport, and so its header storage.
    auto facade = makeClient(d_->configuration.facadeBaseURL, transport, strategy);
    auto longPolling = makeClient(d_->configuration.webServiceBaseURL, transport, strategy);
    platform::MutexLock lock(d_->mutex);
    d_->strategy = strategy;
    d_->nativeClient = std::move(facade);
    d_->nativeClientForLongPolling = std::move(longPolling);
}

void NetworkManager::fetchConfig(const QString& tesseraId, std::function<void(Response<NBConfigResponse>)> completion) {
    const QString function = QStringLiteral("fetchConfig(tesseraId:completion:)");
    createSession();
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("Fetching config"), function);
    NativeBridgeData::shared()->setTesseraId(tesseraId);
    const std::weak_ptr<NetworkManager> weak = weak_from_this();
    d_->networkQueue->async([weak, tesseraId, function, completion = std::move(completion)] {
        const auto self = weak.lock();
        const auto client = self ? self->nativeClient() : nullptr;
        if (!client) {
            logLine(NativeBridgeLogLevel::debug, QStringLiteral("nativeClient is nil"), function);
            completion(Response<NBConfigResponse>::Error(QStringLiteral("nativeClient is nil"), -1));
            return;
        }
        client->send(
            HTTPMethod::POST, services::configPath, JsonHeaders, std::nullopt, QVariantMap{{NativeBridgeConstants::tesseraId, tesseraId}},
            [function, completion](platform::Expected<HTTPReply> reply) {
                if (!reply) {
                    logLine(NativeBridgeLogLevel::error,
                            QStringLiteral("Config service failed with error=") + platform::description(reply.error()) +
                                QStringLiteral(", description=") + reply.error().localizedDescription(),
                            function);
                    completion(Response<NBConfigResponse>::Error(reply.error().localizedDescription(), 0));
                    return;
                }
                logLine(NativeBridgeLogLevel::debug, QStringLiteral("Config service finished"), function);
                logLine(NativeBridgeLogLevel::debug, QStringLiteral("Config response=") + bodyTextForLog(reply->body), function);
                platform::Expected<NBConfigResponse> decoded = platform::decodeJson<NBConfigResponse>(reply->body);
                if (!decoded) {
                    logLine(NativeBridgeLogLevel::error,
                            QStringLiteral("Exception encountered for Config, Error=") + platform::description(decoded.error()) +
                                QStringLiteral(", Desc=") + decoded.error().localizedDescription(),
                            function);
                    completion(Response<NBConfigResponse>::Error(decoded.error().localizedDescription(), 0));
                    return;
                }
                NativeBridgeData::shared()->setNativeBridgeConfigurations(
                    decoded->data ? std::optional<NBConfigurations>(decoded->data->diagnosticsConfigurations) : std::nullopt);
                completion(Response<NBConfigResponse>::Success(std::move(decoded).value()));
            });
    });
}

void NetworkManager::fetchLanguageData(std::function<void(NBResponse<AppTranslatorResponse>)> completion) {
    const QString function = QStringLiteral("fetchLanguageData(completion:)");
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("Initiating Apptranslator"), function);
    const std::weak_ptr<NetworkManager> weak = weak_from_this();
    d_->networkQueue->async([weak, function, completion = std::move(completion)] {
        const auto self = weak.lock();
        const auto client = self ? self->nativeClient() : nullptr;
        if (!client)
            return;
        const LanguageRequest request{NativeBridgeUtility::getSelectedLanguage()};
        client->send(HTTPMethod::POST, services::translationsPath, JsonHeaders, 0, request.toJson(),
                     [function, completion](platform::Expected<HTTPReply> reply) {
                         using Result = NBResponse<AppTranslatorResponse>;
                         if (!reply) {
                             logLine(NativeBridgeLogLevel::error,
                                     QStringLiteral("App Translator call failed with error=") + platform::description(reply.error()) +
                                         QStringLiteral(", description=") + reply.error().localizedDescription(),
                                     function);
                             completion(Result::failure(reply.error(), 0));
                             return;
                         }
                         logLine(NativeBridgeLogLevel::debug, QStringLiteral("Actual Translator Response=") + bodyTextForLog(reply->body),
                                 function);
                         platform::Expected<AppTranslatorResponse> decoded = platform::decodeJson<AppTranslatorResponse>(reply->body);
                         if (decoded) {
                             LanguageManager::shared().updateTranslations(*decoded);
                             NativeBridgeUtility::savedLocalizationDataCameFromAPI(reply->body);
                             completion(Result::success(std::move(decoded).value()));
                             return;
                         }
                         const platform::Error& error = decoded.error();
                         const QString prefix = QStringLiteral("Actual Translator Exception encountered for Application configuration ");
                         if (error.userInfo().value(platform::JsonDecodingFailureKey).toString() == QLatin1String("valueNotFound")) {
                             logLine(NativeBridgeLogLevel::error,
                                     prefix + QStringLiteral("JSONDecoding error=Value not found at path: ") + codingPathText(error) +
                                         QStringLiteral(", desc=") + error.localizedDescription(),
                                     function);
                         } else if (isDecodingError(error)) {
                             logLine(NativeBridgeLogLevel::error,
                                     prefix + QStringLiteral("API error=") + platform::description(error) + QStringLiteral(", desc=") +
                                         error.localizedDescription(),
                                     function);
                         }
                         completion(Result::failure(error, reply->response.statusCode()));
                     });
    });
}

void NetworkManager::logout() {
    const QString function = QStringLiteral("logout()");
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("Logging out..."), function);
    const auto client = nativeClient();
    if (!client)
        return;
    client->send(HTTPMethod::POST, services::logoutPath, JsonHeaders, std::nullopt, [function](platform::Expected<HTTPReply> reply) {
        if (!reply) {
            logLine(NativeBridgeLogLevel::error,
                    QStringLiteral("Exception encountered for Logout service=") + reply.error().localizedDescription(), function);
        }
    });
}

void NetworkManager::handleUserSignIn(const platform::Notification&) {
    createSession();
}

void NetworkManager::handleUserSignout(const platform::Notification& notification) {
    const QString function = QStringLiteral("handleUserSignout(_:)");
    logLine(NativeBridgeLogLevel::debug, function, function);
    const QVariant isUserLogout = notification.userInfo.value(QStringLiteral("isUserLogout"));
    if (!platform::isBool(isUserLogout)) {
        logLine(NativeBridgeLogLevel::debug, QStringLiteral("CorvanaNetworkUnavailable"), function);
        return;
    }
    if (!isUserLogout.toBool()) {
        createSession();
        return;
    }
    {
        platform::MutexLock lock(d_->mutex);
        d_->nativeClient.reset();
    }
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("CorvanaNetworkUnavailable: UserLogout"), function);
}

void NetworkManager::handleNoNetworkConnectionState(const platform::Notification&) {
    {
        platform::MutexLock lock(d_->mutex);
        d_->userIsConnectedToCorvanaNetwork = false;
    }
    logLine(NativeBridgeLogLevel::debug, QStringLiteral("NetworkState: NoNetworkConnectionState"),
            QStringLiteral("handleNoNetworkConnectionState(_:)"));
}

void NetworkManager::handleNetworkConnectingState(const platform::Notification&) {
    platform::MutexLock lock(d_->mutex);
    d_->userIsConnectedToCorvanaNetwork = false;
}

void NetworkManager::handleNetworkConnectedState(const platform::Notification&) {
    platform::MutexLock lock(d_->mutex);
    d_->userIsConnectedToCorvanaNetwork = true;
}

} // namespace tessera
