#include "app/foundation/FoundationNeighbours.h"

#include "app/foundation/Composition.h"

#include <QtGlobal>

namespace tessera {

namespace {

Composition<FoundationNeighbours> composition("The foundation was used before main composed it");

} // namespace

FoundationNeighbours::FoundationNeighbours(std::shared_ptr<ApplicationEnvironment> environment,
                                           std::shared_ptr<SignedInAdvisor> advisor,
                                           std::shared_ptr<ActiveWindowCustomers> customers)
    : environment(std::move(environment)), advisor(std::move(advisor)), customers(std::move(customers)) {
    if (!this->environment || !this->advisor || !this->customers)
        qFatal("The foundation was composed without one of its neighbours");
}

std::optional<FoundationNeighbours> FoundationNeighbours::composeWith(std::optional<FoundationNeighbours> neighbours) {
    return composition.compose(std::move(neighbours));
}

FoundationNeighbours FoundationNeighbours::current() {
    return composition.current();
}

} // namespace tessera
