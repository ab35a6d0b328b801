// The frame buffer: an ordinary screen is kept as it is; a screen beyond the
// pixel budget is kept at a fraction of its size, each kept pixel the average
// of those it stands for, and drawn from the screen's own coordinates.

#include "platform/screensharing/ScreenSharingFrameBuffer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using platform::screensharing::PixelLayout;
using platform::screensharing::ScreenSharingFrameBuffer;

namespace {

TEST(FrameBuffer, KeepsOrdinaryScreensWholeAndTheLargestAtAFraction) {
    ScreenSharingFrameBuffer buffer;
    buffer.reset(QSize(4096, 4096));
    EXPECT_EQ(buffer.storedSize(), QSize(4096, 4096));
    buffer.reset(QSize(4097, 4096));
    EXPECT_EQ(buffer.size(), QSize(4097, 4096));
    EXPECT_EQ(buffer.storedSize(), QSize(2049, 2048));
    buffer.reset(QSize(8192, 8192));
    EXPECT_EQ(buffer.storedSize(), QSize(4096, 4096));
    EXPECT_LE(qint64(buffer.storedSize().width()) * buffer.storedSize().height(), ScreenSharingFrameBuffer::MaximumStoredPixels);
}

// In the frame's own pixel layout and in a device's other one (red in the
// first byte), whose pixels the frame puts in order as it keeps them.
TEST(FrameBuffer, AKeptPixelIsTheAverageOfTheScreenPixelsItStandsFor) {
    for (const PixelLayout layout : {PixelLayout{}, PixelLayout{0, 8, 16}}) {
        SCOPED_TRACE(layout.redShift);
        const auto rgb = [&](quint32 red, quint32 green, quint32 blue) {
            return red << layout.redShift | green << layout.greenShift | blue << layout.blueShift;
        };
        ScreenSharingFrameBuffer buffer;
        const QSize screen(4097, 4100);  // a half: kept 2049 by 2050, the last column and row of one pixel each
        buffer.reset(screen);
        ASSERT_EQ(buffer.storedSize(), QSize(2049, 2050));
        // The screen's buffer as the connection holds it; the unused byte holds anything.
        std::vector<quint32> pixels(std::size_t(screen.width()) * screen.height(), 0x12000000u);
        const auto at = [&](int x, int y) -> quint32& { return pixels[std::size_t(y) * screen.width() + x]; };
        at(10, 20) = rgb(0xff, 0, 0);
        at(11, 20) = rgb(0, 0xff, 0);
        at(10, 21) = rgb(0, 0, 0xff);
        at(11, 21) = rgb(0xff, 0xff, 0xff);
        at(4096, 4099) = rgb(0x40, 0x60, 0x80);
        const auto* bytes = reinterpret_cast<const uchar*>(pixels.data());
        buffer.update(bytes, screen.width() * 4, QRect(11, 21, 1, 1), layout);
        buffer.update(bytes, screen.width() * 4, QRect(4096, 4098, 1, 2), layout);
        const QImage kept = buffer.newCGImage();
        EXPECT_EQ(kept.pixel(5, 10), qRgb(128, 128, 128));
        EXPECT_EQ(kept.pixel(2048, 2049), qRgb(0x20, 0x30, 0x40)) << "a block at the screen's edge averages the pixels it has";
        EXPECT_EQ(kept.pixel(4, 10), qRgb(0, 0, 0)) << "a pixel the update did not touch";

        // Drawn from the screen's coordinates: the whole screen fills the target.
        QImage target(8, 8, QImage::Format_RGB32);
        target.fill(Qt::yellow);
        QPainter painter(&target);
        buffer.draw(painter, QRectF(0, 0, 8, 8), QRectF(QPointF(0, 0), QSizeF(screen)));
        painter.end();
        EXPECT_EQ(target.pixel(4, 4), qRgb(0, 0, 0));
    }
}

TEST(FrameBuffer, AnOrdinaryScreenIsCopiedAsItCameWithItsUnusedByteSet) {
    ScreenSharingFrameBuffer buffer;
    buffer.reset(QSize(3, 2));
    const quint32 pixels[] = {0x00010203u, 0xaa040506u, 0x00070809u, 0x000a0b0cu, 0x000d0e0fu, 0x00101112u};
    buffer.update(reinterpret_cast<const uchar*>(pixels), 12, QRect(0, 0, 3, 2));
    QImage copy;
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_EQ(copy.pixel(1, 0), 0xff040506u);
    EXPECT_EQ(copy.pixel(2, 1), 0xff101112u);
    // A copy into an image of the same size reuses its pixels.
    const uchar* reused = copy.constBits();
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_EQ(copy.constBits(), reused);
}

// The analysis tells an unchanged frame by its image's cache key: a copy of a
// frame that did not change (an update with the pixels it has included) leaves
// the image as it was; a changed pixel, or a copy changed since, is copied.
TEST(FrameBuffer, ACopyOfAnUnchangedFrameLeavesTheImageAsItWas) {
    ScreenSharingFrameBuffer buffer;
    buffer.reset(QSize(3, 2));
    quint32 pixels[] = {0x00010203u, 0xaa040506u, 0x00070809u, 0x000a0b0cu, 0x000d0e0fu, 0x00101112u};
    buffer.update(reinterpret_cast<const uchar*>(pixels), 12, QRect(0, 0, 3, 2));
    QImage copy;
    ASSERT_TRUE(buffer.copyInto(copy));
    const qint64 key = copy.cacheKey();
    buffer.update(reinterpret_cast<const uchar*>(pixels), 12, QRect(0, 0, 3, 2));
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_EQ(copy.cacheKey(), key);

    pixels[4] = 0x00ffffffu;
    buffer.update(reinterpret_cast<const uchar*>(pixels), 12, QRect(0, 0, 3, 2));
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_NE(copy.cacheKey(), key);
    EXPECT_EQ(copy.pixel(1, 1), 0xffffffffu);

    const qint64 changedKey = copy.cacheKey();
    copy.setPixel(0, 0, 0xff000000u);  // the holder wrote into its copy
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_EQ(copy.pixel(0, 0), 0xff010203u);
    EXPECT_NE(copy.cacheKey(), changedKey);
    // A copy that someone else still shares is replaced, not written into.
    const QImage held = copy;
    pixels[0] = 0x00000000u;
    buffer.update(reinterpret_cast<const uchar*>(pixels), 12, QRect(0, 0, 3, 2));
    ASSERT_TRUE(buffer.copyInto(copy));
    EXPECT_EQ(held.pixel(0, 0), 0xff010203u);
    EXPECT_EQ(copy.pixel(0, 0), 0xff000000u);
}

} // namespace
