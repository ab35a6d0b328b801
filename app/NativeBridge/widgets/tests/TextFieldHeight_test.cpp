#include "app/NativeBridge/widgets/TextFieldHeight.h"
#include "app/NativeBridge/widgets/TSKeyPanel.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace tessera;

TEST(TextFieldHeight, AWrappingFieldGrowsWithItsTextAndKeepsIt) {
    QLabel field;
    field.setWordWrap(true);
    const double oneLine = requiredHeight(&field, QStringLiteral("Status"), 200);
    const QString longText = QString(QStringLiteral("The customer did not accept the invitation. ")).repeated(6);
    const double manyLines = requiredHeight(&field, longText, 200);
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(manyLines, 2 * oneLine);
    EXPECT_EQ(field.text(), longText);
    EXPECT_LT(requiredHeight(&field, longText, 800), manyLines);
    EXPECT_EQ(requiredHeight(nullptr, longText, 200), 0);
}

TEST(TSKeyPanel, BecomesKeyWhateverItsMaskAndTheUtilityBitMakesAToolWindow) {
    TSKeyPanel plain;
    EXPECT_TRUE(plain.canBecomeKeyWindow());
    EXPECT_EQ(plain.windowType(), Qt::Window);
    plain.setStyleMask(TSKeyPanel::UtilityWindowMask);
    EXPECT_EQ(plain.windowType(), Qt::Tool);
    EXPECT_TRUE(plain.canBecomeKeyWindow());

    const TSKeyPanel placed(QRect(10, 20, 300, 200), 1);
    EXPECT_EQ(placed.windowType(), Qt::Window);
    EXPECT_EQ(placed.geometry().size(), QSize(300, 200));
}
