#pragma once

// Text that stands out of what lies under it: 4.5:1 at least, as contrast
// ratios are reckoned from relative luminance, in the light and the dark
// palette alike.

#include <QColor>

class QPalette;

namespace platform::ui {

constexpr double LeastContrast = 4.5;

double contrastRatio(const QColor& one, const QColor& other);
// The colour for text on the background: the preferred one where it stands
// out enough, else the nearest to it that stands out 5:1 (towards black or
// white, whichever stands out more).
QColor legibleOn(const QColor& background, const QColor& preferred);
// The palette's placeholder text made legible on its fields.
void makePlaceholdersLegible(QPalette& palette);
// The palette's selected text legible on its selection, and its links on
// fields and windows (a desktop theme may leave the toolkit's dark blue link
// on a dark window).
void makeSelectionsAndLinksLegible(QPalette& palette);

} // namespace platform::ui
