#pragma once

// The dashed separator of the share-flow screens. Main thread.

#include <QColor>

class QWidget;

namespace tessera {

// Draws one dashed line (1.5 points, 2 drawn and 4 left out) along the bottom
// edge of the view, in place of any drawn before; the line follows the
// view's size.
void addDashedLine(QWidget* view, const QColor& colour);

} // namespace tessera
