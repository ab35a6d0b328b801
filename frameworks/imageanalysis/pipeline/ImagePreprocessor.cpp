#include "pipeline/ImagePreprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvane {

namespace {

// Rec. 709 luma weights in 16.16 fixed point; they sum to 65536.
constexpr uint32_t redWeight = 13926;    // 0.2125
constexpr uint32_t greenWeight = 46884;  // 0.7154
constexpr uint32_t blueWeight = 4726;    // 0.0721

} // namespace

QImage luminance(const QImage& image) {
    if (image.isNull())
        return {};
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    QImage gray(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = gray.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            out[x] = static_cast<uchar>((redWeight * qRed(p) + greenWeight * qGreen(p) + blueWeight * qBlue(p) + 32768) >> 16);
        }
    }
    return gray;
}

std::optional<QImage> denoiseAndGrayScale(const QImage& image, const DenoiseSettings& settings) {
    if (image.isNull())
        return std::nullopt;
    const QImage gray = luminance(image);
    const int width = gray.width();
    const int height = gray.height();

    // Thresholds in units of nine times a gray level, to stay in integers.
    const int noise = static_cast<int>(std::lround(settings.noiseLevel * 255.0 * 9.0));
    const int sharpness = static_cast<int>(std::lround(settings.sharpness * 1024.0));

    // Sums of three neighbours across a row (edges repeat their pixel); three
    // rows of them at a time give the 3x3 sums.
    std::vector<uint16_t> sums(static_cast<std::size_t>(3) * width);
    auto rowSums = [&](int y) {
        const uchar* line = gray.constScanLine(std::clamp(y, 0, height - 1));
        uint16_t* out = &sums[static_cast<std::size_t>((y + 3) % 3) * width];
        if (width == 1) {
            out[0] = static_cast<uint16_t>(3 * line[0]);
            return;
        }
        out[0] = static_cast<uint16_t>(2 * line[0] + line[1]);
        for (int x = 1; x < width - 1; ++x)
            out[x] = static_cast<uint16_t>(line[x - 1] + line[x] + line[x + 1]);
        out[width - 1] = static_cast<uint16_t>(line[width - 2] + 2 * line[width - 1]);
    };

    QImage result(width, height, QImage::Format_Grayscale8);
    rowSums(-1);
    rowSums(0);
    for (int y = 0; y < height; ++y) {
        rowSums(y + 1);
        const uint16_t* above = &sums[static_cast<std::size_t>((y + 2) % 3) * width];
        const uint16_t* here = &sums[static_cast<std::size_t>(y % 3) * width];
        const uint16_t* below = &sums[static_cast<std::size_t>((y + 1) % 3) * width];
        const uchar* in = gray.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sum9 = above[x] + here[x] + below[x];
            const int difference9 = 9 * in[x] - sum9;
            const int smoothed = (sum9 + 4) / 9;
            const int sharpened = in[x] + (difference9 * sharpness) / (9 * 1024);
            const int value = std::abs(difference9) < noise ? smoothed : sharpened;
            out[x] = static_cast<uchar>(std::clamp(value, 0, 255));
        }
    }
    return result;
}

} // namespace kelvane
