#pragma once

// What the logging tests share: a temporary home with a main bundle named
// "TesseraTest", virtual time for time stamps and rolling, and a facade that
// is reset after each test.

#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "testing/TemporaryHome.h"
#include "testing/TestClock.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace logging_testing {

inline const QString TestBundleName = QStringLiteral("TesseraTest");

class LoggingTest : public ::testing::Test {
protected:
    explicit LoggingTest(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::LocalTime)) : clock(std::move(start)) {}

    void SetUp() override {
        const QString bundle = home.filePath(TestBundleName + QStringLiteral(".app"));
        QDir().mkpath(bundle + QStringLiteral("/Contents"));
        ASSERT_TRUE(platform::writePropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                                    QVariantMap{{QStringLiteral("CFBundleName"), TestBundleName}},
                                                    platform::PlistFormat::Xml));
        platform::Bundle::setMainForTesting(bundle);
        tav::TAVLogger::setTimeSourceForTesting(clock.queue());
    }

    void TearDown() override {
        tav::TAVLogger::resetForTesting();
        tav::TAVLogger::setTimeSourceForTesting(nullptr);
        platform::Bundle::setMainForTesting(QString());
    }

    static QString readFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    testing_support::TemporaryHome home;
    testing_support::TestClock clock;
};

} // namespace logging_testing
