#include "app/views/TSValueTransformers.h"

#include "app/views/AppKitExtensions.h"
#include "app/views/SessionViewImages.h"
#include "platform/Value.h"

#include <QBuffer>
#include <QImageReader>

namespace tessera {

std::optional<QImage> TSImageTransformer::transformedValue(const std::optional<QByteArray>& data) {
    if (!data)
        return std::nullopt;
    const QImage image = QImage::fromData(*data);
    return imageByTrimmingTransparentPixels(image);
}

std::optional<QByteArray> TSImageTransformer::reverseTransformedValue(const std::optional<QImage>& image) {
    if (!image)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Compression factor 1.0: the least compression.
    image->save(&buffer, "PNG", 100);
    return png;
}

QString TSNilStringTransform::transformedValue(const QVariant& value) {
    return value.isValid() && !value.isNull() ? QStringLiteral("YES") : QStringLiteral("NO");
}

std::optional<bool> TSStringBoolTransform::transformedValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return platform::isString(value) && value.toString() == QLatin1String("YES");
}

QString TSBoolStringTransform::transformedValue(const QVariant& value) {
    return platform::isNumber(value) && platform::integerValue(value) == 1 ? QStringLiteral("YES") : QStringLiteral("NO");
}

std::optional<QImage> TSStringImageTransform::transformedValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    QImage image;
    if (!text.contains(QLatin1String("com.corvana"))) {
        QImageReader reader(text);
        image = reader.read();
        if (image.isNull())
            return std::nullopt;
    } else {
        // The type's icon: a handheld's for the handheld device types, the
        // computer's otherwise.
        const QString lower = text.toLower();
        const bool handheld = lower.contains(QLatin1String("iphone")) || lower.contains(QLatin1String("ipad"))
                              || lower.contains(QLatin1String("ipod"));
        image = sessionViewImageNamed(handheld ? QStringLiteral("iOSIcon_normal") : QStringLiteral("macOSIcon_normal")).value_or(QImage());
    }
    if (text.toLower().contains(QLatin1String("iphone")))
        image = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace tessera
