#pragma once

// The row of the device tables: the device's product name and system
// version, its serial number with all but the middle three characters
// hidden, the name the customer gave it, a mark of recent activity and an
// icon for the kind of device; white texts while the row is selected.
// Main thread.

#include "app/shareflows/Device.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;

namespace tessera {

// All but the three middle characters as "*"; fewer than 4 characters as
// they are.
QString maskedSerialNumber(const QString& serialNumber);

class DeviceListTableCell : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("DeviceListTableCell");
    enum class BackgroundStyle { Normal, Emphasized, Raised, Lowered };

    explicit DeviceListTableCell(QWidget* parent = nullptr);

    QLabel* lblDeviceName() const { return name_; }
    QLabel* lblDeviceUDID() const { return udid_; }
    QLabel* lblDeviceUsername() const { return username_; }
    QLabel* imgViewCloudIcon() const { return cloud_; }
    QLabel* imgViewDeviceIcon() const { return icon_; }
    // The image name the device icon shows; empty before one was set.
    QString deviceIconName() const;

    void configure(const Device& device);
    static QString deviceDescription(const Device& device);
    // The family image of a product name: the first family whose mark the
    // lower-cased name holds; none when no family matches.
    static std::optional<QString> familyImageName(const QString& productName);

    BackgroundStyle backgroundStyle() const { return style_; }
    void setBackgroundStyle(BackgroundStyle style);

private:
    QLabel* name_;
    QLabel* udid_;
    QLabel* username_;
    QLabel* cloud_;
    QLabel* icon_;
    BackgroundStyle style_ = BackgroundStyle::Normal;
};

// An image name or a device type identifier to an image; none for anything
// that is not a string or names no image.
struct TSDeviceImageTransformer {
    static std::optional<QImage> transformedValue(const QVariant& value);
};

} // namespace tessera
