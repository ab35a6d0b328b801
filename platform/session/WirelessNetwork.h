#pragma once

// The name (SSID) of the network that the machine's wireless interface is
// associated with, in place of the platform's wireless client and its default
// interface.
//
// NetworkManager is asked over the system bus when it is there: its first
// wireless device, the access point it is associated with and that point's
// SSID. Where nobody serves NetworkManager, the kernel is asked instead: the
// ESSID of the first interface of its wireless list (/proc/net/wireless).
//
// name() gives none when no name is available (no wireless interface, one
// associated with nothing, nobody to ask), and the SSID otherwise, which may
// be empty. Each bus call waits at most CallTimeout.

#include <QString>

#include <chrono>
#include <optional>

namespace platform {

class WirelessNetwork {
public:
    static inline const QString NetworkManagerService = QStringLiteral("org.freedesktop.NetworkManager");
    static constexpr std::chrono::milliseconds CallTimeout{1000};

    struct Sources {
        QString busAddress;  // empty: the system bus
        QString wirelessList = QStringLiteral("/proc/net/wireless");
    };

    WirelessNetwork() = default;
    explicit WirelessNetwork(Sources sources) : sources_(std::move(sources)) {}

    std::optional<QString> name() const;

private:
    Sources sources_;
};

} // namespace platform
