#pragma once

// Where the remote diagnostics bridge gets its HTTP clients. Each single-sign-on
// token becomes a fresh pair of authenticated clients on one new transport (one
// client for the diagnostics facade service, one for the product web service
// that the session manager long-polls); the manager follows the sign-on
// notifications and makes the bridge's configuration, translations and
// sign-out requests.
//
// Session creation and request starts run in order on the manager's own queue:
// a configuration fetch renews the token first and is sent only once the
// sign-on has answered. Completions arrive on the clients' transport queue (or
// the manager's queue when there is no client). Tokens never reach a log line.
// Any thread calls it: its state changes on its queue and under its lock.

#include "app/NativeBridge/base/TextModels.h"
#include "app/NativeBridge/base/Models.h"
#include "app/NativeBridge/http/FeldsparNativeClient.h"
#include "app/NativeBridge/http/PasswellAuthenticator.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform::http {
class Session;
}

namespace tessera {

class NetworkManager : public std::enable_shared_from_this<NetworkManager> {
public:
    // The result of a configuration fetch: the reply, or a message with a code
    // (-1 when there was no client, 0 for every other failure).
    template <typename T>
    struct Response {
        std::optional<T> success;
        QString message;
        qint64 code = 0;

        static Response Success(T value) { return Response{std::move(value), QString(), 0}; }
        static Response Error(QString text, qint64 errorCode) { return Response{std::nullopt, std::move(text), errorCode}; }
    };

    // The user defaults that move the two services of a deployment (their base
    // URLs, http or https); without them the built-in addresses hold.
    static inline const QString FacadeBaseURLKey = QStringLiteral("NativeBridgeFacadeBaseURL");
    static inline const QString WebServiceBaseURLKey = QStringLiteral("NativeBridgeWebServiceBaseURL");

    // Where the manager meets the rest of the process; empty fields take the
    // deployment settings (the user defaults above, then NativeBridgeConstants)
    // and the process's own services.
    struct Configuration {
        QString facadeBaseURL;
        QString webServiceBaseURL;
        std::optional<int> ssoEnvironment;
        std::optional<qint64> applicationId;
        QString ssoServiceId;
        PasswellAuthenticator::Environment signOn;
        platform::NotificationCenter* notificationCenter = nullptr;
        std::shared_ptr<platform::http::Session> session;
        platform::QueuePtr networkQueue;  // null: a serial queue of its own
        platform::QueuePtr pauseQueue;    // the clients' pauses between re-sends; null: the global queue
    };

    static std::shared_ptr<NetworkManager> shared();
    // Installs another manager (tests; ScopedOverride), returning the one replaced.
    static std::shared_ptr<NetworkManager> setShared(std::shared_ptr<NetworkManager> manager);
    static std::shared_ptr<NetworkManager> create(Configuration configuration);
    static std::shared_ptr<NetworkManager> create();

    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Asks the sign-on for a token and, with one, makes the new pair of clients.
    void createSession();
    // Renews the session, then posts {"tesseraId": id} to the configuration path
    // and stores the reply's configuration in NativeBridgeData. The completion
    // is called exactly once.
    void fetchConfig(const QString& tesseraId, std::function<void(Response<NBConfigResponse>)> completion);
    // Posts the selected language to the translations path, once, without
    // re-sends. Without a client nothing is sent and the completion is not called.
    void fetchLanguageData(std::function<void(NBResponse<AppTranslatorResponse>)> completion);
    // Posts to the sign-out path; the reply is ignored.
    void logout();

    std::shared_ptr<FeldsparNativeClient> nativeClient() const;
    std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling() const;
    std::optional<PasswellAuthenticationStrategy> strategy() const;
    bool userIsConnectedToCorvanaNetwork() const;
    const std::shared_ptr<PasswellAuthenticator>& authenticator() const;

private:
    explicit NetworkManager(Configuration configuration);
    void observeNotifications();

    void handleUserSignIn(const platform::Notification& notification);
    void handleUserSignout(const platform::Notification& notification);
    void handleNoNetworkConnectionState(const platform::Notification& notification);
    void handleNetworkConnectingState(const platform::Notification& notification);
    void handleNetworkConnectedState(const platform::Notification& notification);

    void makeClients(const QString& userName, const QString& token);
    std::shared_ptr<FeldsparNativeClient> makeClient(const QString& baseURL, const std::shared_ptr<HTTPTransport>& transport,
                                                     const PasswellAuthenticationStrategy& strategy) const;

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
