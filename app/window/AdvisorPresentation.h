#pragma once

// How an advisor window presents itself as a window: whether it is full
// screen, the full-screen menu item's title, and its style (resizable only
// while the selected session is connected; full screen neither). What a turn
// into or out of full screen does, and the style for a state, are decided by
// functions, tested as tables; the window carries them out on its widgets.
//
// Main queue: the part is the window's, and all of it lives there.

#include "platform/WeakPtr.h"

#include <QString>

namespace tessera {

class AdvisorPresentation {
public:
    // --- the decisions ---------------------------------------------------------------------

    // The window's style from the style it was made with: resizable while the
    // session is connected; full screen, neither resizable nor anything else
    // changed but the full-screen bit.
    static int styleMask(int savedMask, bool connected, bool fullScreen);
    // A turn into or out of full screen: whether it closes the products
    // drawer and brings the pointer menu item up to date, and the full-screen
    // menu item's title then (a localisation key).
    struct Turn {
        bool hidesDrawer;
        bool updatesPointerMenuItem;
        QString menuTitleKey;
        friend bool operator==(const Turn&, const Turn&) = default;
    };
    static Turn turn(bool entering, bool drawerVisible);

    // --- the state ---------------------------------------------------------------------------

    bool isFullScreen() const { return fullScreen_; }
    void setFullScreen(bool fullScreen) {
        mainQueue_.check("the advisor window's presentation");
        fullScreen_ = fullScreen;
    }
    const QString& fullScreenMenuTitle() const { return fullScreenMenuTitle_; }
    void setFullScreenMenuTitle(const QString& title) {
        mainQueue_.check("the advisor window's presentation");
        fullScreenMenuTitle_ = title;
    }

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    bool fullScreen_ = false;
    QString fullScreenMenuTitle_;
};

} // namespace tessera
