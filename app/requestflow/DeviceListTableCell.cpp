#include "app/requestflow/DeviceListTableCell.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/views/SessionViewImages.h"
#include "platform/Value.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace tessera {

namespace {

// The device families, in the order they are tested: phone, compact
// desktop, television box, watch, tablet, laptop, all-in-one desktop,
// headset. A name holding two marks takes the earlier family.
struct Family {
    const char* mark;
    const char* image;
};
const Family Families[] = {{"phone", "iOSIcon_normal"},    {"mini", "macOSIcon_normal"},        {"tv", "macOSIcon_normal"},
                           {"watch", "iOSIcon_normal"},    {"pad", "iOSIcon_normal"},           {"book", "macOSIcon_normal"},
                           {"imac", "greyiMacIcon_medium"}, {"vision", "iOSIcon_normal"}};

// The icons shown at 32 by 32 points.
const char* const LargeIcons[] = {"greyphonesicon", "iosicon_normal", "greyimacicon_medium", "headseticon"};

const QColor Grey = QColor::fromRgbF(0.5333f, 0.5333f, 0.5333f);

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

QString maskedSerialNumber(const QString& serialNumber) {
    const qsizetype n = serialNumber.size();
    if (n < 4)
        return serialNumber;
    const qsizetype h = n / 2;
    return QString(h - 1, QLatin1Char('*')) + serialNumber.mid(h - 1, 3) + QString(n - h - 2, QLatin1Char('*'));
}

DeviceListTableCell::DeviceListTableCell(QWidget* parent)
    : QWidget(parent),
      name_(new QLabel(this)),
      udid_(new QLabel(this)),
      username_(new QLabel(this)),
      cloud_(new QLabel(this)),
      icon_(new QLabel(this)) {
    setObjectName(Identifier);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon_, 0, 0, 3, 1);
    layout->addWidget(name_, 0, 1);
    layout->addWidget(udid_, 1, 1);
    layout->addWidget(username_, 2, 1);
    layout->addWidget(cloud_, 0, 2);
    cloud_->setText(QStringLiteral("\u2601"));
    cloud_->setAccessibleName(localizedText(QStringLiteral("LOC_TooltipText")));
    setBackgroundStyle(BackgroundStyle::Normal);
}

QString DeviceListTableCell::deviceIconName() const {
    return icon_->property("imageName").toString();
}

QString DeviceListTableCell::deviceDescription(const Device& device) {
    return QStringLiteral("osType: ") + device.osType + QStringLiteral(", osVersion: ") + device.osVersion + QStringLiteral(", osBuild: ") +
           device.osBuild;
}

std::optional<QString> DeviceListTableCell::familyImageName(const QString& productName) {
    const QString lower = productName.toLower();
    for (const Family& family : Families)
        if (lower.contains(QLatin1String(family.mark)))
            return QString::fromLatin1(family.image);
    return std::nullopt;
}

void DeviceListTableCell::configure(const Device& device) {
    TS_LOG_INFO_IN("DeviceListTableCell.configure(device:)", "Device Info=%@", deviceDescription(device));
    name_->setText(device.productName + QStringLiteral(", OS ") + device.osVersion);
    udid_->setText(maskedSerialNumber(device.serialNumber));
    username_->setText(device.name);
    cloud_->setVisible(device.hasBeenActiveRecently == QLatin1String("Y"));
    cloud_->setToolTip(localizedText(QStringLiteral("LOC_TooltipText")));
    if (const auto image = familyImageName(device.productName)) {
        icon_->setProperty("imageName", *image);
        if (const auto picture = sessionViewImageNamed(*image))
            icon_->setPixmap(QPixmap::fromImage(*picture));
    }
}

void DeviceListTableCell::setBackgroundStyle(BackgroundStyle style) {
    style_ = style;
    const QPalette system = QApplication::palette();
    if (style == BackgroundStyle::Emphasized) {
        for (QLabel* label : {name_, udid_, username_})
            setTextColour(label, Qt::white);
        return;
    }
    setTextColour(name_, style == BackgroundStyle::Normal ? system.color(QPalette::ButtonText) : system.color(QPalette::HighlightedText));
    setTextColour(udid_, Grey);
    setTextColour(username_, Grey);
}

std::optional<QImage> TSDeviceImageTransformer::transformedValue(const QVariant& value) {
    if (!platform::isString(value))
        return std::nullopt;
    const QString text = value.toString();
    std::optional<QImage> image = sessionViewImageNamed(text);
    // A device type identifier: the icon of its kind of device.
    if (!image && text.startsWith(QLatin1String("com.corvana.")))
        image = sessionViewImageNamed(DeviceListTableCell::familyImageName(text).value_or(QStringLiteral("macOSIcon_normal")));
    if (!image)
        return std::nullopt;
    const QString lower = text.toLower();
    for (const char* large : LargeIcons)
        if (lower == QLatin1String(large))
            image = image->scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace tessera
