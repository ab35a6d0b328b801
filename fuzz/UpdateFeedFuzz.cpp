// The update feed from the network: nothing crashes, what is accepted keeps
// the limits, every item has a version, and versions compare consistently.
#include "platform/http/Updater.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto items = platform::parseUpdateFeed(input);
    if (!items)
        return 0;
    if (input.size() > platform::MaximumUpdateFeedSize || items->size() > platform::MaximumUpdateFeedItems)
        std::abort();
    for (const platform::UpdateItem& item : *items) {
        if (item.versionString.isEmpty())
            std::abort();
        if (platform::compareVersions(item.versionString, item.versionString) != platform::VersionOrder::Same)
            std::abort();
        for (const platform::UpdateItem& other : *items) {
            const auto there = platform::compareVersions(item.versionString, other.versionString);
            const auto back = platform::compareVersions(other.versionString, item.versionString);
            if (int(there) != -int(back))
                std::abort();
        }
    }
    return 0;
}
