#include "app/views/TSSplitViewController.h"

#include <QApplication>
#include <QPalette>
#include <QSplitter>
#include <QVBoxLayout>

namespace tessera {

TSSplitViewController::TSSplitViewController(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal, this)), backgroundColor_(QApplication::palette().color(QPalette::Window)) {
    (new QVBoxLayout(this))->addWidget(splitter_);
    layout()->setContentsMargins(0, 0, 0, 0);
    splitter_->setChildrenCollapsible(true);
    QObject::connect(splitter_, &QSplitter::splitterMoved, this, [this](int position, int) {
        const double taken = constrainSplitPosition(position);
        if (taken != position)
            splitter_->setSizes({int(taken), std::max(0, splitter_->width() - int(taken))});
    });
    applyBackgroundColor();
}

TSSplitViewController::~TSSplitViewController() = default;

void TSSplitViewController::setBackgroundColor(const QColor& colour) {
    backgroundColor_ = colour;
    applyBackgroundColor();
}

void TSSplitViewController::applyBackgroundColor() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backgroundColor_);
    setPalette(palette);
    setAutoFillBackground(true);
}

void TSSplitViewController::setSidebarViewController(QWidget* sidebar) {
    if (sidebar_) {
        sidebar_->hide();
        sidebar_->setParent(nullptr);
    }
    sidebar_ = sidebar;
    if (!sidebar_)
        return;
    sidebar_->setMaximumWidth(int(MaxSidebarWidth));
    splitter_->insertWidget(0, sidebar_);
    splitter_->setCollapsible(0, true);
    // Collapsed at first.
    collapsed_ = true;
    sidebar_->hide();
}

void TSSplitViewController::setContentViewController(QWidget* content) {
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
    }
    content_ = content;
    if (!content_)
        return;
    splitter_->insertWidget(sidebar_ ? 1 : 0, content_);
    splitter_->setCollapsible(splitter_->indexOf(content_), false);
}

double TSSplitViewController::sidebarWidth() const {
    return sidebar_ ? sidebar_->width() : 0;
}

double TSSplitViewController::sidebarVisibleWidth() const {
    return sidebar_ && sidebar_->isVisible() ? sidebar_->visibleRegion().boundingRect().width() : 0;
}

QRect TSSplitViewController::contentViewFrame() const {
    return content_ ? content_->geometry() : QRect();
}

bool TSSplitViewController::isSidebarClosed() const {
    return sidebar_ && collapsed_;
}

void TSSplitViewController::expandSidebar() {
    if (!sidebar_ || !collapsed_)
        return;
    if (const auto delegate = delegate_.lock())
        delegate->willExpandSidebar(*this);
    toggleSidebar();
}

void TSSplitViewController::collapseSidebar() {
    if (!sidebar_ || collapsed_)
        return;
    if (const auto delegate = delegate_.lock())
        delegate->willCollapseSidebar(*this);
    toggleSidebar();
}

void TSSplitViewController::toggleSidebar() {
    transitioning_ = true;
    if (sidebar_) {
        collapsed_ = !collapsed_;
        sidebar_->setVisible(!collapsed_);
    }
    scheduleTransitionEnd();
}

void TSSplitViewController::scheduleTransitionEnd() {
    const auto alive = weak_.weakPtr();
    const platform::QueuePtr queue = queue_ ? queue_ : platform::Queue::main();
    queue->after(TransitionLength, [this, alive] {
        if (!alive.get())
            return;
        transitioning_ = false;
        const auto delegate = delegate_.lock();
        if (!delegate)
            return;
        if (isSidebarClosed())
            delegate->didCollapseSidebar(*this);
        else
            delegate->didExpandSidebar(*this);
    });
}

double TSSplitViewController::constrainSplitPosition(double proposed) {
    transitioning_ = proposed > 0 && proposed < MaxSidebarWidth;
    if (proposed >= SnapWidth || !content_)
        return proposed;
    if (QWidget* top = window(); top && top != this)
        top->resize(content_->size());
    if (sidebar_) {
        collapsed_ = true;
        sidebar_->hide();
    }
    scheduleTransitionEnd();
    return 0;
}

} // namespace tessera
