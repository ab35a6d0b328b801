#pragma once

// The shared-settings window's content: the left pane holds the left panel,
// the right pane the current screen (launch, system choice, progress or
// result). Each pane is one accessibility group.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QWidget>

namespace tessera {

class SharedSettingsInitiateViewController : public QWidget {
public:
    explicit SharedSettingsInitiateViewController(QWidget* parent = nullptr);

    QWidget* leftContainer() const { return left_; }
    QWidget* rightContainer() const { return right_; }
    // The right pane shows this screen alone; the left pane stays as it is.
    // The screens stay their owner's: one taken out is hidden, not deleted.
    void showOnRight(QWidget* screen);

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
};

} // namespace tessera
