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
    QImage gray(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = gray.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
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

    // Sums of three neighbours across each row, then down each column: 3x3 sums.
    std::vector<uint16_t> rowSums(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = gray.constScanLine(y);
        uint16_t* sums = &rowSums[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const int left = line[std::max(0, x - 1)];
            const int right = line[std::min(width - 1, x + 1)];
            sums[x] = static_cast<uint16_t>(left + line[x] + right);
        }
    }

    // Thresholds in units of nine times a gray level, to stay in integers.
    const int noise = static_cast<int>(std::lround(settings.noiseLevel * 255.0 * 9.0));
    const int sharpness = static_cast<int>(std::lround(settings.sharpness * 1024.0));

    QImage result(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const uint16_t* above = &rowSums[static_cast<std::size_t>(std::max(0, y - 1)) * width];
        const uint16_t* here = &rowSums[static_cast<std::size_t>(y) * width];
        const uint16_t* below = &rowSums[static_cast<std::size_t>(std::min(height - 1, y + 1)) * width];
        const uchar* in = gray.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sum9 = above[x] + here[x] + below[x];
            const int difference9 = 9 * in[x] - sum9;
            int value;
            if (std::abs(difference9) < noise)
                value = (sum9 + 4) / 9;
            else
                value = in[x] + (difference9 * sharpness) / (9 * 1024);
            out[x] = static_cast<uchar>(std::clamp(value, 0, 255));
        }
    }
    return result;
}

} // namespace kelvane
