#pragma once

// The base of the shared-settings launch screen: asks the advisor before the
// window closes, and closes it.

#include <QPointer>
#include <QWidget>

#include <memory>
#include "platform/WeakPtr.h"

namespace tessera {

class TSBaseViewController {
public:
    explicit TSBaseViewController(QWidget* view = nullptr) : view_(view) {}
    virtual ~TSBaseViewController() = default;

    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }

    // A critical sheet with "Close" and "Continue"; Close closes the window.
    // Nothing without a window.
    virtual void showClosingSheet();
    virtual void closeWindow();

private:
    QPointer<QWidget> view_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSBaseViewController> weak_{this};
};

} // namespace tessera
