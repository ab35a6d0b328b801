#pragma once

// The two release numbers of this desktop. Feature checks compare with the
// platform release: this desktop provides every platform feature that a check
// asks a release for, so it counts as 12.0.0 whatever its distribution is
// numbered ("3.19" must not turn masking off, "24.04" must not turn on what a
// later release would). The distribution's own release ("12", "24.04") is only
// reported: sent to a service, written to a log, shown to the advisor.

#include <QString>

#include <optional>

namespace platform {

// "12.0.0", or the release a test set.
QString platformRelease();
// The distribution's release as the system names it, or the one a test set.
QString distributionRelease();

// Tests: the release that the feature checks compare with; none restores 12.0.0.
void setPlatformReleaseForTesting(std::optional<QString> release);
// Tests: the distribution's release in place of the system's.
void setDistributionReleaseForTesting(std::optional<QString> release);

} // namespace platform
