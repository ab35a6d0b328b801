#pragma once

// Image, view and button helpers that the older views share: trimming
// transparent or white margins, tinting, rotating, a view's background
// colour, a button's title colour, and a panel that keeps the modifier keys
// to itself. Link strings are the share flows'
// hyperlinkFromString (app/shareflows/Hyperlink.h). Main thread.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QString>

class QAbstractButton;
class QWidget;

namespace tessera {

// The transparent margins (rows and columns without content) of the image:
// content is a pixel of full opacity, or of any opacity when that is not
// required. All 0 when nothing is content.
QMargins transparencyInsets(const QImage& image, bool requiringFullOpacity);
QImage imageByTrimmingTransparentPixels(const QImage& image, bool requiringFullOpacity = false);
// The white margins: content is a pixel whose grey is at most 255 minus the
// tolerance.
QMargins transparencyInsetsByCuttingWhitespace(const QImage& image, quint8 tolerance);
// The part inside the white margins, stretched back to the image's size.
QImage imageByTrimmingWhitePixels(const QImage& image, quint8 tolerance);

// Every pixel that is not transparent takes the colour at the alpha.
QImage imageTintWithColor(const QImage& image, const QColor& colour, double alpha);
QImage imageTintWithBlueColor(const QImage& image);
// Turned about its centre; a quarter turn swaps the sides, other angles give
// a square 20 larger than the longer side.
QImage imageRotated(const QImage& image, double degrees);

void setBackgroundColor(QWidget* view, const QColor& colour);
// There is no visual-effect view here: nothing is inserted.
QWidget* insertVibrancyView(QWidget* view);

// Presses and releases of Shift, Control, Alt and Meta inside the view stop
// there, with the debug line: a panel shown over the advisor window keeps
// them from its modifier-key handling.
void swallowModifierKeys(QWidget* view, const QString& debugLine);

QColor titleColor(const QAbstractButton* button);
void setTitleColor(QAbstractButton* button, const QColor& colour);

} // namespace tessera
