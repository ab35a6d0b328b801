#pragma once

// Reading a picture as the suite's image analysis reads the customer's screen
// (Kelvane's recognizer), to tell whether a window lets personal data through.

#include <QImage>
#include <QString>
#include <QStringList>

namespace acceptance {

// The lines of text that Kelvane's recognizer reads in the picture.
QStringList kelvaneLines(const QImage& picture);

// Whether the lines hold eight or more digits in a row of the number (blanks
// and hyphens between them ignored).
bool holdsDigitsOf(const QStringList& lines, const QString& number);

} // namespace acceptance
