/*
 * Keeps the bridge's shared values behind one lock and provides the instance through which the
 * application reaches them. Getters copy a value out and setters replace it whole, so callers
 * never hold a reference into the guarded state. Two calls in a row are not one step: another
 * thread may write between them.
 */
#include "app/NativeBridge/base/NativeBridgeData.h"

#include "platform/Mutex.h"
#include "platform/SharedInstance.h"

#include <mutex>

namespace tessera {

namespace {

// A function-local static, built on first use; the language makes that initialisation thread-safe.
// The lambda tells it how to make the default instance.
platform::SharedInstance<NativeBridgeData>& sharedData() {
    static platform::SharedInstance<NativeBridgeData> instance([] { return std::make_shared<NativeBridgeData>(); });
    return instance;
}

} // namespace

// One mutex guards all four values. The optionals start empty, which tells "not yet received"
// apart from a value that was set.
struct NativeBridgeData::Impl {
    mutable platform::Mutex mutex;
    bool diagnosticsAccess TESSERA_GUARDED_BY(mutex) = false;
    bool diagnosticsStandalone TESSERA_GUARDED_BY(mutex) = false;
    std::optional<NBConfigurations> configurations TESSERA_GUARDED_BY(mutex);
    std::optional<QString> tesseraId TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<NativeBridgeData> NativeBridgeData::shared() {
    return sharedData().get();
}

std::shared_ptr<NativeBridgeData> NativeBridgeData::setShared(std::shared_ptr<NativeBridgeData> data) {
    return sharedData().set(std::move(data));
}

NativeBridgeData::NativeBridgeData() : d_(std::make_unique<Impl>()) {}
// Defined here, where `Impl` is complete, because `unique_ptr` needs the full type to delete it.
NativeBridgeData::~NativeBridgeData() = default;

bool NativeBridgeData::diagnosticsAccess() const {
    platform::MutexLock lock(d_->mutex);
    return d_->diagnosticsAccess;
}

void NativeBridgeData::setDiagnosticsAccess(bool access) {
    platform::MutexLock lock(d_->mutex);
    d_->diagnosticsAccess = access;
}

bool NativeBridgeData::diagnosticsStandalone() const {
    platform::MutexLock lock(d_->mutex);
    return d_->diagnosticsStandalone;
}

void NativeBridgeData::setDiagnosticsStandalone(bool standalone) {
    platform::MutexLock lock(d_->mutex);
    d_->diagnosticsStandalone = standalone;
}

std::optional<NBConfigurations> NativeBridgeData::nativeBridgeConfigurations() const {
    platform::MutexLock lock(d_->mutex);
    // The copy is finished before `lock` is released at the end of the scope, so the lists inside
    // cannot be replaced halfway through.
    return d_->configurations;
}

void NativeBridgeData::setNativeBridgeConfigurations(std::optional<NBConfigurations> configurations) {
    platform::MutexLock lock(d_->mutex);
    d_->configurations = std::move(configurations);
}

std::optional<QString> NativeBridgeData::tesseraId() const {
    platform::MutexLock lock(d_->mutex);
    return d_->tesseraId;
}

void NativeBridgeData::setTesseraId(std::optional<QString> id) {
    platform::MutexLock lock(d_->mutex);
    d_->tesseraId = std::move(id);
}

} // namespace tessera
