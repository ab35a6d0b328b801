#pragma once

// The last frame an analysis took, and whether a frame is that one again:
// the same image unchanged since (its cache key) or the same pixels, taken
// with the same settings. Every analysis that skips a frame it has seen asks
// this, and nothing else decides that a frame did not change.

#include "platform/SamePixels.h"

#include <QImage>

namespace kelvane {

class LastFrame {
public:
    // Whether `image` with `settings` is the last frame again; never while
    // repeats are switched off. Before a first frame the last one is a null
    // image with settings 0.
    bool repeats(const QImage& image, int settings = 0) const {
        return reuses_ && settings == settings_ && platform::samePixels(image, image_);
    }
    // Held, the image keeps its pixels: a caller that writes into its own
    // copy writes into one of its own (QImage detaches).
    void take(const QImage& image, int settings = 0) {
        image_ = image;
        settings_ = settings;
    }
    void forget() { image_ = QImage(); }

    // Tests: every frame is a new one.
    void setReuses(bool reuses) { reuses_ = reuses; }
    bool reuses() const { return reuses_; }

    const QImage& image() const { return image_; }
    int settings() const { return settings_; }

private:
    QImage image_;
    int settings_ = 0;
    bool reuses_ = true;
};

} // namespace kelvane
