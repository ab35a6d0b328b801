#include "app/logging/DataBase64Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64TextTest, DataBecomesPaddedBase64OnOneLine) {
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray(), QString()},
        {QByteArray("\xFB\xFF", 2), QStringLiteral("+/8=")},
        {QByteArray("M"), QStringLiteral("TQ==")},
        {QByteArray("Man"), QStringLiteral("TWFu")},
        {QByteArray(100, '\0'), QString(132, QLatin1Char('A')) + QStringLiteral("AA==")},
    };
    for (const auto& [data, text] : cases)
        EXPECT_EQ(tav::base64EncodedString(data), text) << data.toHex().toStdString();
}

} // namespace
