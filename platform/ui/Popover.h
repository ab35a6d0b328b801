#pragma once

// A popover: transient content shown against one edge of an anchor (a
// widget, or a rectangle of it). A click outside it closes it, as do Escape
// and closePopover(). Its content is a widget of its own, laid out at its
// size hint. It is a frameless tool window, which takes the keyboard while
// it shows and closes when the keyboard goes to another window, and which
// assistive technology sees as one of the application's; a message popover (a field's error, say) leaves the keyboard
// where it is, so that the user goes on typing, and is not shown for an
// anchor out of sight. A popover closes when its anchor is hidden (its page
// gives way to another, say).

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace platform::ui {

class Popover : public QWidget {
public:
    // The anchor's edge the popover stands against.
    enum class Edge { Top, Bottom, Left, Right };

    enum class Keyboard { Takes, Leaves };

    explicit Popover(QWidget* parent = nullptr, Keyboard keyboard = Keyboard::Takes);
    ~Popover() override;

    // The popover takes the content over; earlier content is deleted, unless
    // it is the same widget again.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }

    // Shows the popover against the edge of the anchor's rectangle (in the
    // anchor's coordinates; its whole rectangle when empty), centred along
    // that edge and kept on the anchor's screen. A message shows nothing for
    // an anchor that is not visible.
    void showRelativeTo(QWidget* anchor, Edge edge, QRect anchorRect = QRect());
    void closePopover();
    bool isShown() const { return isVisible(); }

    // Where a popover of the size would stand against the edge of the anchor
    // rectangle (global coordinates), kept within the screen's rectangle.
    static QRect placement(const QRect& anchor, Edge edge, QSize size, const QRect& screen);

    // Called once each time the popover closes, by a click outside or in code.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    // A popover watches the application's clicks and Escape while it shows,
    // and its anchor's hiding.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_ = nullptr;
    Keyboard keyboard_;
    QPointer<QWidget> anchor_;
};

} // namespace platform::ui
