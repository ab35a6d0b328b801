#include "libs/logging/LogFileFormatterDefault.h"
#include "libs/logging/TAVFileLogFormatter.h"
#include "libs/logging/TAVLogFormatter.h"
#include "libs/logging/TAVLogger.h"

#include <gtest/gtest.h>

using namespace tav;

namespace {

// 2026-12-15T19:36:27,123 UTC
constexpr qint64 Stamp = 1797363387123;

LogMessage message(unsigned flag, std::string text, qint64 timestamp = Stamp) {
    return LogMessage{flag, timestamp, std::move(text)};
}

TEST(LogDateFormatter, RendersUtcWithCommaAndZeroOffset) {
    LogDateFormatter formatter;
    struct Case {
        qint64 ms;
        const char* text;
    } cases[] = {
        {Stamp, "2026-12-15T19:36:27,123+0000"},
        {Stamp + 1, "2026-12-15T19:36:27,124+0000"},  // same second, cached text
        {0, "1970-01-01T00:00:00,000+0000"},
        {951782400007, "2000-02-29T00:00:00,007+0000"},
        {-1, "1969-12-31T23:59:59,999+0000"},
    };
    for (const Case& c : cases) {
        std::string out;
        formatter.appendDate(c.ms, out);
        EXPECT_EQ(out, c.text) << c.ms;
    }
    EXPECT_EQ(formatter.stringFromDate(QDateTime::fromMSecsSinceEpoch(Stamp, Qt::OffsetFromUTC, 5 * 3600)),
              QStringLiteral("2026-12-15T19:36:27,123+0000"));
}

TEST(TAVLogFormatter, WritesProcessIdentifiersDateAndTextButNoServerLines) {
    TAVLogFormatter formatter(4242, 1);
    for (unsigned flag : {TAVLogFlagCritical, TAVLogFlagError, TAVLogFlagWarning, TAVLogFlagInfo, TAVLogFlagSensitive,
                          TAVLogFlagDebug}) {
        EXPECT_EQ(formatter.format(message(flag, "LogType=HalyardClient Type=Info TSID=0 : f:1 START")),
                  "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Info TSID=0 : f:1 START")
            << flag;
    }
    EXPECT_EQ(formatter.format(message(TAVLogFlagServer, "server")), std::nullopt);
}

TEST(TAVFileLogFormatter, WritesOnlyServerLinesWithThePrefixAgainstTheDate) {
    TAVFileLogFormatter formatter;
    EXPECT_EQ(formatter.format(message(TAVLogFlagServer, "text")), "2026-12-15T19:36:27,123+0000  text");
    formatter.setLogPrefix(QStringLiteral("TIMESTAMP="));
    EXPECT_EQ(formatter.format(message(TAVLogFlagServer, "text")), "TIMESTAMP=2026-12-15T19:36:27,123+0000  text");
    EXPECT_EQ(formatter.format(message(TAVLogFlagCritical, "text")), std::nullopt);
    EXPECT_EQ(formatter.format(message(TAVLogFlagInfo, "text")), std::nullopt);
}

} // namespace
