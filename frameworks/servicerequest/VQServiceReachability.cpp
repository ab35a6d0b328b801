// Host reachability checks of the engine.

#include "VQService.h"

#include "VQServiceError.h"
#include "VQServicePrivate.h"

#include "platform/Mutex.h"
#include "platform/Reachability.h"

#include <QUrl>

using platform::Reachability;

namespace {

QString hostOf(const VQServiceConfig& config) {
    return QUrl(config.baseURL).host();
}

} // namespace

QString VQService::_reachabilityFlagsAsString(quint32 flags) {
    const auto flag = [flags](quint32 bit, char set) { return (flags & bit) ? set : '-'; };
    return platform::format("%c%c %c%c%c%c%c%c%c", '-', flag(Reachability::Reachable, 'R'),
                            flag(Reachability::TransientConnection, 't'), flag(Reachability::ConnectionRequired, 'c'),
                            flag(Reachability::ConnectionOnTraffic, 'C'), flag(Reachability::InterventionRequired, 'i'),
                            flag(Reachability::ConnectionOnDemand, 'D'), flag(Reachability::IsLocalAddress, 'l'),
                            flag(Reachability::IsDirect, 'd'));
}

void VQService::setReachabilitySemaphore(std::shared_ptr<ReachabilitySemaphore> semaphore) {
    platform::MutexLock lock(impl_->reachabilityLock);
    impl_->reachabilitySemaphore = std::move(semaphore);
}

std::shared_ptr<VQService::ReachabilitySemaphore> VQService::reachabilitySemaphore() const {
    platform::MutexLock lock(impl_->reachabilityLock);
    return impl_->reachabilitySemaphore;
}

const std::shared_ptr<platform::Queue>& VQService::reachabilityCheckerQ() const {
    return impl_->reachabilityCheckerQ;
}

void VQService::startReachabilityMonitoring() {
    impl_->reachabilityCheckerQ->async([weak = impl_->self] {
        const auto service = weak.lock();
        if (!service)
            return;
        Impl& impl = *service->impl_;
        platform::MutexUniqueLock lock(impl.reachabilityLock);
        if (impl.reachability)
            return;
        const auto target = Reachability::withName(hostOf(*impl.config));
        if (!target) {
            lock.unlock();
            impl.log(VQServiceLogTypeError, "Not able to create reachability instance.");
            return;
        }
        impl.reachability = target;
        const bool registered = target->setCallback([weak](Reachability::Flags flags) {
            if (const auto service = weak.lock())
                service->impl_->reachabilityChanged(flags);
        });
        if (registered)
            target->scheduleOnQueue(impl.environment.mainQueue);
        lock.unlock();
        impl.log(VQServiceLogTypeFlow, "Reachability monitoring started...");
    });
}

void VQService::disableReachabilityChecks() {
    // On the checker queue, so that a start still waiting there is not undone by
    // this call running first.
    impl_->reachabilityCheckerQ->sync([this] {
        {
            platform::MutexLock lock(impl_->reachabilityLock);
            if (!impl_->reachability)
                return;
        }
        impl_->stopReachabilityMonitoring();
        impl_->log(VQServiceLogTypeFlow, "Reachability monitoring disabled.");
    });
}

void VQService::Impl::stopReachabilityMonitoring() {
    std::shared_ptr<Reachability> target;
    {
        platform::MutexLock lock(reachabilityLock);
        target = std::move(reachability);
    }
    if (!target)
        return;
    target->unschedule();
    target->setCallback(nullptr);
}

platform::OptionalError VQService::Impl::reachabilityError() {
    std::shared_ptr<Reachability> target;
    {
        platform::MutexLock lock(reachabilityLock);
        target = reachability;
    }
    if (!target)
        return std::nullopt;
    const auto flags = target->flags();
    if (!flags || flagsAreReachable(*flags, target->hostName()))
        return std::nullopt;
    return platform::Error(VQServiceErrorDomain, VQServiceErrorHostNotReachable,
                           QStringLiteral("Service host is not reachable. Please check your internet connection."));
}

bool VQService::Impl::flagsAreReachable(quint32 flags, const QString& host) {
    // Of the bits from reachable to connection-on-demand, only reachable may be set.
    if ((flags & 0x3E) == Reachability::Reachable)
        return true;
    log(VQServiceLogTypeError, "Host %@ is not reachable. Rechability Flags: %@", host,
        _reachabilityFlagsAsString(flags));
    return false;
}

void VQService::Impl::reachabilityChanged(quint32 flags) {
    const QString host = hostOf(*config);
    log(VQServiceLogTypeFlow, "Reachability changed to: %@", _reachabilityFlagsAsString(flags));
    const bool reachable = flagsAreReachable(flags, host);
    if (delegateImplementing(Method::HostBecameReachable)) {
        onDelegateQ([host, reachable](VQService& service) {
            if (const auto current = service.delegate())
                current->vqServiceHostBecameReachable(service, host, reachable);
        });
    } else {
        log(VQServiceLogTypeFlow, reachable ? "%@ reachable." : "%@ not reachable.", host);
    }
    std::shared_ptr<ReachabilitySemaphore> semaphore;
    {
        platform::MutexLock lock(reachabilityLock);
        semaphore = reachabilitySemaphore;
    }
    if (semaphore)
        semaphore->release();
}
