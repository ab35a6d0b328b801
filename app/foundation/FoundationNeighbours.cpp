#include "app/foundation/FoundationNeighbours.h"

#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/SignedInAdvisor.h"
#include "platform/Mutex.h"

#include <QtGlobal>

namespace tessera {

namespace {

platform::Mutex compositionMutex;
std::optional<FoundationNeighbours> composition TESSERA_GUARDED_BY(compositionMutex);

} // namespace

FoundationNeighbours::FoundationNeighbours(std::shared_ptr<ApplicationEnvironment> environment,
                                           std::shared_ptr<SignedInAdvisor> advisor,
                                           std::shared_ptr<ActiveWindowCustomers> customers)
    : environment(std::move(environment)), advisor(std::move(advisor)), customers(std::move(customers)) {
    if (!this->environment || !this->advisor || !this->customers)
        qFatal("The foundation was composed without one of its neighbours");
}

std::optional<FoundationNeighbours> FoundationNeighbours::composeWith(std::optional<FoundationNeighbours> neighbours) {
    platform::MutexLock lock(compositionMutex);
    return std::exchange(composition, std::move(neighbours));
}

FoundationNeighbours FoundationNeighbours::current() {
    {
        platform::MutexLock lock(compositionMutex);
        if (composition)
            return *composition;
    }
    return FoundationNeighbours(ApplicationEnvironment::shared(), SignedInAdvisor::shared(),
                                std::make_shared<ActiveWindowCustomers>());
}

} // namespace tessera
