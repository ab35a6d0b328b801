#pragma once

// The bar an advisor window shows under its title while the customer's
// screen is masked: it holds the window's mask bar and takes the height its
// message needs, 35 points and 20 more for each whole width of the message
// field that the message measures.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tessera {

class TSSTitlebarAccessoryVC {
public:
    QWidget* maskTopBar() const { return maskTopBar_; }
    void setMaskTopBar(QWidget* bar) { maskTopBar_ = bar; }
    // The accessory's view: the bar.
    QWidget* view() const { return maskTopBar_; }

    // Fits the bar's height to the text of `field`, measured in the system
    // font of 13 points.
    void updateMaskTopBarViewFrameWithTextField(const QLabel* field);
    // The height for a text `textWidth` wide in a field `fieldWidth` wide.
    static int barHeight(double textWidth, double fieldWidth);

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QPointer<QWidget> maskTopBar_;
};

} // namespace tessera
