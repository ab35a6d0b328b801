#pragma once

// Small helpers the diagnostics screens were written with: child views that
// fill their parent, a spinner in the middle of a view, mouse tracking, the
// pointing-hand cursor over buttons, and a few conversions. Each of the child
// view helpers logs one debug line named after itself.

#include <QColor>
#include <QString>

class QAbstractItemView;
class QWidget;

namespace tessera::nbviews {

// Makes the child a child view of the parent, filling it; on the calling (main) thread.
void addChildViewController(QWidget* parent, QWidget* child);
// Takes the child out of the parent when it is one of its children; the
// caller owns it afterwards. Main thread.
void removeChildViewController(QWidget* parent, QWidget* child);
// Any thread: on the main queue, takes out (and deletes) the parent's child
// views as they are then.
void removeAllChildViewController(QWidget* parent);
// Any thread: on the main queue, adds the child as addChildViewController does.
void updateView(QWidget* parent, QWidget* child);

// A small spinning indicator in the middle of the view; hideSpinner removes
// the first one only.
void showSpinner(QWidget* view);
void hideSpinner(QWidget* view);
// The view hears the mouse moving over it.
void addMouseTracking(QWidget* view);
// The pointing-hand cursor over every button of the application. Once, main thread.
void installButtonPointingCursor();
// Selects that row alone and activates it, as a click would.
void selectRowAndPerformAction(QAbstractItemView* view, int row);

QColor colorLightDark(const QColor& light, const QColor& dark);
// The nine fixed colours (1 to 9); black for any other number.
QColor fixedColor(int number);
QString byteCountString(qint64 bytes);
bool itemExists(const QString& path);
// Every "~" becomes the home folder.
QString replacingTildeWithHomeDirectory(const QString& text);

} // namespace tessera::nbviews
