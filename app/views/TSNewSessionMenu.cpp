/*
 * Builds the device actions once and leaves their state to the delegate, which is asked on each
 * opening and told of the chosen action. All three actions exist even when the headset's is left
 * out of the menu, so the loops need no null tests.
 */
#include "app/views/TSNewSessionMenu.h"

#include "app/foundation/LocalizedText.h"
#include "app/signin/TSUserSession.h"

namespace tessera {

TSNewSessionMenu::TSNewSessionMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent),
      mac_(makeItem("LOC_AddMacComputer", MacTag)),
      iOS_(makeItem("LOC_AddiOSDevice", iOSTag)),
      visionOS_(makeItem("LOC_AddVisionOSDevice", visionOSTag)) {
    // Only a real boolean counts: the string "true" or the number 1 leaves the item out. It is
    // read once, at construction.
    const QVariant headset = TSUserSession::currentSession()->info().value(QStringLiteral("visionOSEnabled"));
    addAction(mac_);
    addAction(iOS_);
    if (headset.typeId() == QMetaType::Bool && headset.toBool())
        addAction(visionOS_);
    connect(this, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
}

QAction* TSNewSessionMenu::makeItem(const char* titleKey, int tag) {
    auto* item = new QAction(localizedText(QLatin1String(titleKey)), this);
    item->setProperty("tag", tag);
    connect(item, &QAction::triggered, this, [this, item] { deviceChosen(item); });
    return item;
}

void TSNewSessionMenu::setImage(const QIcon& image) {
    image_ = image;
    if (image.isNull())
        return;
    auto* face = new QAction(image, QString(), this);
    // A null position appends, which covers a menu that has no actions yet.
    insertAction(actions().isEmpty() ? nullptr : actions().first(), face);
}

void TSNewSessionMenu::menuWillOpen() {
    // Without a delegate the items come out disabled but visible.
    for (QAction* item : {mac_, iOS_, visionOS_})
        item->setEnabled(delegate_ && delegate_->isMenuItemEnabled(item));
    for (QAction* item : {mac_, iOS_, visionOS_})
        item->setVisible(!(delegate_ && delegate_->isMenuItemHidden(item)));
}

void TSNewSessionMenu::deviceChosen(QAction* item) {
    if (delegate_)
        delegate_->didClickMenuItem(item);
}

} // namespace tessera
