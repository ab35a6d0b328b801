#pragma once

// The authentication strategy for back ends that expect, besides an account
// name and a token, the header fields of the platform's account-authentication
// framework (device identifier, client information, machine provisioning).
// They are taken from platform::http::AccountAuthentication on a throwaway
// request; without an account there are none, and the strategy's own five
// fields go alone.
// Like every strategy it is a plain value: each copy belongs to the thread
// that holds it.

#include "app/NativeBridge/http/AuthenticationStrategy.h"

#include <memory>

namespace platform::http {
class AccountAuthentication;
}

namespace tessera {

class GantryAuthenticationStrategy : public TokenAuthenticationStrategy {
public:
    // A null framework is the process's shared one, looked up at each use.
    GantryAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                 QString serviceIdentifier, QString altZUID, platform::UnifiedLog logger = {},
                                 std::shared_ptr<platform::http::AccountAuthentication> framework = nullptr);

    const QString& serviceIdentifier() const { return serviceIdentifier_; }
    void setServiceIdentifier(QString identifier) { serviceIdentifier_ = std::move(identifier); }
    const QString& altZUID() const { return altZUID_; }
    void setAltZUID(QString id) { altZUID_ = std::move(id); }

    // "X-Corvana-ZU-Username", "X-Corvana-HV-Token", "X-Corvana-App-Info" and
    // "X-Corvana-I-Identity-Id", replaced by the framework's fields of the same
    // name, and "X-Corvana-Client-Type" "MACOS" whatever the framework says.
    HTTPHeaders authenticationHeaders() const override;
    std::shared_ptr<AuthenticationStrategy> clone() const override;

private:
    QString serviceIdentifier_;
    QString altZUID_;
    std::shared_ptr<platform::http::AccountAuthentication> framework_;
};

} // namespace tessera
