#include "app/logging/Loggable.h"

#include "platform/LogRedaction.h"

namespace tessera {

QString loggable(const QVariant& message) {
    // Besides what names itself a secret (every token): sign-in tickets and
    // the lookups' session keys; and the customers.
    static const platform::LogRules rules{
        {QStringLiteral("service_ticket"), QStringLiteral("service-ticket"), QStringLiteral("sessionId")},
        {QStringLiteral("customerCorvanaId"), QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("lookupId"),
         QStringLiteral("customerZuid"), QStringLiteral("customerAlternateZuid")},
    };
    return platform::loggable(message, rules);
}

} // namespace tessera
