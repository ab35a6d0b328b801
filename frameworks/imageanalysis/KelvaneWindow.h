#pragma once

// The window in whose content view found rectangles are expressed. The
// application passes none; a window is asked for its bounds on the main
// thread only.

#include <QRectF>

#include <optional>

namespace kelvane {

class KelvaneWindow {
public:
    virtual ~KelvaneWindow() = default;
    // The bounds of the window's content view; nothing when it has none.
    virtual std::optional<QRectF> contentViewBounds() const = 0;
};

} // namespace kelvane
