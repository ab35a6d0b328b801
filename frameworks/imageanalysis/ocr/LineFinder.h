#pragma once

// Finds the text lines of a screen image without recognizing them: marks
// contrast edges, groups the marks into glyph-sized components, drops rules
// and frames, and links components that sit side by side on one line.
//
// Ruled lines and the edges of boxes (input fields, chat bubbles, table
// cells) are kept apart from the glyphs they surround: a long straight
// horizontal edge is no glyph's, and whatever is much taller than the text of
// the line it joined (the sides of a box, the arcs of a bubble) leaves it.
// A line's box is then the box of its text alone.
//
// The result for a line depends only on the pixels near it, so a line whose
// surroundings did not change between two frames is found again with the same
// box. That is what lets the recognizer carry its text over.

#include <QImage>
#include <QRect>

#include <vector>

namespace kelvane::ocr {

struct LineFinderSettings {
    int edgeThreshold = 40;         // gray-level step that marks an edge
    int maxGlyphHeight = 100;       // taller components are not text
    int maxGlyphEdgeRun = 30;       // longer horizontal runs of edges are rules and box edges
    double linkGapFactor = 1.2;     // largest gap between neighbours, in glyph heights
    double oversizeFactor = 1.6;    // members this much taller than their line's text leave it,
    double barOversizeFactor = 1.35;  // thin upright ones ("l", "|" or a box's side) already this much
    int minLineHeight = 6;
    int minLineWidth = 4;
};

// A line found, with how many figures (digits, capitals) it could hold at
// most: the width of its glyphs that stand on its baseline and reach its top,
// each figure taken as narrow as a "1". A line of lower-case words, or of a
// few short words, holds few figures whatever its length; a card number's
// line holds as many as it has digits and more.
struct TextLine {
    QRect box;
    int figureCapacity = 0;
};

// The median gray level of the rim of an area of an 8-bit gray image: the
// background around the text in it.
int backgroundLevel(const QImage& gray, const QRect& area);

// The lines of an 8-bit gray image, top to bottom, then left to right.
std::vector<TextLine> findTextLineShapes(const QImage& gray, const LineFinderSettings& settings = {});

// Their boxes alone.
std::vector<QRect> findTextLines(const QImage& gray, const LineFinderSettings& settings = {});

} // namespace kelvane::ocr
