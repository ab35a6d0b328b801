#include "platform/ui/Popover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

Popover::Popover(QWidget* parent, Keyboard keyboard)
    // Not a Qt::Popup: the accessibility bridge leaves popups out of the
    // application's windows, so a listener would never hear its controls.
    : QWidget(parent, (keyboard == Keyboard::Takes ? Qt::Tool : Qt::ToolTip) | Qt::FramelessWindowHint), keyboard_(keyboard) {
    setObjectName(QStringLiteral("popover"));
    if (keyboard_ == Keyboard::Leaves)
        setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
}

Popover::~Popover() = default;

void Popover::setContentWidget(QWidget* content) {
    // The same content again (back from elsewhere) is kept.
    // The old content leaves at once: shown again before its deletion, it
    // would come up beside the new one.
    if (content_ && content_ != content) {
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
}

QRect Popover::placement(const QRect& anchor, Edge edge, QSize size, const QRect& screen) {
    QPoint topLeft;
    switch (edge) {
    case Edge::Bottom:
        topLeft = QPoint(anchor.left() + (anchor.width() - size.width()) / 2, anchor.top() + anchor.height());
        break;
    case Edge::Top:
        topLeft = QPoint(anchor.left() + (anchor.width() - size.width()) / 2, anchor.top() - size.height());
        break;
    case Edge::Left:
        topLeft = QPoint(anchor.left() - size.width(), anchor.top() + (anchor.height() - size.height()) / 2);
        break;
    case Edge::Right:
        topLeft = QPoint(anchor.left() + anchor.width(), anchor.top() + (anchor.height() - size.height()) / 2);
        break;
    }
    QRect placed(topLeft, size);
    if (screen.isValid()) {
        placed.moveLeft(std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        placed.moveTop(std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return placed;
}

void Popover::showRelativeTo(QWidget* anchor, Edge edge, QRect anchorRect) {
    if (!anchor || (keyboard_ == Keyboard::Leaves && !anchor->isVisible()))
        return;
    if (anchor_ != anchor) {
        if (anchor_)
            anchor_->removeEventFilter(this);
        anchor_ = anchor;
        anchor_->installEventFilter(this);
    }
    if (anchorRect.isEmpty())
        anchorRect = anchor->rect();
    const QRect global(anchor->mapToGlobal(anchorRect.topLeft()), anchorRect.size());
    adjustSize();
    const QScreen* screen = anchor->screen();
    setGeometry(placement(global, edge, sizeHint(), screen ? screen->availableGeometry() : QRect()));
    show();
    raise();
    if (keyboard_ == Keyboard::Takes)
        activateWindow();
}

void Popover::closePopover() {
    close();
}

void Popover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void Popover::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool Popover::event(QEvent* event) {
    // The keyboard gone to another window (the advisor went on elsewhere).
    if (event->type() == QEvent::WindowDeactivate && keyboard_ == Keyboard::Takes && isVisible())
        close();
    return QWidget::event(event);
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible())
        return QWidget::eventFilter(watched, event);
    if (watched == anchor_ && event->type() == QEvent::Hide) {
        close();
        return QWidget::eventFilter(watched, event);
    }
    // A click outside closes the popover and goes through, unless it is on
    // the anchor, which would open it again. Escape is the popover's, in its
    // own window and (for a message, which leaves the keyboard there) in its
    // anchor's, before any shortcut of that window.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        // A menu or list opened from a control (in the popover or not)
        // stands above everything and is no outside.
        if (!target || target->window()->windowType() == Qt::Popup || geometry().contains(press->globalPosition().toPoint()))
            return QWidget::eventFilter(watched, event);
        const bool onAnchor = anchor_ && (target == anchor_ || anchor_->isAncestorOf(target));
        close();
        return keyboard_ == Keyboard::Takes && onAnchor;
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* target = qobject_cast<QWidget*>(watched);
        const QWidget* own = keyboard_ == Keyboard::Takes ? static_cast<QWidget*>(this) : (anchor_ ? anchor_->window() : nullptr);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && target && own && target->window() == own) {
            key->accept();
            if (event->type() == QEvent::KeyPress)
                close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Popover::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closed while it has the keyboard: the keyboard goes back to where it
    // was in the anchor's window (a popup gives it back by itself).
    if (keyboard_ == Keyboard::Takes && isActiveWindow() && anchor_ && anchor_->window()->isVisible())
        anchor_->window()->activateWindow();
    if (onClosed)
        onClosed();
}

} // namespace platform::ui
