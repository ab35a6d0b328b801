#pragma once

// The completion handlers through which the image processor reports a frame.

#include "KelvaneTypes.h"
#include "platform/Error.h"

#include <QRectF>

#include <functional>
#include <limits>
#include <optional>

namespace kelvane {

// Personal-data analysis of one frame: the verdict, the kind, the region to
// mask and the finding's rectangle in the window's content view.
using PiiCompletionHandler =
    std::function<void(const std::optional<platform::Error>& error, ImageProcessorResult result,
                       std::optional<PiiTypes> piiType, std::optional<PIIQuadrant> quadrant,
                       std::optional<QRectF> rect)>;

// Explicit-content check of one frame.
using ExplicitContentCompletionHandler =
    std::function<void(const std::optional<platform::Error>& error, ImageProcessorResult result,
                       ExplicitContentType type, double threshold, double score)>;

// The null rectangle: what a located finding reports when there is no window
// to convert it into.
inline QRectF nullRect() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return QRectF(inf, inf, 0, 0);
}

inline bool isNullRect(const QRectF& rect) {
    return rect.x() == std::numeric_limits<double>::infinity() && rect.y() == std::numeric_limits<double>::infinity();
}

} // namespace kelvane
