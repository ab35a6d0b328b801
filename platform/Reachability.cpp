#include "platform/Reachability.h"

#include "platform/Timer.h"
#include "platform/Mutex.h"

#include <QHash>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Injected flags and the live targets, so that an injection reaches every target.
struct Registry {
    platform::Mutex mutex;
    QHash<QString, Reachability::Flags> injected TESSERA_GUARDED_BY(mutex);
    std::vector<std::weak_ptr<Reachability>> targets TESSERA_GUARDED_BY(mutex);

    static Registry& instance() {
        static Registry* registry = new Registry();  // outlives every target
        return *registry;
    }

    std::optional<Reachability::Flags> injectedFor(const QString& host) {
        platform::MutexLock lock(mutex);
        const auto it = injected.constFind(host);
        return it == injected.cend() ? std::nullopt : std::optional(*it);
    }

    std::vector<std::shared_ptr<Reachability>> liveTargets() {
        platform::MutexLock lock(mutex);
        std::erase_if(targets, [](const auto& weak) { return weak.expired(); });
        std::vector<std::shared_ptr<Reachability>> live;
        for (const auto& weak : targets)
            if (auto target = weak.lock())
                live.push_back(std::move(target));
        return live;
    }
};

// Checks resolve names and may block: they share one thread of their own, which
// is left running at exit rather than joined in the middle of a lookup.
const QueuePtr& checkQueue() {
    static auto* queue = new QueuePtr(SerialQueue::create(QStringLiteral("platform.reachability")));
    return *queue;
}

bool sameAddress(const sockaddr* a, const sockaddr* b) {
    if (a->sa_family != b->sa_family)
        return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

bool isAddressOfThisMachine(const sockaddr* address) {
    if (address->sa_family == AF_INET &&
        (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == IN_LOOPBACKNET)
        return true;
    if (address->sa_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr))
        return true;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next)
        found = entry->ifa_addr && sameAddress(entry->ifa_addr, address);
    freeifaddrs(interfaces);
    return found;
}

// Whether the system has a route to the address: connecting a UDP socket sends
// nothing but fails without one.
bool hasRouteTo(const addrinfo& address) {
    const int fd = socket(address.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    close(fd);
    return connected;
}

} // namespace

struct Reachability::Impl {
    explicit Impl(QString hostName) : hostName(std::move(hostName)) {}

    const QString hostName;
    mutable platform::Mutex mutex;
    std::optional<Flags> flags TESSERA_GUARDED_BY(mutex);
    Callback callback TESSERA_GUARDED_BY(mutex);
    QueuePtr queue TESSERA_GUARDED_BY(mutex);
    TimerPtr timer TESSERA_GUARDED_BY(mutex);
    quint64 schedule TESSERA_GUARDED_BY(mutex) = 0;  // counts schedulings, so that reports of an earlier one are dropped
    bool scheduled TESSERA_GUARDED_BY(mutex) = false;
};

Reachability::Reachability(QString hostName) : impl_(std::make_unique<Impl>(std::move(hostName))) {}

Reachability::~Reachability() {
    if (impl_->timer)
        impl_->timer->invalidate();
}

std::shared_ptr<Reachability> Reachability::withName(const QString& hostName) {
    if (hostName.isEmpty())
        return nullptr;
    std::shared_ptr<Reachability> target(new Reachability(hostName));
    auto& registry = Registry::instance();
    platform::MutexLock lock(registry.mutex);
    std::erase_if(registry.targets, [](const auto& weak) { return weak.expired(); });
    registry.targets.push_back(target);
    return target;
}

const QString& Reachability::hostName() const {
    return impl_->hostName;
}

std::optional<Reachability::Flags> Reachability::flags() const {
    if (const auto injected = Registry::instance().injectedFor(impl_->hostName))
        return injected;
    platform::MutexLock lock(impl_->mutex);
    return impl_->flags;
}

bool Reachability::setCallback(Callback callback) {
    platform::MutexLock lock(impl_->mutex);
    impl_->callback = std::move(callback);
    return bool(impl_->callback);
}

bool Reachability::scheduleOnQueue(QueuePtr queue) {
    std::weak_ptr<Reachability> weak = weak_from_this();
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->scheduled || !queue)
            return false;
        impl_->scheduled = true;
        ++impl_->schedule;
        impl_->queue = std::move(queue);
        impl_->flags.reset();  // the first result of this scheduling is reported
        impl_->timer = Timer::repeating(checkQueue(), CheckInterval, [weak] {
            if (auto self = weak.lock())
                self->checkNow();
        });
    }
    checkQueue()->async([weak] {
        if (auto self = weak.lock())
            self->checkNow();
    });
    return true;
}

void Reachability::unschedule() {
    TimerPtr timer;
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->scheduled = false;
        impl_->queue.reset();
        timer = std::move(impl_->timer);
    }
    if (timer)
        timer->invalidate();
}

void Reachability::checkNow() {
    const auto injected = Registry::instance().injectedFor(impl_->hostName);
    update(injected ? *injected : check(impl_->hostName));
}

void Reachability::update(Flags flags) {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->flags == flags)
        return;
    impl_->flags = flags;
    if (!impl_->scheduled || !impl_->callback)
        return;
    std::weak_ptr<Reachability> weak = weak_from_this();
    impl_->queue->async([weak, flags, schedule = impl_->schedule] {
        auto self = weak.lock();
        if (!self)
            return;
        Callback callback;
        {
            platform::MutexLock lock(self->impl_->mutex);
            if (!self->impl_->scheduled || self->impl_->schedule != schedule)
                return;
            callback = self->impl_->callback;
        }
        if (callback)
            callback(flags);
    });
}

Reachability::Flags Reachability::check(const QString& hostName) {
    if (hostName.isEmpty())
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    // The port only completes the socket address that the route check connects to.
    if (getaddrinfo(hostName.toUtf8().constData(), "80", &hints, &addresses) != 0 || !addresses)
        return 0;
    Flags flags = 0;
    if (hasRouteTo(*addresses)) {
        flags = Reachable;
        if (isAddressOfThisMachine(addresses->ai_addr))
            flags |= IsLocalAddress | IsDirect;
    }
    freeaddrinfo(addresses);
    return flags;
}

void Reachability::setInjectedFlags(const QString& hostName, Flags flags) {
    {
        auto& registry = Registry::instance();
        platform::MutexLock lock(registry.mutex);
        registry.injected.insert(hostName, flags);
    }
    for (const auto& target : Registry::instance().liveTargets())
        if (target->hostName() == hostName)
            target->update(flags);
}

void Reachability::clearInjectedFlags() {
    {
        auto& registry = Registry::instance();
        platform::MutexLock lock(registry.mutex);
        registry.injected.clear();
    }
    // Scheduled targets go back to the network at once.
    for (const auto& target : Registry::instance().liveTargets()) {
        std::weak_ptr<Reachability> weak = target;
        checkQueue()->async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            {
                platform::MutexLock lock(self->impl_->mutex);
                if (!self->impl_->scheduled)
                    return;
            }
            self->checkNow();
        });
    }
}

} // namespace platform
