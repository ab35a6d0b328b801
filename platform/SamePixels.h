#pragma once

// Whether two images hold the same pixels: the same image unchanged since
// (its cache key), or the same size, format and bytes. Two null images are
// the same.

#include <QImage>

#include <cstring>

namespace platform {

inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.cacheKey() == b.cacheKey())
        return true;
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto row = (std::size_t(a.width()) * std::size_t(a.depth()) + 7) / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    }
    return true;
}

} // namespace platform
