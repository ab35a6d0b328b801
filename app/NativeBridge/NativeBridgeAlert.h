#pragma once

// The bridge's modal alerts, one at a time, on the main queue whatever thread
// asks. An alert asked for while another is shown or waiting to be shown is
// dropped: its completion is answered at once with NotShown.

#include "app/NativeBridge/base/NativeBridgeConstants.h"

#include "platform/AlertPresenter.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tessera {

class NativeBridgeAlert {
public:
    // The answer of an alert that was dropped (no button was pressed).
    static constexpr int NotShown = 0;

    static NativeBridgeAlert& shared();

    NativeBridgeAlert();
    ~NativeBridgeAlert();
    NativeBridgeAlert(const NativeBridgeAlert&) = delete;
    NativeBridgeAlert& operator=(const NativeBridgeAlert&) = delete;

    bool isAlertPresented() const { return isAlertPresented_.load(); }

    // Returns at once; any thread. The alert runs through the process's alert
    // presenter, and `completion` gets the pressed button's return code.
    void show(platform::AlertStyle alertStyle, const QString& messageText, const QString& informativeText, const QStringList& buttonTitles,
              std::function<void(int response)> completion = nullptr);

    void showNetworkUnavailableAlert();
    void showNetworkDisconnectedAlert();
    void showCorvanaNetworkUnavailableAlert();
    // Shows the service's failure and answers `completion` with false at once.
    void showServiceErrorAlert(ServiceError service, const platform::Error& error,
                               const std::function<void(bool)>& completion);

private:
    std::atomic<bool> isAlertPresented_{false};
};

} // namespace tessera
