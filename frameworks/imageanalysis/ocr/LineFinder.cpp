#include "ocr/LineFinder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

namespace kelvane::ocr {

namespace {

struct Run {
    int start;  // first column
    int end;    // one past the last column
    int label;
};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int pixels = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class UnionFind {
public:
    int add() {
        parent_.push_back(static_cast<int>(parent_.size()));
        return parent_.back();
    }
    int find(int i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);  // the smaller index stays root: order-independent
    }
    void reserve(std::size_t n) { parent_.reserve(n); }
    std::size_t size() const { return parent_.size(); }

private:
    std::vector<int> parent_;
};

// Marks pixels with a step to their right or lower neighbour, as runs per row,
// and labels 8-connected runs. A row of `maxRun` or more marks that all step
// only downwards, none sideways, is a rule or the edge of a box, not a glyph:
// it is left unmarked. (Glyphs side by side make long runs too, but each glyph
// edge in them steps sideways.)
std::vector<Box> edgeComponents(const QImage& gray, int threshold, int maxRun) {
    enum : uint8_t { none = 0, sideways = 1, downwards = 2 };
    const int width = gray.width();
    const int height = gray.height();
    UnionFind labels;
    std::vector<std::vector<Run>> rows(static_cast<std::size_t>(height));
    std::vector<uint8_t> mask(static_cast<std::size_t>(width));

    // A step of more than 255 gray levels never happens; one of 0 or less always does.
    const bool never = threshold > 255;
    const auto step = static_cast<uint8_t>(std::clamp(threshold, 0, 255));
    uint8_t* const marks = mask.data();
    for (int y = 0; y < height; ++y) {
        const uchar* line = gray.constScanLine(y);
        const uchar* next = y + 1 < height ? gray.constScanLine(y + 1) : line;
        if (never) {
            std::fill(mask.begin(), mask.end(), none);
        } else {
            // Without branches, so that the compiler does many pixels at once;
            // the last column's right neighbour is itself.
            for (int x = 0; x + 1 < width; ++x) {
                const uint8_t here = line[x];
                const uint8_t right = line[x + 1];
                const uint8_t below = next[x];
                const uint8_t across = here > right ? uint8_t(here - right) : uint8_t(right - here);
                const uint8_t down = here > below ? uint8_t(here - below) : uint8_t(below - here);
                marks[x] = across >= step ? uint8_t(sideways) : down >= step ? uint8_t(downwards) : uint8_t(none);
            }
            if (width > 0) {
                const int x = width - 1;
                const uint8_t down = line[x] > next[x] ? uint8_t(line[x] - next[x]) : uint8_t(next[x] - line[x]);
                marks[x] = step == 0 ? uint8_t(sideways) : down >= step ? uint8_t(downwards) : uint8_t(none);
            }
        }
        for (int x = 0; x < width;) {
            const void* found = std::memchr(marks + x, downwards, std::size_t(width - x));
            if (!found)
                break;
            x = int(static_cast<const uint8_t*>(found) - marks);
            const int start = x;
            while (x < width && marks[x] == downwards)
                ++x;
            if (x - start >= maxRun)
                std::fill(mask.begin() + start, mask.begin() + x, none);
        }
        std::vector<Run>& runs = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width;) {
            // Most of a screen has no edges: eight unmarked pixels at a time.
            uint64_t eight = 0;
            if (x + 8 <= width && (std::memcpy(&eight, marks + x, 8), eight == 0)) {
                x += 8;
                continue;
            }
            if (!marks[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && marks[x])
                ++x;
            runs.push_back(Run{start, x, labels.add()});
        }
        if (y == 0)
            continue;
        // 8-connectivity: runs touch when they overlap with one column of slack.
        const std::vector<Run>& above = rows[static_cast<std::size_t>(y - 1)];
        std::size_t a = 0;
        for (Run& run : runs) {
            while (a < above.size() && above[a].end < run.start)
                ++a;
            for (std::size_t b = a; b < above.size() && above[b].start <= run.end; ++b)
                labels.unite(run.label, above[b].label);
        }
    }

    std::vector<int> componentOf(labels.size(), -1);
    std::vector<Box> boxes;
    for (int y = 0; y < height; ++y) {
        for (const Run& run : rows[static_cast<std::size_t>(y)]) {
            const int root = labels.find(run.label);
            int& index = componentOf[static_cast<std::size_t>(root)];
            if (index < 0) {
                index = static_cast<int>(boxes.size());
                boxes.push_back(Box{run.start, y, run.end, y + 1, 0});
            }
            Box& box = boxes[static_cast<std::size_t>(index)];
            box.left = std::min(box.left, run.start);
            box.right = std::max(box.right, run.end);
            box.bottom = y + 1;
            box.pixels += run.end - run.start;
        }
    }
    return boxes;
}

// Separators, frames of fields and buttons, and large pictures are not glyphs.
bool isGlyph(const Box& box, const LineFinderSettings& settings) {
    const int w = box.width();
    const int h = box.height();
    if (h > settings.maxGlyphHeight)
        return false;
    if (h <= 4 && w >= 30)
        return false;  // horizontal rule
    if (w <= 4 && h >= 40)
        return false;  // vertical rule
    const double fill = static_cast<double>(box.pixels) / (static_cast<double>(w) * h);
    if (w >= 40 && h >= 10 && w > 3 * h && fill < 0.15)
        return false;  // hollow frame
    return true;
}

bool belongTogether(const Box& a, const Box& b, double gapFactor) {
    const int small = std::min(a.height(), b.height());
    const int large = std::max(a.height(), b.height());
    const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
    if (gap > gapFactor * large)
        return false;
    if (small * 100 >= 35 * large) {
        const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        return 2 * overlap >= small;
    }
    // A small mark (a point, a hyphen) belongs to the glyph whose height holds its middle.
    const Box& mark = a.height() < b.height() ? a : b;
    const Box& glyph = a.height() < b.height() ? b : a;
    const int middle2 = mark.top + mark.bottom;  // twice the middle
    return middle2 >= 2 * glyph.top && middle2 <= 2 * glyph.bottom;
}

// The thin upright strokes that box sides and separators make; in text they
// are "l", "I", "1" and "|".
bool isBar(const Box& box) { return box.width() <= 5 && box.height() >= 2 * box.width(); }

// Links the components that sit side by side on one line; components whose
// `kept` entry is false take no part. Pairs are only tried within grid cells
// that both reach into.
UnionFind linkLines(const std::vector<Box>& glyphs, const std::vector<char>& kept, const QSize& size,
                    double gapFactor) {
    constexpr int cellWidth = 128;
    constexpr int cellHeight = 32;
    const int columns = size.width() / cellWidth + 1;
    const int rows = size.height() / cellHeight + 1;
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(columns) * rows);
    for (int i = 0; i < static_cast<int>(glyphs.size()); ++i) {
        if (!kept[static_cast<std::size_t>(i)])
            continue;
        const Box& box = glyphs[static_cast<std::size_t>(i)];
        const int reach = static_cast<int>(gapFactor * box.height()) + 1;
        const int firstColumn = std::max(0, (box.left - reach) / cellWidth);
        const int lastColumn = std::min(columns - 1, (box.right + reach) / cellWidth);
        for (int row = box.top / cellHeight; row <= std::min(rows - 1, (box.bottom - 1) / cellHeight); ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column)
                cells[static_cast<std::size_t>(row) * columns + column].push_back(i);
        }
    }
    UnionFind groups;
    groups.reserve(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        groups.add();
    for (const std::vector<int>& cell : cells) {
        for (std::size_t i = 0; i < cell.size(); ++i) {
            for (std::size_t j = i + 1; j < cell.size(); ++j) {
                const int a = cell[i];
                const int b = cell[j];
                if (groups.find(a) != groups.find(b)
                    && belongTogether(glyphs[static_cast<std::size_t>(a)], glyphs[static_cast<std::size_t>(b)], gapFactor)) {
                    groups.unite(a, b);
                }
            }
        }
    }
    return groups;
}

