#pragma once

#include "VQServiceRequest.h"

#include "platform/Error.h"

#include <QString>

#include <functional>

class VQService;

// Supplies the user name and single-sign-on token for the authentication request.
class VQServiceDatasource {
public:
    using TokenHandler = std::function<void(const QString& userName, const VQServiceAuthToken& token,
                                            const platform::OptionalError& error)>;

    virtual ~VQServiceDatasource() = default;

    // Called on a session-creation thread, which waits (with a time-out) until the
    // handler has been called; the handler may be called from any thread.
    virtual void vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(VQService& service,
                                                                                TokenHandler handler) = 0;

    // How log lines name the data source; by default its type and address.
    virtual QString description() const;
};
