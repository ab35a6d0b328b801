#pragma once

// Where a new window goes so that it does not lie over a window of another
// application: two advisors on one desktop without a window manager (which
// places nothing) would otherwise see their windows open exactly on top of
// each other, with no way to move one away.

#include <QList>
#include <QPoint>
#include <QRect>

namespace platform {

// The top left of a window of that frame on that screen: where it is when it
// covers no more than half of any of the other windows' frames; otherwise
// beside the window it covers, to its right when the screen has room, else
// below it, else in the corner of the screen farthest from it.
QPoint placedBeside(const QRect& frame, const QList<QRect>& others, const QRect& screen);

// The same with the on-screen windows of the other applications of the
// display, as the window capture lists them.
QPoint placedBesideOtherApplications(const QRect& frame, const QRect& screen);

} // namespace platform