// The members of each group, by the group's root.
std::vector<std::vector<int>> membersOf(UnionFind& groups, const std::vector<char>& kept) {
    std::vector<std::vector<int>> members(kept.size());
    for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
        if (kept[static_cast<std::size_t>(i)])
            members[static_cast<std::size_t>(groups.find(i))].push_back(i);
    }
    return members;
}

// The height of a line's text: the height that three quarters of its members
// that are not bars reach (in lower-case text, about the height of capitals);
// nothing when all are bars.
std::optional<int> textHeight(const std::vector<Box>& glyphs, const std::vector<int>& members) {
    std::vector<int> heights;
    for (int i : members) {
        const Box& box = glyphs[static_cast<std::size_t>(i)];
        if (!isBar(box))
            heights.push_back(box.height());
    }
    if (heights.empty())
        return std::nullopt;
    const auto quartile = heights.begin() + static_cast<std::ptrdiff_t>(3 * (heights.size() - 1) / 4);
    std::nth_element(heights.begin(), quartile, heights.end());
    return *quartile;
}

// Where most of a line's glyphs end: its baseline (exclusive, as a box's bottom).
int baselineOf(const std::vector<Box>& glyphs, const std::vector<int>& members) {
    std::vector<int> bottoms;
    for (int i : members)
        bottoms.push_back(glyphs[static_cast<std::size_t>(i)].bottom);
    const auto middle = bottoms.begin() + static_cast<std::ptrdiff_t>(bottoms.size() / 2);
    std::nth_element(bottoms.begin(), middle, bottoms.end());
    return *middle;
}

