#include "app/views/SessionViewImages.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace tessera {

namespace {

const QColor Green(52, 199, 89);
const QColor Red(255, 59, 48);
const QColor Grey(142, 142, 147);

QImage canvas(int width, int height, const std::function<void(QPainter&, QRectF)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QRectF(0, 0, width, height));
    return image;
}

void circle(QPainter& painter, const QRectF& bounds, const QColor& colour, bool filled) {
    const QRectF inner = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
    } else {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(inner);
}

void check(QPainter& painter, const QRectF& bounds, const QColor& colour) {
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(bounds.left() + bounds.width() * 0.28, bounds.center().y());
    path.lineTo(bounds.left() + bounds.width() * 0.45, bounds.top() + bounds.height() * 0.68);
    path.lineTo(bounds.left() + bounds.width() * 0.74, bounds.top() + bounds.height() * 0.32);
    painter.drawPath(path);
}

void cross(QPainter& painter, const QRectF& bounds, const QColor& colour) {
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF inner = bounds.adjusted(bounds.width() * 0.32, bounds.height() * 0.32, -bounds.width() * 0.32, -bounds.height() * 0.32);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
}

// A screen (a Mac) or a handheld outline, in the colour.
void device(QPainter& painter, const QRectF& bounds, const QColor& colour, bool handheld) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    if (handheld) {
        const QRectF body(bounds.center().x() - bounds.width() * 0.25, bounds.top() + 2, bounds.width() * 0.5, bounds.height() - 4);
        painter.drawRoundedRect(body, 4, 4);
    } else {
        const QRectF screen(bounds.left() + 2, bounds.top() + 2, bounds.width() - 4, bounds.height() * 0.7);
        painter.drawRoundedRect(screen, 3, 3);
        painter.drawLine(QPointF(bounds.center().x(), screen.bottom()), QPointF(bounds.center().x(), bounds.bottom() - 3));
        painter.drawLine(QPointF(bounds.center().x() - bounds.width() * 0.2, bounds.bottom() - 2),
                         QPointF(bounds.center().x() + bounds.width() * 0.2, bounds.bottom() - 2));
    }
}

const std::map<QString, std::function<QImage()>>& images() {
    static const std::map<QString, std::function<QImage()>> table{
        {"macOSIcon_normal", [] { return canvas(46, 45, [](QPainter& p, QRectF r) { device(p, r, QColor(60, 60, 60), false); }); }},
        {"iOSIcon_normal", [] { return canvas(42, 45, [](QPainter& p, QRectF r) { device(p, r, QColor(60, 60, 60), true); }); }},
        {"computerPicture_large", [] { return canvas(64, 62, [](QPainter& p, QRectF r) { device(p, r, QColor(60, 60, 60), false); }); }},
        {"greyiMacIcon_medium", [] { return canvas(43, 68, [](QPainter& p, QRectF r) { device(p, r, Grey, false); }); }},
        {"AlertCautionIcon", [] {
             return canvas(45, 50, [](QPainter& p, QRectF r) {
                 QPainterPath triangle;
                 triangle.moveTo(r.center().x(), r.top() + 4);
                 triangle.lineTo(r.right() - 2, r.bottom() - 6);
                 triangle.lineTo(r.left() + 2, r.bottom() - 6);
                 triangle.closeSubpath();
                 p.fillPath(triangle, QColor(255, 204, 0));
             });
         }},
        {"macOSIcon_selected", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, QColor(0, 122, 255), true); }); }},
        {"macOSIcon_unselected", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, Grey, true); }); }},
        {"macOSIcon_disabled", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, QColor(210, 210, 210), true); }); }},
        {"iOSIcon_selected", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, QColor(0, 122, 255), true); }); }},
        {"iOSIcon_unselected", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, Grey, true); }); }},
        {"iOSIcon_disabled", [] { return canvas(22, 22, [](QPainter& p, QRectF r) { circle(p, r, QColor(210, 210, 210), true); }); }},
        {"greenSuccessIcon_big", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Green, false); check(p, r, Green); }); }},
        {"greenFilledSuccessIcon_big", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Green, true); check(p, r, Qt::white); }); }},
        {"redXErrorIcon", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Red, false); cross(p, r, Red); }); }},
        {"redFilledXErrorIcon", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Red, true); cross(p, r, Qt::white); }); }},
        {"greyFilledCircle", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Grey, true); }); }},
        {"greyBorderedCircle_big", [] { return canvas(21, 21, [](QPainter& p, QRectF r) { circle(p, r, Grey, false); }); }},
        {"greyCheckIcon", [] { return canvas(24, 24, [](QPainter& p, QRectF r) { circle(p, r, Grey, true); check(p, r, Qt::white); }); }},
        {"greyCrossIcon", [] { return canvas(24, 24, [](QPainter& p, QRectF r) { circle(p, r, Grey, true); cross(p, r, Qt::white); }); }},
        {"greyEmptyIcon", [] { return canvas(24, 24, [](QPainter& p, QRectF r) { circle(p, r, Grey, false); }); }},
        {"dottedLine", [] {
             return canvas(105, 1, [](QPainter& p, QRectF r) {
                 for (int x = 0; x < int(r.width()); x += 4)
                     p.fillRect(QRectF(x, 0, 2, 1), Grey);
             });
         }},
    };
    return table;
}

} // namespace

std::optional<QImage> sessionViewImageNamed(const QString& name) {
    const auto found = images().find(name);
    if (found == images().end())
        return std::nullopt;
    return found->second();
}

} // namespace tessera
