#include "app/sharedsettings/window/SharedSettingsInitiateViewController.h"

#include "app/foundation/LocalizedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessera {

SharedSettingsInitiateViewController::SharedSettingsInitiateViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SharedSettingsInitiateViewController"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("leftContainer"));
    left_->setAccessibleName(localizedText(QStringLiteral("LOC_CustomerGroup")));
    new QVBoxLayout(left_);
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("rightContainer"));
    right_->setAccessibleName(localizedText(QStringLiteral("LOC_RequestGroup")));
    new QVBoxLayout(right_);
    row->addWidget(left_);
    row->addWidget(right_, 1);
}

void SharedSettingsInitiateViewController::showOnRight(QWidget* screen) {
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
