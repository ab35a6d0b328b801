#include "app/views/TSScreenshotManager.h"

#include "frameworks/recording/QSRScreenshotManager.h"
#include "platform/Bundle.h"

#include <QBuffer>
#include <QImageWriter>

namespace tessera {

std::optional<QByteArray> TSScreenshotManager::tiffRepresentation(const QImage& image) {
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (image.isNull() || !writer.write(image))
        return std::nullopt;
    return tiff;
}

void TSScreenshotManager::captureScreenshotOfWindow(quint32 windowNumber, Completion completion) {
    QSRScreenshotManager::captureScreenshot(windowNumber, [completion = std::move(completion)](const QImage& image,
                                                                                            const platform::OptionalError& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        if (image.isNull()) {
            completion(std::nullopt, platform::Error(platform::Bundle::main().bundleIdentifier(), 0,
                                                     QStringLiteral("Screenshot capture error")));
            return;
        }
        completion(tiffRepresentation(image), std::nullopt);
    });
}

} // namespace tessera
