#include "app/logging/Loggable.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

TEST(LoggableTest, AConsoleEventShowsItsCustomersNameMaskedAndItsSessionHidden) {
    const QVariantMap event{{QStringLiteral("ssType"), QStringLiteral("RA")},
                            {QStringLiteral("eventId"), 3001},
                            {QStringLiteral("sessionId"), QStringLiteral("RA-7001")},
                            {QStringLiteral("name"), QStringLiteral("Casey Customer")}};
    const QString line = tessera::loggableEvent(event);
    EXPECT_FALSE(line.contains(QStringLiteral("Casey"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("RA-7001"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("3001"))) << line.toStdString();
    // Other messages keep their names, which are no customer's.
    EXPECT_TRUE(tessera::loggable(QVariantMap{{QStringLiteral("name"), QStringLiteral("pointerDirection")}})
                    .contains(QStringLiteral("pointerDirection")));
}

TEST(LoggableTest, TheTrainingAccountOfATrainingQueueReplyIsMasked) {
    const QVariantMap reply{{QStringLiteral("responseCode"), 0},
                            {QStringLiteral("returnParams"),
                             QVariantMap{{QStringLiteral("training"), QVariantMap{{QStringLiteral("code"), 1},
                                                                                  {QStringLiteral("NimbraId"), QStringLiteral("trainee@corvana.example")}}}}}};
    const QString line = tessera::loggable(reply);
    EXPECT_FALSE(line.contains(QStringLiteral("trainee@corvana.example"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("code"))) << line.toStdString();
}

} // namespace
