#pragma once

// Host reachability in place of the platform's network-reachability targets.
//
// A target watches one host name. Its flags come from a check of the network:
// the name must resolve and the system must have a route to the first address
// (a UDP socket can be connected to it; nothing is sent). Such a host is
// Reachable; an address of this machine is also IsLocalAddress and IsDirect.
// Anything else gives no flags at all.
//
// A scheduled target checks at once and then every CheckInterval on a shared
// background thread (name resolution may block), and calls its callback on the
// queue it was scheduled on whenever the flags change (the first result
// included). flags() never blocks: it gives the last result, or nullopt while no
// check has ended.
//
// Tests replace the network with injected flags per host name: they are the
// flags of every target of that host at once, and scheduled targets report the
// change as they would a change of the network.

#include "platform/Queue.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    using Flags = quint32;
    // The platform's flag values.
    enum Flag : Flags {
        TransientConnection = 0x1,
        Reachable = 0x2,
        ConnectionRequired = 0x4,
        ConnectionOnTraffic = 0x8,
        InterventionRequired = 0x10,
        ConnectionOnDemand = 0x20,
        IsLocalAddress = 0x10000,
        IsDirect = 0x20000,
    };
    using Callback = std::function<void(Flags flags)>;

    static constexpr std::chrono::seconds CheckInterval{10};

    // A target for the host name; nullptr for an empty name.
    static std::shared_ptr<Reachability> withName(const QString& hostName);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    const QString& hostName() const;
    std::optional<Flags> flags() const;

    // Replaces the change callback (an empty one removes it); true when set.
    bool setCallback(Callback callback);
    // Starts watching; changes are reported on `queue`. False when already
    // scheduled or without a queue.
    bool scheduleOnQueue(QueuePtr queue);
    // Stops watching; no callback starts after it returned.
    void unschedule();

    // Checks the host now, on the calling thread (name resolution may block).
    static Flags check(const QString& hostName);

    // For tests: the flags of every target of the host, until cleared.
    static void setInjectedFlags(const QString& hostName, Flags flags);
    static void clearInjectedFlags();

private:
    explicit Reachability(QString hostName);
    void checkNow();
    void update(Flags flags);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
