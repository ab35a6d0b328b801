#include "ocr/TesseractLineRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <array>

namespace kelvane::ocr {

namespace {

// Small text is enlarged before reading: Tesseract reads lines of this
// height or more best.
constexpr int preferredGlyphHeight = 24;
constexpr int borderWidth = 8;

// Copies the crop into a Leptonica image, dark text on light background,
// enlarged by `scale`.
Pix* linePix(const QImage& gray, const QRect& crop, int scale, bool invert) {
    Pix* pix = pixCreate(crop.width() * scale, crop.height() * scale, 8);
    const int wordsPerLine = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < crop.height(); ++y) {
        const uchar* in = gray.constScanLine(crop.top() + y) + crop.left();
        for (int sy = 0; sy < scale; ++sy) {
            l_uint32* out = data + static_cast<std::ptrdiff_t>(y * scale + sy) * wordsPerLine;
            for (int x = 0; x < crop.width(); ++x) {
                const uchar value = invert ? static_cast<uchar>(255 - in[x]) : in[x];
                for (int sx = 0; sx < scale; ++sx)
                    SET_DATA_BYTE(out, x * scale + sx, value);
            }
        }
    }
    Pix* bordered = pixAddBorder(pix, borderWidth * scale, 255);
    pixDestroy(&pix);
    return bordered;
}

// Light text on a dark background is read inverted: the crop's rim tells
// the background.
bool hasDarkBackground(const QImage& gray, const QRect& crop) {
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
            return value < 128;
    }
    return false;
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
    api.SetVariable("debug_file", "/dev/null");
    api.SetVariable("user_defined_dpi", "96");
    // Polarity is settled before reading; a second, inverted pass only costs time.
    api.SetVariable("tessedit_do_invert", "0");
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
}

TesseractLineRecognizer::~TesseractLineRecognizer() {
    if (engine_->ready)
        engine_->api.End();
}

bool TesseractLineRecognizer::isReady() const { return engine_->ready; }

QRect TesseractLineRecognizer::cropFor(const QRect& box, const QSize& frame) {
    const int vertical = std::max(2, box.height() / 5);
    const int horizontal = std::max(4, box.height() / 2);
    return box.adjusted(-horizontal, -vertical, horizontal, vertical).intersected(QRect(QPoint(0, 0), frame));
}

std::optional<LineText> TesseractLineRecognizer::recognizeLine(const QImage& gray, const QRect& box) {
    if (!engine_->ready)
        return std::nullopt;
    // Tesseract's parallel regions run on this thread alone.
    omp_set_max_active_levels(0);

    const QRect crop = cropFor(box, gray.size());
    const int scale = box.height() < preferredGlyphHeight ? 2 : 1;
    Pix* pix = linePix(gray, crop, scale, hasDarkBackground(gray, crop));
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(pix);
    const bool recognized = api.Recognize(nullptr) == 0;

    LineText line;
    std::unique_ptr<tesseract::ResultIterator> it(recognized ? api.GetIterator() : nullptr);
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        line.confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
        const int offset = borderWidth * scale;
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
            const QRect frameBox(crop.left() + (left - offset) / scale, crop.top() + (top - offset) / scale,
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
