// The operation classes of this library, by the names the bundle tables
// "OperationMapping" and "EventMapping" use.
#include "app/channels/operations/PGScreenSharingInteractionNotifyEvent.h"
#include "app/channels/operations/PGStartOpeartion.h"
#include "app/channels/operations/TSHostRequests.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingCaseIdUpdateEvent.h"
#include "app/channels/operations/TSScreenSharingConsultTransferEvent.h"
#include "app/channels/operations/TSScreenSharingEvents.h"
#include "app/channels/operations/TSStartOperation.h"
#include "app/channels/operations/TSStopOperation.h"

#include <type_traits>

namespace tessera {

namespace {

template <typename T>
void registerBuiltInClass(const char* name) {
    if constexpr (std::is_constructible_v<T, const OperationNeighbours&>)
        TSOperation::registerOperationClass(QLatin1String(name), TSOperation::NeighbourFactory(
            [](const OperationNeighbours& neighbours) { return std::make_shared<T>(neighbours); }));
    else
        TSOperation::registerOperationClass(QLatin1String(name), TSOperation::Factory([] { return std::make_shared<T>(); }));
}

} // namespace

void registerBuiltInOperationClasses() {
    registerBuiltInClass<TSOperation>("TSOperation");
    registerBuiltInClass<TSStartOperation>("TSStartOperation");
    registerBuiltInClass<PGStartOpeartion>("PGStartOpeartion");
    registerBuiltInClass<TSStopOperation>("TSStopOperation");
    registerBuiltInClass<TSTerminateOperation>("TSTerminateOperation");
    registerBuiltInClass<TSScreenSharingEvents>("TSScreenSharingEvents");
    registerBuiltInClass<HYStopPrimaryInteractionOperation>("HYStopPrimaryInteractionOperation");
    registerBuiltInClass<TSScreenSharingActiveSessionsIdEvent>("TSScreenSharingActiveSessionsIdEvent");
    registerBuiltInClass<TSScreenSharingEndedEvent>("TSScreenSharingEndedEvent");
    registerBuiltInClass<TSScreenSharingCaseIdUpdateEvent>("TSScreenSharingCaseIdUpdateEvent");
    registerBuiltInClass<TSScreenSharingConsultTransferEvent>("TSScreenSharingConsultTransferEvent");
    registerBuiltInClass<PGScreenSharingInteractionNotifyEvent>("PGScreenSharingInteractionNotifyEvent");
    registerBuiltInClass<PGScreenSharingShareSessionKeyEvent>("PGScreenSharingShareSessionKeyEvent");
    registerBuiltInClass<PGScreenSharingSessionStatusEvent>("PGScreenSharingSessionStatusEvent");
    registerBuiltInClass<TSScreenSharingCustomerMachineDetailsEvent>("TSScreenSharingCustomerMachineDetailsEvent");
    registerBuiltInClass<TSScreenSharingUpdateSessionSuccess>("TSScreenSharingUpdateSessionSuccess");
}

} // namespace tessera
