#pragma once

// The progress screen's step labels: bold in the text colour once a step is
// done (succeeded or failed), plain and grey while it waits. Each is made
// once, on first use; a done step's colour is its window's text colour, which
// the label takes from the palette so that it follows light and dark.

#include <QColor>
#include <QFont>

namespace tessera::leftpanel {

const QFont& pergolaStepDoneFont();
const QFont& pergolaStepInactiveFont();
const QColor& pergolaStepInactiveColor();

} // namespace tessera::leftpanel
