#pragma once

// The progress screen's step labels: bold in the text colour once a step is
// done (succeeded or failed), plain and grey while it waits. Each is made
// once, on first use.

#include <QColor>
#include <QFont>

namespace tessera::leftpanel {

const QFont& pergolaStepDoneFont();
const QFont& pergolaStepInactiveFont();
const QColor& pergolaStepInactiveColor();
// The palette's text colour at the time, so that it follows light and dark.
QColor pergolaStepDoneColor();

} // namespace tessera::leftpanel
