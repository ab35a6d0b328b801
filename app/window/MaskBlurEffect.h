#pragma once

// The blur of a Mac session's area under the mask. Blurring the whole area
// at the mask's radius takes the main thread tens of milliseconds at every
// paint of the area, hundreds on a busy machine, and the window's first
// masked paint, its bar with it, waits for it. This effect blurs a copy of
// the area scaled down by a share of the radius and draws it scaled up again:
// for a radius this large the same look, in a few milliseconds. Its edges
// hold the area's own colours, so nothing of the window behind shows through,
// and it keeps nothing of the area between paints. Main thread.

#include <QGraphicsBlurEffect>

namespace tessera {

class MaskBlurEffect : public QGraphicsBlurEffect {
public:
    using QGraphicsBlurEffect::QGraphicsBlurEffect;

protected:
    void draw(QPainter* painter) override;
};

} // namespace tessera
