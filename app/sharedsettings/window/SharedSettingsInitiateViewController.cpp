#include "app/sharedsettings/window/SharedSettingsInitiateViewController.h"

#include "app/foundation/SSTAccessiblities.h"
#include "platform/ui/Accessibility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessera {

SharedSettingsInitiateViewController::SharedSettingsInitiateViewController(QWidget* parent) : QWidget(parent) {
    mainQueue_.check("the shared-settings window's content");
    setObjectName(QStringLiteral("SharedSettingsInitiateViewController"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("leftContainer"));
    platform::Accessibility::setRole(left_, QAccessible::Grouping);
    left_->setAccessibleName(SSTAccessiblities::CustomerGroup());
    new QVBoxLayout(left_);
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("rightContainer"));
    platform::Accessibility::setRole(right_, QAccessible::Grouping);
    right_->setAccessibleName(SSTAccessiblities::RequestGroup());
    new QVBoxLayout(right_);
    row->addWidget(left_);
    row->addWidget(right_, 1);
}

void SharedSettingsInitiateViewController::showOnRight(QWidget* screen) {
    mainQueue_.check("the shared-settings window's content");
    QLayout* layout = right_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* shown = item->widget()) {
            shown->hide();
            shown->setParent(nullptr);
        }
        delete item;
    }
    if (!screen)
        return;
    layout->addWidget(screen);
    screen->show();
}

} // namespace tessera
