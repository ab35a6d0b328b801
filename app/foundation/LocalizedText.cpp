#include "app/foundation/LocalizedText.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"

#include <mutex>

namespace tessera {

namespace {

platform::Mutex lookupMutex;
std::function<QString(const QString&)> testLookup TESSERA_GUARDED_BY(lookupMutex);

} // namespace

QString localizedText(const QString& key) {
    std::function<QString(const QString&)> lookup;
    {
        platform::MutexLock lock(lookupMutex);
        lookup = testLookup;
    }
    if (lookup)
        return lookup(key);
    return platform::Bundle::main().localizedString(key, QString(QLatin1String("")));
}

void setLocalizedTextLookupForTesting(std::function<QString(const QString& key)> lookup) {
    platform::MutexLock lock(lookupMutex);
    testLookup = std::move(lookup);
}

} // namespace tessera
