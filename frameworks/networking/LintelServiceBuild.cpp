#include "LintelServiceBuild.h"

#include "VQServiceBuild.h"

VQServiceBuild& lintelServiceBuild() {
    // Header values are redacted whole in log lines (the build's default): every
    // header may carry a token or ticket.
    static VQServiceBuild build({QStringLiteral("Lintel"), true});
    return build;
}
