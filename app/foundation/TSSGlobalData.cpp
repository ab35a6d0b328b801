#include "app/foundation/TSSGlobalData.h"
#include "platform/Mutex.h"

#include <mutex>

namespace tessera {

struct TSSGlobalData::Impl {
    mutable platform::Mutex mutex;
    std::shared_ptr<TSSAppDelegate> appDelegate TESSERA_GUARDED_BY(mutex);
};

TSSGlobalData& TSSGlobalData::sharedInstance() {
    // Never destroyed: code on other threads may still ask while the process ends.
    static TSSGlobalData* instance = new TSSGlobalData;
    return *instance;
}

TSSGlobalData::TSSGlobalData() : d_(std::make_unique<Impl>()) {}

TSSGlobalData::~TSSGlobalData() = default;

std::shared_ptr<TSSAppDelegate> TSSGlobalData::appDelegate() const {
    platform::MutexLock lock(d_->mutex);
    return d_->appDelegate;
}

void TSSGlobalData::setAppDelegate(std::shared_ptr<TSSAppDelegate> appDelegate) {
    platform::MutexLock lock(d_->mutex);
    d_->appDelegate = std::move(appDelegate);
}

} // namespace tessera
