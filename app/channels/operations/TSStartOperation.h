#pragma once

// Starts a customer session for a start request: of a host of the older
// protocol (message 1000), or one that the application builds itself (the
// advisor window, live monitoring, training). In order: the restriction check,
// the customer identifier's syntax, the host's mandatory fields, a signed-in
// identity-service account, the customer's account, the web service's
// initiation (api 1001); then the request for the returned LSID goes to the
// windows and the host gets message 1000 with the response code and the LSID.
// Every step after the restriction check runs on the web-service channel's
// callback thread; the completion handler is called at most once.

#include "app/channels/operations/TSOperation.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace tessera {

class TSScreenSharingRequest;

class TSStartOperation : public TSOperation {
public:
    explicit TSStartOperation(OperationNeighbours neighbours) : TSOperation(std::move(neighbours)) {}
    static constexpr qint64 HostMessageId = 1000;
    static constexpr qint64 InitiationApi = 1001;
    static constexpr std::chrono::seconds AccountQueryWatchdog{10};

    // Host response codes.
    enum HostResponseCode : qint64 {
        InvalidCustomerIdentifier = 1,
        InvalidFieldOrRefused = 3,
        WebServiceUnreachable = 7,
        NoIdentityAccount = 9,
    };

    // The identity-service checks, replaceable in tests: the accounts signed in
    // on this machine (none with an error when there is none; blocks), and the
    // validation of the customer's account (calls its handler before returning).
    struct IdentityChecks {
        std::function<std::optional<QString>(platform::OptionalError* error)> loggedInAccounts;
        std::function<void(const QString& identifier,
                           const std::function<void(qint64 macOutcome, qint64 mobileOutcome, bool reloaded)>& handler)>
            validateCustomer;
    };
    // Installs checks (empty members: the identity service's own); returns the previous ones.
    static IdentityChecks setIdentityChecksForTesting(IdentityChecks checks);

    void excecuteWithCompletionHandler(CompletionHandler handler) override;

    // The web-service request (api 1001) for a payload.
    QVariantMap TWSSessionInitializationWithPayload(const QVariantMap& payload) const;
    // The start reply to the host, with the reason of a refusal when given.
    QVariantMap socketResponseWithCode(qint64 code, const QString& lsid, const QString& reason = QString()) const;

    // Why a START opens nothing (the host hears them as MESSAGE).
    static inline const QString TabLimitReason =
        QStringLiteral("The session's window holds as many devices as Tessera allows.");
    static inline const QString CustomerInSessionReason = QStringLiteral("The customer is in a session already.");
    static inline const QString InteractionInSessionReason =
        QStringLiteral("The interaction is in a session with another customer.");

    // The customer identifier as it is checked and sent: trimmed, without
    // control characters and white space, lower-cased.
    static QString normalizedCustomerIdentifier(const QVariant& identifier);

private:
    struct Run;
    void restrictionChecked(const std::shared_ptr<Run>& run, const platform::OptionalError& error);
    void accountsChecked(const std::shared_ptr<Run>& run);
    void initiate(const std::shared_ptr<Run>& run, bool cacheReloaded);
    void initiated(const std::shared_ptr<Run>& run, const QVariantMap& request, const QVariant& reply,
                   const platform::OptionalError& error, bool cacheReloaded);
    void refuseCustomerIdentifier(const std::shared_ptr<Run>& run, qint64 code);
    void respondToHost(const std::shared_ptr<Run>& run, qint64 code, const QString& lsid, const QString& reason = QString());
    // A START for what is open already: answered from it, or refused with
    // why, before any session is opened at the web service. Whether it was.
    bool answeredFromWhatIsOpen(const std::shared_ptr<Run>& run);
    std::shared_ptr<TSScreenSharingRequest> screenSharingRequestWithOriginalPayload(const QVariantMap& request,
                                                                                    const QVariantMap& reply);
};

} // namespace tessera
