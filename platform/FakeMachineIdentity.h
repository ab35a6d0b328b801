#pragma once

// A machine identity for tests: answers what the test set.

#include "platform/MachineIdentity.h"

#include <mutex>

namespace platform {

class FakeMachineIdentity : public MachineIdentity {
public:
    void setSerialNumber(std::optional<QString> value) {
        std::lock_guard lock(mutex_);
        serialNumber_ = std::move(value);
    }
    void setHardwareModel(std::optional<QString> value) {
        std::lock_guard lock(mutex_);
        hardwareModel_ = std::move(value);
    }
    void setHardwareUUID(std::optional<QString> value) {
        std::lock_guard lock(mutex_);
        hardwareUUID_ = std::move(value);
    }

    std::optional<QString> serialNumber() const override {
        std::lock_guard lock(mutex_);
        return serialNumber_;
    }
    std::optional<QString> hardwareModel() const override {
        std::lock_guard lock(mutex_);
        return hardwareModel_;
    }
    std::optional<QString> hardwareUUID() const override {
        std::lock_guard lock(mutex_);
        return hardwareUUID_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<QString> serialNumber_;
    std::optional<QString> hardwareModel_;
    std::optional<QString> hardwareUUID_;
};

} // namespace platform
