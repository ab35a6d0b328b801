#pragma once

// The customer's screen as the view last received it: one image that the
// connection's thread writes and any thread may copy out. newCGImage() is the
// stand-in of the platform's image copy: the caller owns the copy, which never
// changes afterwards.
//
// A screen of more than MaximumStoredPixels is kept at a fraction of its
// size (a half, or less: the largest that fits), each kept pixel the average
// of the pixels it stands for. The RFB library already holds the screen at
// full size; this keeps a session's memory within bounds for the largest
// screens while every ordinary screen is kept as it is.

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <mutex>
#include "platform/Mutex.h"

class QPainter;

namespace platform::screensharing {

// Where a 32-bit pixel of the connection holds its red, green and blue bytes;
// as shifts, the frame's own order (0xffRRGGBB) is 16, 8, 0.
struct PixelLayout {
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
};

class ScreenSharingFrameBuffer {
public:
    static constexpr qint64 MaximumStoredPixels = 4096LL * 4096;

    // A copy of the whole frame as kept (QImage::Format_RGB32): at size(), or
    // at the fraction of it that storedSize() gives; a null image before the
    // first frame.
    QImage newCGImage() const;
    // Copies the frame into `into`, reusing its pixels when it has the frame's
    // size and format and holds them alone; false (and `into` unchanged)
    // before the first frame. An `into` that holds the last copy, unchanged
    // since, of a frame that has not changed either is left as it is, so that
    // its cache key says the frame is the same.
    bool copyInto(QImage& into) const;
    // The size of the customer's screen, and of the image kept of it.
    QSize size() const;
    QSize storedSize() const;

    // For the connection: a new size clears the frame; `update` copies a
    // rectangle of 32-bit pixels of that layout from a buffer of the frame's
    // size, each put in the frame's order with its unused byte set. Rows that
    // already hold those pixels are not written: the frame changes (and its
    // cache key) only when they do.
    void reset(QSize size);
    void update(const uchar* pixels, int bytesPerLine, const QRect& rect, PixelLayout layout = {});
    // Called, on the connection's thread and outside the frame's lock, after
    // an update that changed the frame; nothing unsets it.
    void setChangeHandler(std::function<void()> handler);
    // For the view: draws the source rectangle of the frame (in the screen's
    // pixels) into the target, in colour, grey or black and white.
    enum class Colours { Full, Grey, BlackAndWhite };
    void draw(QPainter& painter, const QRectF& target, const QRectF& source, Colours colours = Colours::Full) const;

private:
    // Whether the frame changed.
    bool copyIn(const uchar* pixels, int bytesPerLine, const QRect& rect, PixelLayout layout) TESSERA_REQUIRES(mutex_);

    mutable platform::Mutex mutex_;
    QImage image_ TESSERA_GUARDED_BY(mutex_);
    QSize size_ TESSERA_GUARDED_BY(mutex_);
    int divisor_ TESSERA_GUARDED_BY(mutex_) = 1;  // screen pixels per kept pixel, on each side
    // The last copy: the frame's cache key then, and the copy's after it.
    mutable qint64 copiedFrameKey_ TESSERA_GUARDED_BY(mutex_) = 0;
    mutable qint64 copyKey_ TESSERA_GUARDED_BY(mutex_) = 0;
    std::function<void()> changeHandler_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform::screensharing
