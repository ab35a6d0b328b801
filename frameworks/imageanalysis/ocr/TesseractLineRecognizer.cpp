#include "ocr/TesseractLineRecognizer.h"

#include "ocr/LineFinder.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kelvane::ocr {

namespace {

// The line image around the text: real pixels this far around the line's
// box, then background in proportion to the text's own height. Tesseract
// brings every line to one height before reading it, so the share of the
// image that the text takes decides how large the glyphs are read (and how
// long reading takes); these shares read small digits and short words like
// "CVV" reliably.
constexpr int cropMargin = 2;
// Lines lower than this are read enlarged twice: at their own size the
// glyphs of 11 to 13 px text are too coarse for the engine ("§" for "5").
constexpr int enlargedBelowHeight = 24;
constexpr double verticalPadding = 0.1;
constexpr double horizontalPadding = 0.3;

// Whether a pixel stands out from the background, as the line finder's edges do.
bool isInk(int value, int background) { return std::abs(value - background) >= 40; }

// The columns and rows of the crop's margin, outside the line's box, that a
// rule crosses: the border of a table cell or a field beside or under the
// text. A column is crossed when it is ink from the crop's top to its bottom,
// a row when it is ink along most of the crop's width.
std::vector<char> ruledColumns(const QImage& gray, const QRect& crop, const QRect& box, int background) {
    std::vector<char> ruled(static_cast<std::size_t>(crop.width()), 0);
    for (int x = crop.left(); x <= crop.right(); ++x) {
        if (x >= box.left() && x <= box.right())
            continue;
        bool crossed = true;
        for (int y = crop.top(); y <= crop.bottom() && crossed; ++y)
            crossed = isInk(gray.constScanLine(y)[x], background);
        ruled[static_cast<std::size_t>(x - crop.left())] = crossed;
    }
    return ruled;
}

std::vector<char> ruledRows(const QImage& gray, const QRect& crop, const QRect& box, int background) {
    std::vector<char> ruled(static_cast<std::size_t>(crop.height()), 0);
    for (int y = crop.top(); y <= crop.bottom(); ++y) {
        if (y >= box.top() && y <= box.bottom())
            continue;
        const uchar* line = gray.constScanLine(y);
        int ink = 0;
        for (int x = crop.left(); x <= crop.right(); ++x)
            ink += isInk(line[x], background);
        ruled[static_cast<std::size_t>(y - crop.top())] = 4 * ink >= 3 * crop.width();
    }
    return ruled;
}

// The crop as dark text on a light background (light text on a dark one is
// inverted), with `padX` and `padY` pixels of its background around it. A
// rule in the crop's margin is left out: it is no part of the text, and read
// with it, it becomes a "|" or "_" or changes the glyph next to it.
Pix* lineImage(const QImage& gray, const QRect& crop, const QRect& box, int padX, int padY) {
    const int background = backgroundLevel(gray, crop);
    const bool invert = background < 128;
    const auto level = [&](int value) { return static_cast<l_uint32>(invert ? 255 - value : value); };
    const std::vector<char> columns = ruledColumns(gray, crop, box, background);
    const std::vector<char> rows = ruledRows(gray, crop, box, background);
    const int width = crop.width() + 2 * padX;
    const int height = crop.height() + 2 * padY;
    Pix* pix = pixCreate(width, height, 8);
    const int wordsPerLine = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    const l_uint32 fill = level(background);
    for (int y = 0; y < height; ++y) {
        l_uint32* out = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        const int cropY = y - padY;
        const bool inside = cropY >= 0 && cropY < crop.height() && !rows[static_cast<std::size_t>(cropY)];
        const uchar* in = inside ? gray.constScanLine(crop.top() + cropY) + crop.left() : nullptr;
        for (int x = 0; x < width; ++x) {
            const int cropX = x - padX;
            const bool real = inside && cropX >= 0 && cropX < crop.width() && !columns[static_cast<std::size_t>(cropX)];
            SET_DATA_BYTE(out, x, real ? level(in[cropX]) : fill);
        }
    }
    return pix;
}

} // namespace

struct TesseractLineRecognizer::Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

TesseractLineRecognizer::TesseractLineRecognizer(QString dataPath, QStringList languages)
    : engine_(std::make_unique<Engine>()), languages_(std::move(languages)) {
    const QByteArray path = dataPath.toLocal8Bit();
    const QByteArray language = languages_.join(u'+').toLatin1();
    engine_->ready = engine_->api.Init(path.constData(), language.constData(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!engine_->ready)
        return;
    tesseract::TessBaseAPI& api = engine_->api;
    // Where Tesseract writes its messages is one setting of the whole
    // process, set once: recognizers are made on several threads at once.
    static std::once_flag quiet;
    std::call_once(quiet, [&api] { api.SetVariable("debug_file", "/dev/null"); });
    api.SetVariable("user_defined_dpi", "96");
    // Polarity is settled before reading; a second, inverted pass only costs time.
    api.SetVariable("tessedit_do_invert", "0");
    // The image is one line. Read as raw glyphs, without Tesseract's own
    // finding of the line's baseline and words, small text in table cells
    // gains or loses glyphs at its start ("—§500" for "5500"), at no saving.
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
}

TesseractLineRecognizer::~TesseractLineRecognizer() {
    if (engine_->ready)
        engine_->api.End();
}

void TesseractLineRecognizer::keepTesseractOnThisThread() {
    // The setting belongs to the OpenMP runtime that Tesseract was built
    // with, which is found among the libraries it brought in. Linking one of
    // our own could load a second runtime that Tesseract never asks, and
    // whose threads end badly when the process exits.
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

bool TesseractLineRecognizer::isReady() const { return engine_->ready; }

QRect TesseractLineRecognizer::cropFor(const QRect& box, const QSize& frame) {
    return box.adjusted(-cropMargin, -cropMargin, cropMargin, cropMargin).intersected(QRect(QPoint(0, 0), frame));
}

std::optional<LineText> TesseractLineRecognizer::recognizeLine(const QImage& gray, const QRect& box) {
    if (!engine_->ready)
        return std::nullopt;
    keepTesseractOnThisThread();

    const QRect crop = cropFor(box, gray.size());
    const int padX = static_cast<int>(std::lround(horizontalPadding * box.height()));
    const int padY = static_cast<int>(std::lround(verticalPadding * box.height()));
    Pix* pix = lineImage(gray, crop, box, padX, padY);
    const int scale = box.height() < enlargedBelowHeight ? 2 : 1;
    if (scale > 1) {
        Pix* enlarged = pixScale(pix, scale, scale);
        pixDestroy(&pix);
        pix = enlarged;
    }
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(pix);
    const bool recognized = api.Recognize(nullptr) == 0;

    LineText line;
    std::unique_ptr<tesseract::ResultIterator> it(recognized ? api.GetIterator() : nullptr);
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        line.confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !line.text.isEmpty()) {
                line.text += u' ';
                line.characterBoxes.emplace_back();
            }
            std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!symbol || !it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
                continue;
            const QString text = QString::fromUtf8(symbol.get());
            const QRect frameBox(crop.left() + left / scale - padX, crop.top() + top / scale - padY,
                                 std::max(1, (right - left) / scale), std::max(1, (bottom - top) / scale));
            line.text += text;
            for (qsizetype i = 0; i < text.size(); ++i)
                line.characterBoxes.push_back(frameBox);
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    api.Clear();
    pixDestroy(&pix);
    if (line.text.trimmed().isEmpty())
        return std::nullopt;
    return line;
}

} // namespace kelvane::ocr
