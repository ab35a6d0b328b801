// The converter's own pass for unscaled images, against swscale's colours.
#include "platform/media/ImageConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace platform::media;

namespace {

// Frees the frame also when an ASSERT leaves a test early. av_frame_free() nulls the pointer it is
// given, here the operator's own copy, so the unique_ptr's pointer is not touched.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame yuvFrame(QSize size) {
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    // Alignment 0 leaves the row padding to the library, so linesize may be larger than the width
    // and rows must be stepped by linesize. EXPECT is used because an ASSERT cannot return from a
    // function that has a result.
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Blocks of 16×16 pixels, each of one random colour, with alpha that varies
// (the encoder never sees it).
QImage blocks(QSize size, QImage::Format format) {
    QImage image(size, format);
    // The fixed seed gives the same blocks in every run and for both formats.
    QRandomGenerator random(7);
    for (int by = 0; by < size.height(); by += 16)
        for (int bx = 0; bx < size.width(); bx += 16) {
            const QRgb colour = random.generate();
            for (int y = by; y < std::min(by + 16, size.height()); ++y)
                for (int x = bx; x < std::min(bx + 16, size.width()); ++x)
                    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
        }
    return image;
}

// Takes x and y in the plane's own samples, so chroma planes have half the range of luma. The int
// result lets callers subtract two samples without wrapping below zero.
int sample(const AVFrame& frame, int plane, int x, int y) { return frame.data[plane][y * frame.linesize[plane] + x]; }

} // namespace

TEST(ImageConverter, AnUnscaledImageHasTheColoursSwscaleGivesIt) {
    const QSize size(96, 64);
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QImage image = blocks(size, format);
        ImageConverter converter;
        const Frame ours = yuvFrame(size);
        ASSERT_TRUE(converter.convert(image, ScalingMode::Resize, ours.get()));

        const Frame reference = yuvFrame(size);
        // A 32-bit QRgb 0xAARRGGBB lies in memory as B, G, R, A on a little-endian machine, which
        // is what BGRA names. Source and target sizes are equal, so only the colour conversion is
        // compared.
        SwsContext* context = sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                                             AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
        const uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(context, planes, strides, 0, size.height(), reference->data, reference->linesize);
        sws_freeContext(context);

        // One step of difference is allowed, since the two conversions may round differently.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_LE(std::abs(sample(*ours, 0, x, y) - sample(*reference, 0, x, y)), 1) << "luma at " << x << "," << y;
        // Chroma away from the blocks' edges, where swscale's filter reads one colour too.
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < size.height() / 2; ++y)
                for (int x = 0; x < size.width() / 2; ++x)
                    if (x % 8 >= 2 && x % 8 < 6 && y % 8 >= 2 && y % 8 < 6) {
                        // A 16-pixel block covers 8 chroma samples. Taking remainders 2 to 5
                        // leaves two samples of distance to the block's edge on either side.
                        ASSERT_LE(std::abs(sample(*ours, plane, x, y) - sample(*reference, plane, x, y)), 1)
                            << "plane " << plane << " at " << x << "," << y;
                    }
    }
}

TEST(ImageConverter, AnImageSmallerThanTheFrameIsCentredOnBlack) {
    const QSize size(64, 48);
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    ImageConverter converter;
    const Frame frame = yuvFrame(size);
    ASSERT_TRUE(converter.convert(image, ScalingMode::Fit, frame.get()));
    // Placed at (16, 16): white inside, studio black around it, grey chroma everywhere.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // The margins are (64 - 32) / 2 = 16 and (48 - 16) / 2 = 16. In limited range, white
            // 255 becomes luma 235 and black becomes 16.
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 32;
            ASSERT_EQ(sample(*frame, 0, x, y), inside ? 235 : 16) << x << "," << y;
        }
    // White and black have equal red, green and blue, so their colour difference is zero, stored
    // as 128. Even the image's edges must show no other value.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < size.height() / 2; ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                ASSERT_EQ(sample(*frame, plane, x, y), 128) << plane << " " << x << "," << y;
}
