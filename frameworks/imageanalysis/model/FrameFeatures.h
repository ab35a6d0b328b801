#pragma once

// What the frame classifier sees of a frame: the frame stretched onto a small
// grid (scale-fill), with the mean brightness and the mean local contrast of
// each cell, both from 0 to 1.

#include <QImage>

#include <vector>

namespace kelvane::model {

inline constexpr int gridWidth = 32;
inline constexpr int gridHeight = 18;
inline constexpr int featureCount = 2 * gridWidth * gridHeight;

// Brightness of every cell row by row, then contrast of every cell.
std::vector<float> frameFeatures(const QImage& frame);

} // namespace kelvane::model
