#include "app/NativeBridge/http/GantryAuthenticationStrategy.h"

#include "platform/http/AccountAuthentication.h"

namespace tessera {

GantryAuthenticationStrategy::GantryAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                                           QString serviceIdentifier, QString altZUID, platform::UnifiedLog logger,
                                                           std::shared_ptr<platform::http::AccountAuthentication> framework)
    : TokenAuthenticationStrategy(std::move(authenticationPath), std::move(authenticationToken), std::move(userName), std::move(logger)),
      serviceIdentifier_(std::move(serviceIdentifier)),
      altZUID_(std::move(altZUID)),
      framework_(std::move(framework)) {}

HTTPHeaders GantryAuthenticationStrategy::authenticationHeaders() const {
    HTTPHeaders headers{{AuthConstants::Headers::userName, userName()},
                        {AuthConstants::Headers::hvToken, authenticationToken()},
                        {AuthConstants::Headers::appInfo, serviceIdentifier_},
                        {AuthConstants::Headers::identityId, altZUID_}};
    const auto framework = framework_ ? framework_ : platform::http::AccountAuthentication::shared();
    platform::http::Request throwaway;
    framework->addDeviceUDIDHeader(throwaway);
    framework->addClientInfoHeader(throwaway);
    framework->addMarjoramHeaders(throwaway);
    for (const auto& field : throwaway.allHTTPHeaderFields().fields())
        headers.insert(field.first, field.second);
    headers.insert(AuthConstants::Headers::clientType, AuthConstants::OperatingSystem::macOS);
    return headers;
}

std::shared_ptr<AuthenticationStrategy> GantryAuthenticationStrategy::clone() const {
    return std::make_shared<GantryAuthenticationStrategy>(*this);
}

} // namespace tessera
