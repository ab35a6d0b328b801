#include "model/FrameFeatures.h"

#include "pipeline/ImagePreprocessor.h"

#include <algorithm>
#include <cstdlib>

namespace kelvane::model {

namespace {
// Every second pixel of every second row is enough for cell averages.
constexpr int sampleStep = 2;
// Contrast is strong well before the largest step: scale it up, then clip.
constexpr float contrastGain = 4.0f;
} // namespace

std::vector<float> frameFeatures(const QImage& frame) {
    std::vector<float> features(featureCount, 0.0f);
    const QImage gray = luminance(frame);
    if (gray.isNull())
        return features;
    const int width = gray.width();
    const int height = gray.height();
    for (int row = 0; row < gridHeight; ++row) {
        const int top = row * height / gridHeight;
        const int bottom = std::max(top + 1, (row + 1) * height / gridHeight);
        for (int column = 0; column < gridWidth; ++column) {
            const int left = column * width / gridWidth;
            const int right = std::max(left + 1, (column + 1) * width / gridWidth);
            long brightness = 0;
            long contrast = 0;
            long samples = 0;
            for (int y = top; y < bottom && y < height; y += sampleStep) {
                const uchar* line = gray.constScanLine(y);
                const uchar* below = gray.constScanLine(std::min(height - 1, y + 1));
                for (int x = left; x < right && x < width; x += sampleStep) {
                    const int value = line[x];
                    const int rightValue = line[std::min(width - 1, x + 1)];
                    brightness += value;
                    contrast += std::abs(rightValue - value) + std::abs(below[x] - value);
                    ++samples;
                }
            }
            const std::size_t cell = static_cast<std::size_t>(row) * gridWidth + column;
            const float n = static_cast<float>(std::max(1L, samples));
            features[cell] = static_cast<float>(brightness) / (255.0f * n);
            features[gridWidth * gridHeight + cell] =
                std::min(1.0f, contrastGain * static_cast<float>(contrast) / (2.0f * 255.0f * n));
        }
    }
    return features;
}

} // namespace kelvane::model
