#pragma once

// The look of the diagnostics screens: the named colours of the colour table
// (light and dark values, resource "NativeBridgeColors.json" of the main
// bundle), the system fonts and the three status symbols.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace tessera::nblooks {

// Whether the screens show their dark appearance (the interface style default).
bool isDarkAppearance();

// The colour of that name for the current appearance. A name the table lacks
// gives the system yellow for "NBAlertBannerWarningColor" and black otherwise.
QColor namedColor(const QString& name);

// The system font of that size (points) and weight.
QFont systemFont(int pointSize, QFont::Weight weight);

// The status symbols "circle", "checkmark.circle" and "xmark.circle" drawn
// in the tint; a null icon for any other name.
QIcon symbolImage(const QString& name, const QColor& tint);

// The text colour and background of a screen for the current appearance.
void applyScreenPalette(QWidget* widget);

// A row of a caption on the left and its value on the right, named as given,
// added to the layout inside a widget of its own (returned).
QWidget* addCaptionRow(QWidget* parent, QBoxLayout* layout, const char* captionName, const char* valueName, QLabel** caption,
                       QLabel** value);

// The information area's frame: the warning colour's border, one point wide
// with a corner radius of five, its texts in the text colour.
void applyInfoFrame(QWidget* frame);

} // namespace tessera::nblooks
