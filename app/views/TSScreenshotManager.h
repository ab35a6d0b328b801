#pragma once

// One window of the application as a TIFF image, through the recording
// framework's window screenshot.

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>

namespace tessera {

class TSScreenshotManager {
public:
    // (TIFF data or none, error or none), exactly once, on the capture's
    // own thread. A capture without an image fails with "Screenshot capture
    // error"; an image that cannot be written as TIFF gives no data and no
    // error.
    using Completion = std::function<void(const std::optional<QByteArray>& tiff, const platform::OptionalError& error)>;
    static void captureScreenshotOfWindow(quint32 windowNumber, Completion completion);
    // The TIFF form of an image, at its own pixel size; none when it cannot
    // be written.
    static std::optional<QByteArray> tiffRepresentation(const QImage& image);
};

} // namespace tessera
