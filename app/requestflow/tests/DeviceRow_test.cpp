// The device row: the masked serial number, the recent-activity mark, the
// family icon in its order, the selected look, and the image transformer.

#include "app/requestflow/DeviceListTableCell.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using tessera::DeviceListTableCell;

TEST(DeviceRow, SerialNumbersShowTheirMiddleThree) {
    struct Case {
        const char* serial;
        const char* shown;
    };
    for (const Case& c : {Case{"ABC", "ABC"}, Case{"ABCD", "*BCD"}, Case{"ABCDE", "*BCD*"}, Case{"ABCDEFGHIJKL", "*****FGH****"},
                          Case{"", ""}}) {
        EXPECT_EQ(tessera::maskedSerialNumber(QLatin1String(c.serial)), QLatin1String(c.shown)) << c.serial;
    }
}

TEST(DeviceRow, TheRowFromADevice) {
    DeviceListTableCell row;
    tessera::Device device;
    device.productName = QStringLiteral("Studio Book Pro");
    device.osVersion = QStringLiteral("14.2");
    device.serialNumber = QStringLiteral("C02XY1234567");
    device.name = QStringLiteral("Pat's computer");
    device.hasBeenActiveRecently = QStringLiteral("Y");
    row.configure(device);
    EXPECT_EQ(row.lblDeviceName()->text(), QStringLiteral("Studio Book Pro, OS 14.2"));
    EXPECT_EQ(row.lblDeviceUDID()->text(), QStringLiteral("*****123****"));
    EXPECT_EQ(row.lblDeviceUsername()->text(), QStringLiteral("Pat's computer"));
    EXPECT_FALSE(row.imgViewCloudIcon()->isHidden());
    EXPECT_EQ(row.deviceIconName(), QStringLiteral("macOSIcon_normal"));

    // "YES" is not the mark; a name of no family keeps the icon.
    device.hasBeenActiveRecently = QStringLiteral("YES");
    device.productName = QStringLiteral("Toaster");
    row.configure(device);
    EXPECT_TRUE(row.imgViewCloudIcon()->isHidden());
    EXPECT_EQ(row.deviceIconName(), QStringLiteral("macOSIcon_normal"));

    // The family order: a phone before a tablet, a compact desktop before a laptop.
    EXPECT_EQ(DeviceListTableCell::familyImageName(QStringLiteral("Phone Pad")), QStringLiteral("iOSIcon_normal"));
    EXPECT_EQ(DeviceListTableCell::familyImageName(QStringLiteral("Mini Book")), QStringLiteral("macOSIcon_normal"));
    EXPECT_EQ(DeviceListTableCell::familyImageName(QStringLiteral("iMac 24")), QStringLiteral("greyiMacIcon_medium"));

    // Selected: white; back: the normal colours.
    row.setBackgroundStyle(DeviceListTableCell::BackgroundStyle::Emphasized);
    EXPECT_EQ(row.lblDeviceUDID()->palette().color(QPalette::WindowText), QColor(Qt::white));
    row.setBackgroundStyle(DeviceListTableCell::BackgroundStyle::Normal);
    EXPECT_EQ(row.lblDeviceUDID()->palette().color(QPalette::WindowText).red(), 136);
    EXPECT_EQ(row.lblDeviceName()->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::ButtonText));
}

TEST(DeviceRow, TheImageTransformer) {
    EXPECT_FALSE(tessera::TSDeviceImageTransformer::transformedValue(QVariant(5)));
    EXPECT_FALSE(tessera::TSDeviceImageTransformer::transformedValue(QVariant()));
    EXPECT_FALSE(tessera::TSDeviceImageTransformer::transformedValue(QStringLiteral("noSuchImage")));
    EXPECT_EQ(tessera::TSDeviceImageTransformer::transformedValue(QStringLiteral("iOSIcon_normal"))->size(), QSize(32, 32));
    EXPECT_TRUE(tessera::TSDeviceImageTransformer::transformedValue(QStringLiteral("com.corvana.phone-15")));
}

} // namespace
