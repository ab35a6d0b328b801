#pragma once

// The application line: the one shape of every log line of the application.
//
//   LogType=HalyardClient Type=Info TSID=<advisor id> : <function>:<line> <message>
//
// ("Error", "Warning" and "Critical" for those levels; debug lines have no
// blank after the colon). TSID is the signed-in advisor's web-service id, 0
// before sign-in. Except at critical level, the message has each newline
// character replaced by a blank and each "%" doubled.
//
// Log with the macros. Name the function once per function (or closure) as a
// literal text, the way it appears in the system's log lines, then log:
//
//   TS_LOG_FUNCTION("-[TSSAppDelegate setUpLogging]");
//   TS_LOG_INFO("START");
//   TS_LOG_ERROR("upload failed: %@", error);
//
// or give the function text at the call: TS_LOG_INFO_IN("-[X y:]", "text %@", v).
// The text is a platform::format text; it is not formatted at all when the
// level is off.
//
// Secrets: a token, ticket or password never goes into a log text in clear.
// Pass such a value through the networking framework's redaction helper
// (hideValue) first, or leave it out of the line.

#include "libs/logging/LogFunctionName.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Format.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace tessera {

enum class AppLogLevel { Critical, Error, Warning, Info, Debug };

// The "tesseraId" value of the current advisor session's information (a
// number or numeric text; absent before sign-in). The advisor session sets
// this once it exists; it is asked anew for every line, on the logging thread.
using TesseraIdProvider = std::function<QVariant()>;
void setTesseraIdProvider(TesseraIdProvider provider);
// The integer value of the provider's answer; 0 without one.
qint64 currentTesseraId();

// The message as the line carries it at this level.
QString preparedMessage(AppLogLevel level, const QString& text);
// The line, from a message already prepared.
QString applicationLine(AppLogLevel level, qint64 tesseraId, const char* function, int line, const QString& message);
// Builds the line with the current TSID from a message already prepared and
// hands it to the facade call of the level.
void logPreparedMessage(AppLogLevel level, const char* function, int line, const QString& message);
// The call-site form: prepares the text (a critical text stays as it is),
// then as logPreparedMessage.
void logApplicationLine(AppLogLevel level, const char* function, int line, const QString& text);
// Whether a line of this level would be written at all.
bool isApplicationLevelActive(AppLogLevel level);

} // namespace tessera

#define TS_LOG_FUNCTION(name) TAV_LOG_FUNCTION(name)

#define TS_LOG_AT(level, function, ...)                                                                       \
    do {                                                                                                      \
        if (::tessera::isApplicationLevelActive(level))                                                       \
            ::tessera::logApplicationLine(level, function, __LINE__, ::platform::format(__VA_ARGS__));         \
    } while (false)

#define TS_LOG_CRITICAL_IN(function, ...) TS_LOG_AT(::tessera::AppLogLevel::Critical, function, __VA_ARGS__)
#define TS_LOG_ERROR_IN(function, ...) TS_LOG_AT(::tessera::AppLogLevel::Error, function, __VA_ARGS__)
#define TS_LOG_WARNING_IN(function, ...) TS_LOG_AT(::tessera::AppLogLevel::Warning, function, __VA_ARGS__)
#define TS_LOG_INFO_IN(function, ...) TS_LOG_AT(::tessera::AppLogLevel::Info, function, __VA_ARGS__)
#define TS_LOG_DEBUG_IN(function, ...) TS_LOG_AT(::tessera::AppLogLevel::Debug, function, __VA_ARGS__)

#define TS_LOG_CRITICAL(...) TS_LOG_CRITICAL_IN(tavLogFunctionName, __VA_ARGS__)
#define TS_LOG_ERROR(...) TS_LOG_ERROR_IN(tavLogFunctionName, __VA_ARGS__)
#define TS_LOG_WARNING(...) TS_LOG_WARNING_IN(tavLogFunctionName, __VA_ARGS__)
#define TS_LOG_INFO(...) TS_LOG_INFO_IN(tavLogFunctionName, __VA_ARGS__)
#define TS_LOG_DEBUG(...) TS_LOG_DEBUG_IN(tavLogFunctionName, __VA_ARGS__)
