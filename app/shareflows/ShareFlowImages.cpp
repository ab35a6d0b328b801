#include "app/shareflows/ShareFlowImages.h"

#include <QPainter>
#include <QPainterPath>

namespace tessera {

namespace {

QImage arrow(const QColor& colour) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 18, 18));
    QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(6, 10), QPointF(14, 10));
    painter.drawLine(QPointF(10.5, 6.5), QPointF(14, 10));
    painter.drawLine(QPointF(10.5, 13.5), QPointF(14, 10));
    return image;
}

} // namespace

std::optional<QImage> shareFlowImageNamed(const QString& name) {
    if (name == QLatin1String("blueRightArrowIcon"))
        return arrow(QColor(0x00, 0x7a, 0xff));
    if (name == QLatin1String("greyRightArrowIcon"))
        return arrow(QColor(0xb0, 0xb0, 0xb0));
    return std::nullopt;
}

} // namespace tessera