// The most figures (digits, capitals) a line could hold in a row with no
// lower-case letter between them, read from its columns. A figure has ink
// near the top of the line, as capitals, digits and tall letters have; a
// lower-case letter has ink from about the middle of the line down to its
// baseline and none near the top. Each stretch of columns with ink near the
// top counts one figure, and more when it is wider than a narrow figure; a
// stretch of lower-case letters as wide as a narrow letter ends the row,
// while blanks, hyphens, dots, commas, colons, slashes and brackets do not.
// A number is such a row; a line of words has short ones, whatever its length.
int figuresInARow(const QImage& gray, const Box& line, int baseline) {
    constexpr double narrowFigure = 0.5;  // width over height
    constexpr double narrowLetter = 0.3;
    const int height = baseline - line.top;
    if (height < 4)
        return std::numeric_limits<int>::max();  // too small to tell: read it
    // The background: what most of a rim just outside the line's box holds.
    const int background =
        backgroundLevel(gray, QRect(line.left, line.top, line.width(), line.height()).adjusted(-2, -2, 2, 2).intersected(gray.rect()));
    const auto inkBetween = [&](int x, int from, int to) {
        for (int y = std::max(line.top, from); y < std::min(line.bottom, to); ++y) {
            if (std::abs(gray.constScanLine(y)[x] - background) >= 40)
                return true;
        }
        return false;
    };
    const int topEnd = line.top + std::max(1, static_cast<int>(0.3 * height));
    const int middleFrom = line.top + static_cast<int>(0.55 * height);
    const int middleTo = line.top + static_cast<int>(0.8 * height);
    const int baseFrom = baseline - std::max(1, static_cast<int>(0.15 * height));
    double row = 0;
    double most = 0;
    int top = 0;    // columns of the stretch with ink near the top
    int lower = 0;  // columns of lower-case letters since the last figure
    const auto endFigure = [&] {
        if (top == 0)
            return;
        row += std::max(1.0, top / (narrowFigure * height));
        most = std::max(most, row);
        top = 0;
        lower = 0;
    };
    for (int x = line.left; x < line.right; ++x) {
        if (inkBetween(x, line.top, topEnd)) {
            ++top;
            continue;
        }
        endFigure();
        if (inkBetween(x, middleFrom, middleTo) && inkBetween(x, baseFrom, baseline) && ++lower >= narrowLetter * height)
            row = 0;
    }
    endFigure();
    return static_cast<int>(most);
}

} // namespace

int backgroundLevel(const QImage& gray, const QRect& crop) {
    std::array<int, 256> histogram{};
    int count = 0;
    auto add = [&](int x, int y) {
        ++histogram[gray.constScanLine(y)[x]];
        ++count;
    };
    for (int x = crop.left(); x <= crop.right(); ++x) {
        add(x, crop.top());
        add(x, crop.bottom());
    }
    for (int y = crop.top() + 1; y < crop.bottom(); ++y) {
        add(crop.left(), y);
        add(crop.right(), y);
    }
    int seen = 0;
    for (int value = 0; value < 256; ++value) {
        seen += histogram[static_cast<std::size_t>(value)];
        if (2 * seen >= count)
            return value;
    }
    return 255;
}

std::vector<QRect> findTextLines(const QImage& gray, const LineFinderSettings& settings) {
    std::vector<QRect> boxes;
    for (const TextLine& line : findTextLineShapes(gray, settings))
        boxes.push_back(line.box);
    return boxes;
}

std::vector<TextLine> findTextLineShapes(const QImage& gray, const LineFinderSettings& settings) {
    if (gray.isNull() || gray.format() != QImage::Format_Grayscale8)
        return {};
    std::vector<Box> glyphs;
    for (const Box& box : edgeComponents(gray, settings.edgeThreshold, settings.maxGlyphEdgeRun)) {
        if (isGlyph(box, settings))
            glyphs.push_back(box);
    }

    // First the lines as the components link up; then whatever is much
    // taller than its line's text leaves, and the rest link up again, so that
    // a box's side or a bubble's arc neither joins a line nor bridges two.
    std::vector<char> kept(glyphs.size(), 1);
    UnionFind first = linkLines(glyphs, kept, gray.size(), settings.linkGapFactor);
    for (const std::vector<int>& members : membersOf(first, kept)) {
        const auto height = textHeight(glyphs, members);
        for (int i : members) {
            const Box& member = glyphs[static_cast<std::size_t>(i)];
            const double factor = isBar(member) ? settings.barOversizeFactor : settings.oversizeFactor;
            if (!height || member.height() > factor * *height)
                kept[static_cast<std::size_t>(i)] = 0;
        }
    }
    UnionFind groups = linkLines(glyphs, kept, gray.size(), settings.linkGapFactor);

    std::vector<TextLine> result;
    for (const std::vector<int>& members : membersOf(groups, kept)) {
        if (members.empty() || !textHeight(glyphs, members))
            continue;
        Box line = glyphs[static_cast<std::size_t>(members.front())];
        for (int i : members) {
            const Box& glyph = glyphs[static_cast<std::size_t>(i)];
            line.left = std::min(line.left, glyph.left);
            line.top = std::min(line.top, glyph.top);
            line.right = std::max(line.right, glyph.right);
            line.bottom = std::max(line.bottom, glyph.bottom);
        }
        if (line.height() >= settings.minLineHeight && line.width() >= settings.minLineWidth)
            result.push_back(TextLine{QRect(line.left, line.top, line.width(), line.height()),
                                      figuresInARow(gray, line, baselineOf(glyphs, members))});
    }
    std::sort(result.begin(), result.end(), [](const TextLine& a, const TextLine& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    return result;
}

} // namespace kelvane::ocr
