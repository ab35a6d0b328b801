#pragma once

// A group of radio buttons that keyboard and screen-reader users reach as the
// platform's radio groups behave: the group is reported as one radio group,
// and Tab stops only at the group's selected button (none when nothing is
// selected); the arrow keys are the keyboard group manager's.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QList>
#include <QRadioButton>
#include <QWidget>

namespace tessera {

class KeyboardAwareGroupViewButton : public QRadioButton {
public:
    explicit KeyboardAwareGroupViewButton(const QString& text = QString(), QWidget* parent = nullptr);
    // Only the selected button takes the keyboard focus from Tab.
    bool canBecomeKeyView() const;
};

class KeyboardAwareGroupView : public QWidget {
public:
    static inline const QString RadioGroupDescription = QStringLiteral("radio group");

    explicit KeyboardAwareGroupView(QWidget* parent = nullptr);

    QList<KeyboardAwareGroupViewButton*> allButtons() const { return allButtons_; }
    void setAllButtons(const QList<KeyboardAwareGroupViewButton*>& buttons) { allButtons_ = buttons; }

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QList<KeyboardAwareGroupViewButton*> allButtons_;
};

} // namespace tessera
