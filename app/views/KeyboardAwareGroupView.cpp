#include "app/views/KeyboardAwareGroupView.h"

#include <QAccessibleWidget>

namespace tessera {

namespace {

QAccessibleInterface* radioGroupAccessible(const QString& className, QObject* object) {
    // The class has no meta-object of its own: it is found by its type.
    if (className != QLatin1String("QWidget"))
        return nullptr;
    if (auto* group = dynamic_cast<KeyboardAwareGroupView*>(object))
        return new QAccessibleWidget(group, QAccessible::Grouping);
    return nullptr;
}

void installRadioGroupFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&radioGroupAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

KeyboardAwareGroupViewButton::KeyboardAwareGroupViewButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
    const auto follow = [this](bool checked) { setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
    follow(isChecked());
    QObject::connect(this, &QAbstractButton::toggled, this, follow);
}

bool KeyboardAwareGroupViewButton::canBecomeKeyView() const {
    return isEnabled() && isVisibleTo(window()) && isChecked();
}

KeyboardAwareGroupView::KeyboardAwareGroupView(QWidget* parent) : QWidget(parent) {
    mainQueue_.check("a radio group");
    installRadioGroupFactory();
    setAccessibleDescription(RadioGroupDescription);
}

} // namespace tessera
