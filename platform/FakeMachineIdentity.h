#pragma once

// A machine identity for tests: answers what the test set.

#include "platform/MachineIdentity.h"
#include "platform/Mutex.h"

#include <mutex>

namespace platform {

class FakeMachineIdentity : public MachineIdentity {
public:
    void setSerialNumber(std::optional<QString> value) {
        platform::MutexLock lock(mutex_);
        serialNumber_ = std::move(value);
    }
    void setHardwareModel(std::optional<QString> value) {
        platform::MutexLock lock(mutex_);
        hardwareModel_ = std::move(value);
    }
    void setHardwareUUID(std::optional<QString> value) {
        platform::MutexLock lock(mutex_);
        hardwareUUID_ = std::move(value);
    }

    std::optional<QString> serialNumber() const override {
        platform::MutexLock lock(mutex_);
        return serialNumber_;
    }
    std::optional<QString> hardwareModel() const override {
        platform::MutexLock lock(mutex_);
        return hardwareModel_;
    }
    std::optional<QString> hardwareUUID() const override {
        platform::MutexLock lock(mutex_);
        return hardwareUUID_;
    }

private:
    mutable platform::Mutex mutex_;
    std::optional<QString> serialNumber_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> hardwareModel_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> hardwareUUID_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
