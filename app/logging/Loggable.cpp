#include "app/logging/Loggable.h"

#include "platform/LogValue.h"

namespace tessera {

QString loggable(const QVariant& message) {
    static const platform::LogRules rules{
        // Secrets: tokens of every service, sign-in tickets, the lookups' session keys.
        {QStringLiteral("SELFSURE_TOKEN"), QStringLiteral("LAUNCH_TOKEN"), QStringLiteral("LaunchToken"), QStringLiteral("launchToken"),
         QStringLiteral("lmToken"), QStringLiteral("kqToken"), QStringLiteral("token"), QStringLiteral("Token"), QStringLiteral("ixsToken"),
         QStringLiteral("ivrToken"), QStringLiteral("lintelDataToken"), QStringLiteral("X-Corvana-MXR-Token"),
         QStringLiteral("service_ticket"), QStringLiteral("service-ticket"), QStringLiteral("sessionId")},
        // Customers.
        {QStringLiteral("customerCorvanaId"), QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("lookupId"),
         QStringLiteral("customerZuid"), QStringLiteral("customerAlternateZuid")},
    };
    return platform::loggable(message, rules);
}

} // namespace tessera
