#pragma once

// The checks the application runs before it may work: at launch, that the
// machine's serial number can be read and that Lockdown Mode is off; after
// sign-in, that the application and the installed agent carry the same bundle
// version. Each check calls its handler once, on the caller's thread, before
// returning, with an error of "com.corvana.Halyard" or none.

#include "platform/Error.h"

#include <QString>

#include <functional>

namespace tessera {

class TSValidation {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Halyard");
    enum ErrorCode : int {
        SerialNumberMissing = 1,
        BundleVersionMismatch = 2,
        LockdownModeEnabled = 3,
    };
    // The global default that tells that Lockdown Mode is on.
    static inline const QString LockdownModeDefaultKey = QStringLiteral("LDMGlobalEnabled");

    using Handler = std::function<void(const platform::OptionalError& error)>;

    static void validateTesseraMandatoryRequirementsWithHandler(const Handler& handler);
    static void validateTesseraMandatoryRequirementsAfterUserSessionCreationWithHandler(const Handler& handler);

    // Where the agent is installed: "TesseraAgent/TesseraAgent.app" in the
    // machine's Application Support folder.
    static QString agentBundlePath();

private:
    TSValidation() = delete;
};

} // namespace tessera
