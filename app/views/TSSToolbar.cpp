#include "app/views/TSSToolbar.h"
#include "platform/ui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tessera {

namespace {

// An item's label acts as its button does, as a toolbar's labels do: a click
// on it clicks the item's one button (an item of several controls leaves it).
class LabelClicks : public QObject {
public:
    LabelClicks(QLabel* label, QWidget* view) : QObject(label), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return QObject::eventFilter(watched, event);
        const auto* label = static_cast<QLabel*>(watched);
        if (!view_ || !label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return false;
        const QList<QAbstractButton*> buttons = view_->findChildren<QAbstractButton*>();
        QAbstractButton* button = buttons.size() == 1 ? buttons.first() : qobject_cast<QAbstractButton*>(view_.data());
        if (button && button->isEnabled() && button->isVisible())
            button->click();
        return false;
    }

private:
    QPointer<QWidget> view_;
};

// An item's label greys with the item, as a toolbar's labels do: it is on
// while any of the item's controls is.
class LabelFollowsControls : public QObject {
public:
    LabelFollowsControls(QLabel* label, QWidget* view) : QObject(label), label_(label) {
        if (qobject_cast<QAbstractButton*>(view) || qobject_cast<QAbstractSlider*>(view))
            controls_.append(view);
        for (QWidget* control : view->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control))
                controls_.append(control);
        for (const QPointer<QWidget>& control : controls_)
            control->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            follow();
        return QObject::eventFilter(watched, event);
    }

private:
    void follow() {
        bool on = false, any = false;
        for (const QPointer<QWidget>& control : controls_)
            if (control) {
                any = true;
                on = on || control->isEnabled();
            }
        if (any && label_)
            label_->setEnabled(on);
    }

    QPointer<QLabel> label_;
    QList<QPointer<QWidget>> controls_;
};

// A control that shows only a picture and says nothing of itself is heard
// by the label the toolbar shows under it.
void nameUnnamedControls(QWidget* view, const QString& label) {
    if (label.isEmpty())
        return;
    for (QWidget* control : view->findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            platform::Accessibility::setFallbackName(button, label);
        else if (qobject_cast<QAbstractSlider*>(control) && control->accessibleName().isEmpty())
            control->setAccessibleName(label);
    }
}

} // namespace

void TSSToolbarItem::setLabel(const QString& label) {
    label_ = label;
    if (labelView_)
        labelView_->setText(label);
}

void TSSToolbarItem::bindEnabledToFirstControl() {
    if (!view_)
        return;
    const auto children = view_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QWidget* first = children.isEmpty() ? nullptr : children.first();
    // A control: anything but a plain label or image.
    if (first && !qobject_cast<QLabel*>(first))
        control_ = first;
}

bool TSSToolbarItem::isEnabled() const {
    return control_ ? control_->isEnabled() : enabled_;
}

void TSSToolbarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (control_)
        control_->setEnabled(enabled);
    // The item's other controls with it: an item off is off whole.
    if (view_ && control_)
        for (QWidget* control : view_->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control))
                control->setEnabled(enabled);
}

TSSToolbar::TSSToolbar(QString identifier, QWidget* parent) : QToolBar(parent), identifier_(std::move(identifier)) {
    mainQueue_.check("a toolbar");
    setObjectName(identifier_);
    setMovable(false);
    setFloatable(false);
}

TSSToolbar::~TSSToolbar() = default;

