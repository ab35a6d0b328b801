#pragma once

// A split view of two panes: a collapsible sidebar first (at most 330 points
// wide, collapsed at first) and a content pane that never collapses. The
// sidebar snaps shut when the divider is dragged below 300 points, and the
// window shrinks to the content pane. A delegate hears before and after the
// sidebar opens or closes; the after-notice comes 0.5 s after the move, on
// the main queue (or the queue a test sets). Main thread.

#include "platform/Queue.h"
#include "platform/WeakPtr.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <memory>

class QSplitter;

namespace tessera {

class TSSplitViewController;

class TSSplitViewDelegate {
public:
    virtual ~TSSplitViewDelegate() = default;
    virtual void didCollapseSidebar(TSSplitViewController&) {}
    virtual void didExpandSidebar(TSSplitViewController&) {}
    virtual void willCollapseSidebar(TSSplitViewController&) {}
    virtual void willExpandSidebar(TSSplitViewController&) {}
};

class TSSplitViewController : public QWidget {
public:
    static constexpr double MaxSidebarWidth = 330;
    static constexpr double SnapWidth = 300;
    static constexpr std::chrono::milliseconds TransitionLength{500};

    explicit TSSplitViewController(QWidget* parent = nullptr);
    ~TSSplitViewController() override;

    double maxSidebarWidth() const { return MaxSidebarWidth; }
    // Held weakly: a delegate gone before a transition ends hears nothing.
    std::shared_ptr<TSSplitViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TSSplitViewDelegate> delegate) { delegate_ = std::move(delegate); }
    QWidget* contentViewController() const { return content_; }
    void setContentViewController(QWidget* content);
    QWidget* sidebarViewController() const { return sidebar_; }
    void setSidebarViewController(QWidget* sidebar);
    bool isSidebarTransitioning() const { return transitioning_; }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& colour);

    double sidebarWidth() const;
    double sidebarVisibleWidth() const;
    QRect contentViewFrame() const;
    double contentViewHeight() const { return contentViewFrame().height(); }
    double contentViewWidth() const { return contentViewFrame().width(); }
    bool isSidebarClosed() const;
    bool isSidebarOpen() const { return !isSidebarClosed(); }

    void expandSidebar();
    void collapseSidebar();
    void toggleSidebar();
    // The divider dragged to a position: the position it takes.
    double constrainSplitPosition(double proposed);

    QSplitter* splitView() const { return splitter_; }
    // Tests: the queue of the transitions' ends.
    void setTransitionQueueForTesting(platform::QueuePtr queue) { queue_ = std::move(queue); }

private:
    void applyBackgroundColor();
    void scheduleTransitionEnd();
    QSplitter* splitter_;
    QWidget* sidebar_ = nullptr;
    QWidget* content_ = nullptr;
    std::weak_ptr<TSSplitViewDelegate> delegate_;
    bool transitioning_ = false;
    bool collapsed_ = false;
    QColor backgroundColor_;
    platform::QueuePtr queue_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSSplitViewController> weak_{this};
};

} // namespace tessera
