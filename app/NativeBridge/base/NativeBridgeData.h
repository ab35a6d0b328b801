#pragma once

// The bridge's values that several parts of the application share: whether the
// signed-in advisor may run remote diagnostics (written at sign-in), the
// configuration last received from the diagnostics back end and the advisor's
// product id used towards it. Each value is read and written whole, under a
// lock, from any thread; nothing clears them.

#include "app/NativeBridge/base/Models.h"

#include <QString>

#include <memory>
#include <optional>

namespace tessera {

class NativeBridgeData {
public:
    static std::shared_ptr<NativeBridgeData> shared();
    // Installs another instance (tests; ScopedOverride), returning the one replaced.
    static std::shared_ptr<NativeBridgeData> setShared(std::shared_ptr<NativeBridgeData> data);

    NativeBridgeData();
    ~NativeBridgeData();
    NativeBridgeData(const NativeBridgeData&) = delete;
    NativeBridgeData& operator=(const NativeBridgeData&) = delete;

    bool diagnosticsAccess() const;
    void setDiagnosticsAccess(bool access);
    bool diagnosticsStandalone() const;
    void setDiagnosticsStandalone(bool standalone);
    std::optional<NBConfigurations> nativeBridgeConfigurations() const;
    void setNativeBridgeConfigurations(std::optional<NBConfigurations> configurations);
    std::optional<QString> tesseraId() const;
    void setTesseraId(std::optional<QString> id);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
