// Whether a frame is the last one again: the one decision every analysis that
// skips a frame it has seen relies on.

#include "pipeline/LastFrame.h"

#include <gtest/gtest.h>

namespace {

using kelvane::LastFrame;

QImage filled(QRgb colour, QSize size = {8, 6}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(LastFrame, OnlyTheSamePixelsWithTheSameSettingsRepeat) {
    const QImage taken = filled(qRgb(10, 20, 30));
    QImage oneChanged = taken.copy();
    oneChanged.setPixel(7, 5, qRgb(10, 20, 31));
    const struct {
        const char* what;
        QImage image;
        int settings;
        bool repeats;
    } rows[] = {
        {"the same image", taken, 2, true},
        // A new image of the same pixels, as each grab of an unchanged window is.
        {"a copy", taken.copy(), 2, true},
        {"one pixel changed", oneChanged, 2, false},
        {"other settings", taken, 1, false},
        {"another size", filled(qRgb(10, 20, 30), {8, 7}), 2, false},
        {"another format", taken.convertToFormat(QImage::Format_ARGB32), 2, false},
    };
    LastFrame last;
    last.take(taken, 2);
    for (const auto& row : rows)
        EXPECT_EQ(last.repeats(row.image, row.settings), row.repeats) << row.what;
}

TEST(LastFrame, ACallerWritingIntoItsImageAfterwardsMakesANewFrame) {
    QImage frame = filled(qRgb(1, 2, 3));
    LastFrame last;
    last.take(frame);
    frame.setPixel(0, 0, qRgb(9, 9, 9));
    EXPECT_FALSE(last.repeats(frame)) << "the held frame kept its own pixels";
    EXPECT_EQ(last.image().pixel(0, 0), qRgb(1, 2, 3));
}

TEST(LastFrame, NothingRepeatsWhileRepeatsAreOffOrOnceForgotten) {
    const QImage frame = filled(qRgb(4, 5, 6));
    LastFrame last;
    last.take(frame);
    last.setReuses(false);
    EXPECT_FALSE(last.repeats(frame));
    last.setReuses(true);
    EXPECT_TRUE(last.repeats(frame));
    last.forget();
    EXPECT_FALSE(last.repeats(frame));
}

} // namespace
