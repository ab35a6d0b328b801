// The mask's blur as the window paints it: a card's figures under it are a
// smooth wash of the area's colours, the area stays opaque to its edges, and
// what lies far from the figures keeps its colour.

#include "app/window/MaskBlurEffect.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A white area with a card's number in black across its top half.
class CardArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QFont font = painter.font();
        font.setPixelSize(std::max(8, height() / 20));
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int y = font.pixelSize(); y < height() / 2; y += font.pixelSize() * 2)
            painter.drawText(8, y, QStringLiteral("4111 1111 1111 1111  12/29  CVV 123"));
    }
};

// The grab of `size` with the area under the mask's blur, as the window is drawn.
QImage maskedGrab(const QSize& size) {
    QWidget window;
    window.resize(size + QSize(40, 40));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* area = new CardArea(&window);
    area->setGeometry(QRect(QPoint(20, 20), size));
    auto* blur = new tessera::MaskBlurEffect;
    blur->setBlurRadius(50);
    area->setGraphicsEffect(blur);
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(area->geometry());
}

TEST(MaskBlurEffect, TheFiguresUnderItAreAWashAndTheAreaStaysOpaqueWithItsOwnColours) {
    const QImage shown = maskedGrab(QSize(1280, 800));
    ASSERT_EQ(shown.size(), QSize(1280, 800));
    int darkest = 255, lightest = 0, reddish = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor colour = shown.pixelColor(x, y);
            if (y < 360 && x > 30 && x < 600) {
                darkest = std::min(darkest, qGray(colour.rgb()));
                lightest = std::max(lightest, qGray(colour.rgb()));
            }
            // The window's red behind the area never shows through its edges.
            reddish += colour.red() - colour.green() > 30;
        }
    // Black figures on white: under the blur no stroke stands out of its surroundings.
    EXPECT_LT(lightest - darkest, 60) << "darkest " << darkest << ", lightest " << lightest;
    // The figures' grey, not a plate of some other colour.
    EXPECT_GT(darkest, 120);
    EXPECT_EQ(reddish, 0);
    // Far below the figures the area is as white as it was.
    EXPECT_GE(qGray(shown.pixel(640, 760)), 250);
}

TEST(MaskBlurEffect, AnAreaSmallerThanTheRadiusIsBlurredAtItsOwnSize) {
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(3, 400)}) {
        const QImage shown = maskedGrab(size);
        ASSERT_EQ(shown.size(), size);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                EXPECT_LT(shown.pixelColor(x, y).red() - shown.pixelColor(x, y).green(), 30) << size.width() << "x" << size.height();
    }
}

} // namespace
