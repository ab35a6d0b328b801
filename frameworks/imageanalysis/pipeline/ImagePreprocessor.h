#pragma once

// The pre-step for low screen-quality modes: noise reduction, then colour
// removal. Our own small filter, deterministic to the bit.

#include <QImage>

#include <optional>

namespace kelvane {

struct DenoiseSettings {
    double noiseLevel = 0.02;  // differences below this (0..1) are smoothed away
    double sharpness = 0.4;    // how much larger differences are sharpened
    // The strips of rows worked out side by side; 0 lets the size of the
    // work decide. The result is the same for any count.
    int strips = 0;
};

// The luminance of an image as an 8-bit gray image (Rec. 709 weights).
QImage luminance(const QImage& image);

// Edge-preserving noise reduction of the luminance: where a pixel differs
// from its 3x3 mean by less than the noise level it takes the mean, elsewhere
// the difference is amplified by the sharpness. The result has no colour
// (saturation 0). Nothing for a null image.
std::optional<QImage> denoiseAndGrayScale(const QImage& image, const DenoiseSettings& settings);

// The same for the next frame of a sequence, given the frame before it and
// what this gave for it: only the rows near those that changed are worked
// out again. The result is the one above, to the bit.
std::optional<QImage> denoiseAndGrayScale(const QImage& image, const DenoiseSettings& settings, const QImage& previousImage,
                                          const QImage& previousResult);

} // namespace kelvane
