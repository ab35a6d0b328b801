#pragma once

// The diagnostics companion's launch link for the signed-in advisor: the
// environment table's link template with the application's version in its
// first "%@" and the advisor's role ("advisorRoleDesc", percent-encoded) in
// the others. The help entries, the error alerts and the request screens
// offer it.

#include <QString>

namespace tessera {

QString companionLaunchLink();

} // namespace tessera
