#pragma once

// The foundation's helpers composed for a test as main composes them, with
// the environment, the advisor and the windows' customers the test hands.
// Each one left out answers as the application does before it has one: an
// environment whose configuration is not loaded, an advisor before sign-in,
// no window listing a customer. A fixture composes in its set-up, and again
// after it replaces what it handed (a new advisor's session, a new
// coordinator's delegate). The composition stays after the test until the
// next one composes, as the application's stays for its life; it holds what
// it was handed by shared ownership, so nothing dangles. Header only.

#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/SignedInAdvisor.h"

#include <memory>
#include <optional>
#include <utility>

namespace testing_support {

inline std::optional<tessera::FoundationNeighbours> composeFoundation(
    std::shared_ptr<tessera::ApplicationEnvironment> environment = nullptr,
    std::shared_ptr<tessera::SignedInAdvisor> advisor = nullptr,
    std::shared_ptr<tessera::ActiveWindowCustomers> customers = nullptr) {
    if (!environment)
        environment = std::make_shared<tessera::ApplicationEnvironment>();
    if (!advisor)
        advisor = std::make_shared<tessera::SignedInAdvisor>();
    if (!customers)
        customers = std::make_shared<tessera::ActiveWindowCustomers>();
    return tessera::FoundationNeighbours::composeWith(
        tessera::FoundationNeighbours(std::move(environment), std::move(advisor), std::move(customers)));
}

} // namespace testing_support
