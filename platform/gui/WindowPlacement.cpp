#include "platform/gui/WindowPlacement.h"

#include "platform/gui/WindowCapture.h"

#include <QCoreApplication>

namespace platform {

namespace {

qint64 area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The other window that the frame covers more than half of, if one.
const QRect* covered(const QRect& frame, const QList<QRect>& others) {
    for (const QRect& other : others)
        if (area(frame.intersected(other)) * 2 > std::min(area(frame), area(other)))
            return &other;
    return nullptr;
}

} // namespace

QPoint placedBeside(const QRect& frame, const QList<QRect>& others, const QRect& screen) {
    QRect placed = frame;
    // A few steps at most: each moves past one window.
    for (int step = 0; step <= others.size(); ++step) {
        const QRect* other = covered(placed, others);
        if (!other)
            return placed.topLeft();
        const QRect right = placed.translated(other->right() + 1 - placed.left(), 0);
        const QRect below = placed.translated(0, other->bottom() + 1 - placed.top());
        if (screen.contains(right))
            placed = right;
        else if (screen.contains(below))
            placed = below;
        else
            // No room beside it: as far from it as the screen goes, so that
            // as much as can be of the one below shows.
            return QPoint(other->left() - screen.left() <= screen.right() - other->right() ? screen.right() + 1 - placed.width()
                                                                                            : screen.left(),
                          other->top() - screen.top() <= screen.bottom() - other->bottom() ? screen.bottom() + 1 - placed.height()
                                                                                            : screen.top());
    }
    return placed.topLeft();
}

QPoint placedBesideOtherApplications(const QRect& frame, const QRect& screen) {
    const auto capture = WindowCapture::shared();
    const auto content = capture ? capture->shareableContent(WindowCapture::ContentScope::OnScreenWindows)
                                 : Expected<ShareableContent>(ShareableContent());
    if (!content.ok())
        return frame.topLeft();
    const qint64 own = QCoreApplication::applicationPid();
    QList<QRect> others;
    for (const ShareableWindow& window : content->windows)
        if (window.owningApplication && window.owningApplication->processIdentifier != own)
            others.append(window.frame.toRect());
    return placedBeside(frame, others, screen);
}

} // namespace platform
