#include "LintelServiceBuild.h"

#include "NSDictionaryExtention.h"

#include "VQServiceBuild.h"

namespace {

// Every header may carry a token or ticket.
QVariantMap redactedHeaders(const QVariantMap& headers) {
    QVariantMap redacted = headers;
    for (const QString& name : headers.keys())
        redacted = NSDictionaryExtention::hideValue(redacted, name);
    return redacted;
}

} // namespace

VQServiceBuild& lintelServiceBuild() {
    static VQServiceBuild build({QStringLiteral("Lintel"), true, redactedHeaders});
    return build;
}
