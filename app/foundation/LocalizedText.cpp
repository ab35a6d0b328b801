#include "app/foundation/LocalizedText.h"

#include "platform/Bundle.h"

#include <mutex>

namespace tessera {

namespace {

std::mutex lookupMutex;
std::function<QString(const QString&)> testLookup;

} // namespace

QString localizedText(const QString& key) {
    std::function<QString(const QString&)> lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = testLookup;
    }
    if (lookup)
        return lookup(key);
    return platform::Bundle::main().localizedString(key, QString(QLatin1String("")));
}

void setLocalizedTextLookupForTesting(std::function<QString(const QString& key)> lookup) {
    std::lock_guard lock(lookupMutex);
    testLookup = std::move(lookup);
}

} // namespace tessera
