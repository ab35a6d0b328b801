#include "pipeline/ImagePreprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace kelvane {

namespace {

// Rec. 709 luma weights in 16.16 fixed point; they sum to 65536.
constexpr uint32_t redWeight = 13926;    // 0.2125
constexpr uint32_t greenWeight = 46884;  // 0.7154
constexpr uint32_t blueWeight = 4726;    // 0.0721

// One row of an RGB32 or ARGB32 image as gray levels.
void luminanceRow(const QImage& rgb, int y, uchar* out) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
        const QRgb p = in[x];
        out[x] = static_cast<uchar>((redWeight * qRed(p) + greenWeight * qGreen(p) + blueWeight * qBlue(p) + 32768) >> 16);
    }
}

bool isRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

// The denoising filter over gray rows, a row at a time. The sums of three
// neighbours across a row (edges repeat their pixel) are kept for three rows
// at a time, which give the 3x3 sums.
class Denoiser {
public:
    Denoiser(int width, int height, const DenoiseSettings& settings)
        : width_(width), height_(height),
          // Thresholds in units of nine times a gray level, to stay in integers.
          noise_(static_cast<int>(std::lround(settings.noiseLevel * 255.0 * 9.0))),
          sharpness_(static_cast<int>(std::lround(settings.sharpness * 1024.0))),
          sums_(static_cast<std::size_t>(3) * width) {}

    // The gray row y (clamped into the image) gives its sums.
    void addRow(int y, const uchar* line) {
        uint16_t* out = &sums_[static_cast<std::size_t>((y + 3) % 3) * width_];
        if (width_ == 1) {
            out[0] = static_cast<uint16_t>(3 * line[0]);
            return;
        }
        out[0] = static_cast<uint16_t>(2 * line[0] + line[1]);
        for (int x = 1; x < width_ - 1; ++x)
            out[x] = static_cast<uint16_t>(line[x - 1] + line[x] + line[x + 1]);
        out[width_ - 1] = static_cast<uint16_t>(line[width_ - 2] + 2 * line[width_ - 1]);
    }

    // Row y of the result, once rows y - 1, y and y + 1 were added.
    void filterRow(int y, const uchar* in, uchar* out) const {
        const uint16_t* above = &sums_[static_cast<std::size_t>((y + 2) % 3) * width_];
        const uint16_t* here = &sums_[static_cast<std::size_t>(y % 3) * width_];
        const uint16_t* below = &sums_[static_cast<std::size_t>((y + 1) % 3) * width_];
        for (int x = 0; x < width_; ++x) {
            const int sum9 = above[x] + here[x] + below[x];
            const int difference9 = 9 * in[x] - sum9;
            const int smoothed = (sum9 + 4) / 9;
            const int sharpened = in[x] + (difference9 * sharpness_) / (9 * 1024);
            const int value = std::abs(difference9) < noise_ ? smoothed : sharpened;
            out[x] = static_cast<uchar>(std::clamp(value, 0, 255));
        }
    }

    int height() const { return height_; }

private:
    int width_;
    int height_;
    int noise_;
    int sharpness_;
    std::vector<uint16_t> sums_;
};

// A frame's rows are worked out in strips side by side, each strip on a
// thread of its own (the first on the caller's): on a busy machine each
// thread gets its own share of the cores. A strip has at least this many
// rows, so that a small image or a few changed rows stay on one thread.
constexpr int minimumStripRows = 128;
constexpr int maximumStrips = 8;

int stripsFor(int rows, int strips) {
    if (strips > 0)
        return std::clamp(strips, 1, std::max(1, rows));
    return std::clamp(rows / minimumStripRows, 1, maximumStrips);
}

// Calls work(first, end) for each strip of rows [0, height); returns once all
// are done.
template <typename Work>
void inStrips(int height, int strips, const Work& work) {
    const int count = stripsFor(height, strips);
    const auto edge = [&](int strip) { return static_cast<int>(static_cast<long long>(height) * strip / count); };
    std::vector<std::jthread> others;
    others.reserve(static_cast<std::size_t>(count - 1));
    for (int strip = 1; strip < count; ++strip)
        others.emplace_back([&work, first = edge(strip), end = edge(strip + 1)] { work(first, end); });
    work(0, edge(1));
}