bool TSSToolbar::setDisplayMode(int mode) {
    mainQueue_.check("a toolbar");
    if (mode == DisplayModeLabelOnly || mode < DisplayModeDefault || mode > DisplayModeLabelOnly)
        return false;
    displayMode_ = mode;
    setToolButtonStyle(mode == DisplayModeIconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    return true;
}

bool TSSToolbar::setSizeMode(int mode) {
    mainQueue_.check("a toolbar");
    if (mode == SizeModeSmall || mode < SizeModeDefault || mode > SizeModeSmall)
        return false;
    sizeMode_ = mode;
    return true;
}

void TSSToolbar::loadItemsIfNeeded() {
    mainQueue_.check("a toolbar");
    if (loaded_) {
        for (const TSSToolbarItemPtr& item : items_) {
            QWidget* view = item->view();
            QWidget* container = item->container();
            if (!view || !container || view->parentWidget() == container)
                continue;
            if (auto* column = qobject_cast<QVBoxLayout*>(container->layout()))
                column->insertWidget(0, view, 0, Qt::AlignHCenter);
            view->setVisible(!isViewHidden(view));
        }
        return;
    }
    if (!delegate_)
        return;
    loaded_ = true;
    for (const QString& identifier : delegate_->toolbarDefaultItemIdentifiers(*this))
        insertItemWithItemIdentifier(identifier, qsizetype(items_.size()));
}

QList<QWidget*> TSSToolbar::keyboardControls() const {
    mainQueue_.check("a toolbar");
    QList<QWidget*> controls;
    const auto takesTab = [this](QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(this);
    };
    for (const TSSToolbarItemPtr& item : items_) {
        QWidget* view = item->view();
        if (!view || isViewHidden(view) || view->parentWidget() != item->container())
            continue;
        if (takesTab(view))
            controls << view;
        for (QWidget* child : view->findChildren<QWidget*>())
            if (takesTab(child))
                controls << child;
    }
    return controls;
}

bool TSSToolbar::moveKeyboard(const QWidget* from, bool forward) const {
    mainQueue_.check("a toolbar");
    const QList<QWidget*> controls = keyboardControls();
    qsizetype at = -1;
    for (qsizetype i = 0; i < controls.size() && at < 0; ++i)
        if (from && (controls[i] == from || controls[i]->isAncestorOf(from)))
            at = i;
    if (at < 0)
        return false;
    const qsizetype next = (at + (forward ? 1 : controls.size() - 1)) % controls.size();
    controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TSSToolbar::setViewHidden(QWidget* view, bool hidden) {
    if (!view)
        return;
    view->setProperty("toolbarViewHidden", hidden);
    view->setHidden(hidden);
}

bool TSSToolbar::isViewHidden(const QWidget* view) {
    return view && view->property("toolbarViewHidden").toBool();
}

std::vector<TSSToolbarItemPtr> TSSToolbar::visibleItems() const {
    mainQueue_.check("a toolbar");
    std::vector<TSSToolbarItemPtr> visible;
    for (const TSSToolbarItemPtr& item : items_)
        if (!isViewHidden(item->view()))
            visible.push_back(item);
    return visible;
}

TSSToolbarItemPtr TSSToolbar::makeItem(const QString& identifier) {
    if (identifier == FlexibleSpaceItemIdentifier)
        return std::make_shared<TSSToolbarItem>(identifier);
    return delegate_ ? delegate_->toolbarItemForItemIdentifier(*this, identifier, true) : nullptr;
}

void TSSToolbar::insertItemWithItemIdentifier(const QString& identifier, qsizetype index) {
    mainQueue_.check("a toolbar");
    const TSSToolbarItemPtr item = makeItem(identifier);
    if (!item)
        return;
    index = std::clamp<qsizetype>(index, 0, qsizetype(items_.size()));
    items_.insert(items_.begin() + index, item);
    showItem(item, index);
}

void TSSToolbar::showItem(const TSSToolbarItemPtr& item, qsizetype index) {
    QWidget* container = new QWidget(this);
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);
    QLabel* label = nullptr;
    if (item->itemIdentifier() == FlexibleSpaceItemIdentifier) {
        container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        if (QWidget* view = item->view()) {
            column->addWidget(view, 0, Qt::AlignHCenter);
            view->setVisible(!isViewHidden(view));
            nameUnnamedControls(view, item->label());
        }
        label = new QLabel(item->label(), container);
        label->setAlignment(Qt::AlignHCenter);
        if (QWidget* view = item->view()) {
            label->installEventFilter(new LabelClicks(label, view));
            new LabelFollowsControls(label, view);
        }
        column->addWidget(label);
    }
    item->setContainer(container, label);
    QAction* before = index < qsizetype(actions_.size()) ? actions_[std::size_t(index)] : nullptr;
    QAction* action = insertWidget(before, container);
    actions_.insert(actions_.begin() + index, action);
}

void TSSToolbar::removeItemAtIndex(qsizetype index) {
    mainQueue_.check("a toolbar");
    if (index < 0 || index >= qsizetype(items_.size()))
        return;
    const TSSToolbarItemPtr item = items_[std::size_t(index)];
    QAction* action = actions_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    actions_.erase(actions_.begin() + index);
    // The item's view goes back to its owner: it is the window's, not the
    // toolbar's.
    if (item->view())
        item->view()->setParent(parentWidget());
    removeAction(action);
    delete item->container();
}

} // namespace tessera
