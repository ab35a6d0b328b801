#include "app/foundation/TSSGlobalData.h"

#include <mutex>

namespace tessera {

struct TSSGlobalData::Impl {
    mutable std::mutex mutex;
    std::shared_ptr<TSSAppDelegate> appDelegate;
};

TSSGlobalData& TSSGlobalData::sharedInstance() {
    // Never destroyed: code on other threads may still ask while the process ends.
    static TSSGlobalData* instance = new TSSGlobalData;
    return *instance;
}

TSSGlobalData::TSSGlobalData() : d_(std::make_unique<Impl>()) {}

TSSGlobalData::~TSSGlobalData() = default;

std::shared_ptr<TSSAppDelegate> TSSGlobalData::appDelegate() const {
    std::lock_guard lock(d_->mutex);
    return d_->appDelegate;
}

void TSSGlobalData::setAppDelegate(std::shared_ptr<TSSAppDelegate> appDelegate) {
    std::lock_guard lock(d_->mutex);
    d_->appDelegate = std::move(appDelegate);
}

} // namespace tessera
