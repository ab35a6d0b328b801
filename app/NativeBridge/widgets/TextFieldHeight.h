#pragma once

// The height a text field needs to show a text at a given width. The field
// keeps the text it was measured with.

#include <QString>

class QLabel;

namespace tessera {

double requiredHeight(QLabel* field, const QString& text, double width);

} // namespace tessera
