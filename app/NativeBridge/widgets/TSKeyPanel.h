#pragma once

// A panel that can always become the key window. Its style mask chooses the
// window's kind: the utility-window bit (16) makes a tool window; other masks
// an ordinary one.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QRect>
#include <QWidget>

namespace tessera {

class TSKeyPanel : public QWidget {
public:
    static constexpr int UtilityWindowMask = 16;

    explicit TSKeyPanel(QWidget* parent = nullptr);
    TSKeyPanel(const QRect& contentRect, int styleMask, QWidget* parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    int styleMask() const { return styleMask_; }
    void setStyleMask(int styleMask);
    // In the middle of the screen it would show on.
    void center();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    int styleMask_ = 0;
};

} // namespace tessera