// Rows [first, end) of the result, from the gray rows `row(y)` (y clamped
// into the image by the caller's function).
template <typename Row>
void denoiseRows(const DenoiseSettings& settings, int width, int height, int first, int end, const Row& row, QImage& result) {
    Denoiser denoiser(width, height, settings);
    denoiser.addRow(first - 1, row(first - 1));
    denoiser.addRow(first, row(first));
    for (int y = first; y < end; ++y) {
        denoiser.addRow(y + 1, row(y + 1));
        denoiser.filterRow(y, row(y), result.scanLine(y));
    }
}

} // namespace

namespace {

QImage stripedLuminance(const QImage& image, int strips) {
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    const QImage rgb = isRgb32(image) ? image : image.convertToFormat(QImage::Format_RGB32);
    QImage gray(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    inStrips(rgb.height(), strips, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            luminanceRow(rgb, y, gray.scanLine(y));
    });
    return gray;
}

} // namespace

QImage luminance(const QImage& image) {
    if (image.isNull())
        return {};
    return stripedLuminance(image, 1);
}

std::optional<QImage> denoiseAndGrayScale(const QImage& image, const DenoiseSettings& settings) {
    if (image.isNull())
        return std::nullopt;
    // The gray image is whole before any strip reads its neighbours' rows.
    const QImage gray = stripedLuminance(image, settings.strips);
    const int height = gray.height();
    const auto row = [&](int y) { return gray.constScanLine(std::clamp(y, 0, height - 1)); };
    QImage result(gray.width(), height, QImage::Format_Grayscale8);
    inStrips(height, settings.strips,
             [&](int first, int end) { denoiseRows(settings, gray.width(), height, first, end, row, result); });
    return result;
}

std::optional<QImage> denoiseAndGrayScale(const QImage& image, const DenoiseSettings& settings, const QImage& previousImage,
                                          const QImage& previousResult) {
    if (image.isNull() || !isRgb32(image) || previousImage.format() != image.format() || previousImage.size() != image.size()
        || previousResult.format() != QImage::Format_Grayscale8 || previousResult.size() != image.size())
        return denoiseAndGrayScale(image, settings);
    const int width = image.width();
    const int height = image.height();
    const auto bytes = static_cast<std::size_t>(width) * 4;
    // A result row changes only when a row next to it, or itself, did.
    std::vector<char> changed(static_cast<std::size_t>(height), 0);
    inStrips(height, settings.strips, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            changed[static_cast<std::size_t>(y)] = std::memcmp(image.constScanLine(y), previousImage.constScanLine(y), bytes) != 0;
    });
    const auto changedRows = std::count(changed.begin(), changed.end(), char(1));
    if (changedRows == 0)
        return previousResult;
    const auto touched = [&](int y) {
        for (int near = std::max(0, y - 1); near <= std::min(height - 1, y + 1); ++near) {
            if (changed[static_cast<std::size_t>(near)])
                return true;
        }
        return false;
    };
    QImage result = previousResult.copy();
    // A few changed rows are worked on one thread; a frame that changed
    // throughout, in strips.
    const int strips = settings.strips > 0 ? settings.strips
                       : changedRows < 2 * minimumStripRows ? 1
                                                            : 0;
    inStrips(height, strips, [&](int first, int end) {
        Denoiser denoiser(width, height, settings);
        // The gray rows that a worked row needs, made from the new frame.
        std::vector<uchar> rows(static_cast<std::size_t>(3) * width);
        const auto grayRow = [&](int y) {
            const int clamped = std::clamp(y, 0, height - 1);
            uchar* row = &rows[static_cast<std::size_t>((y + 3) % 3) * width];
            luminanceRow(image, clamped, row);
            return row;
        };
        int ready = std::numeric_limits<int>::min();  // the last row whose gray row and sums are at hand
        for (int y = first; y < end; ++y) {
            if (!touched(y))
                continue;
            for (int next = std::max(y - 1, ready + 1); next <= y + 1; ++next)
                denoiser.addRow(next, grayRow(next));
            ready = y + 1;
            denoiser.filterRow(y, &rows[static_cast<std::size_t>((y + 3) % 3) * width], result.scanLine(y));
        }
    });
    return result;
}

} // namespace kelvane
