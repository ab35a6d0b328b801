#include "app/window/MaskBlurEffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessera {

namespace {

// The small copy's box blur: each pass gives every pixel the mean of the
// `reach` pixels on either side along one axis, the edge's pixel standing
// for those beyond it. Three passes each way come close to a Gaussian.
void boxPass(QImage& image, int reach, bool horizontal) {
    const int length = horizontal ? image.width() : image.height();
    const int lines = horizontal ? image.height() : image.width();
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    const int span = 2 * reach + 1;
    for (int index = 0; index < lines; ++index) {
        const auto pixel = [&](int at) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(index))[at]
                              : reinterpret_cast<QRgb*>(image.scanLine(at))[index];
        };
        for (int at = 0; at < length; ++at)
            line[std::size_t(at)] = pixel(at);
        const auto clamped = [&](int at) { return line[std::size_t(std::clamp(at, 0, length - 1))]; };
        int sum[4] = {0, 0, 0, 0};
        for (int at = -reach; at <= reach; ++at) {
            const QRgb value = clamped(at);
            sum[0] += qAlpha(value);
            sum[1] += qRed(value);
            sum[2] += qGreen(value);
            sum[3] += qBlue(value);
        }
        for (int at = 0; at < length; ++at) {
            pixel(at) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            const QRgb leaving = clamped(at - reach);
            const QRgb coming = clamped(at + reach + 1);
            sum[0] += qAlpha(coming) - qAlpha(leaving);
            sum[1] += qRed(coming) - qRed(leaving);
            sum[2] += qGreen(coming) - qGreen(leaving);
            sum[3] += qBlue(coming) - qBlue(leaving);
        }
    }
}

// Each pixel of the small copy stands for this many of the area's on a side.
constexpr qreal ScaleShareOfRadius = 6;
// The small copy's blur reach, in its pixels.
constexpr int SmallReach = 3;

// The small copy of `source`, blurred: drawn as large as the source, it is
// the source blurred at `radius`.
QImage smallBlurred(const QImage& source, qreal radius) {
    const qreal scale = std::max<qreal>(1, radius / ScaleShareOfRadius);
    const QSize small(std::max(1, int(std::lround(source.width() / scale))), std::max(1, int(std::lround(source.height() / scale))));
    // Premultiplied, so that a mean of pixels is the mean of what they show.
    QImage copy = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(copy, SmallReach, true);
        boxPass(copy, SmallReach, false);
    }
    return copy;
}

} // namespace

void MaskBlurEffect::draw(QPainter* painter) {
    if (blurRadius() <= 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QImage copy = smallBlurred(source.toImage(), blurRadius());
    // Drawn in device pixels, where the source was taken.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRect(offset, source.size()), copy);
    painter->setWorldTransform(restore);
}

} // namespace tessera
