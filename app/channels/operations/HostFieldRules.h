#pragma once

// The rules of a host's identifiers, the same for every operation. Each is
// YES when they pass; otherwise NO and, when asked for, an error whose domain
// is the failing rule's localized text (code 0).

#include "platform/Error.h"

#include <QVariantMap>

namespace tessera {

struct HostFieldRules {
    // "CASEID" (at most 20 digits, may be empty) and "INTERACTION_ID" (not
    // empty, at most 100 letters, digits, blanks, "_" and "-").
    static bool validateForQuilletMandatoryFields(const QVariantMap& message, platform::OptionalError* error);
    // The older field names: "interactionId" (not empty, at most 100),
    // "StationId" (not empty, at most 50), "CaseId" (at most 20); a missing
    // field passes.
    static bool validateForMandatoryFields(const QVariantMap& message, platform::OptionalError* error);
};

} // namespace tessera
