#pragma once

// The log lines of the agent, of the networking framework and of the two
// services, and short ways to write them.
//
//   agent:    LogType=TesseraAgent Environment=<env or none> Type=Info TSID=<id> <function>:<line> <message>
//             (and Type=Debug), through the logging library's logInfo/logDebug
//   Lintel:   LogType=Lintel Type=Info <function>:<line> <message>, through AgentLogger::framework()
//             (the framework writes it with lintel::infoLog of its LintelLog.h)
//   services: LogType=<service name> Type=Info <function>:<line> <message>, through AgentLogger::service()
//
// Messages are inserted unchanged. Name the function once per function with
// TAV_LOG_FUNCTION("-[LAClass method:]"), then TA_LOG_INFO("text %@", v) or
// LT_SERVICE_LOG("..."); or give it at the call with the _IN forms. A message
// that describes a whole value is better made on the logging thread:
// TA_LOG_INFO_LATER([value] { return platform::format("data=%@", value); }).
//
// Secrets: a token, ticket or password never goes into a log text in clear;
// remove it first (the networking framework's hideValue), as the registration
// handler does with "token".

#include "libs/agentlogger/AgentLogger.h"
#include "libs/logging/LogFunctionName.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Format.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace agent {

// The agent state's entries that logging reads. The agent state sets the
// provider once it exists; it is asked anew for every line.
inline const QString AgentStateEnvironmentKey = QStringLiteral("Environment");
inline const QString AgentStateTesseraIdKey = QStringLiteral("TSID");
using AgentStateProvider = std::function<QVariantMap()>;
void setAgentStateProvider(AgentStateProvider provider);
QVariantMap agentLogState();

// A message of a line: at most its first MaximumLogMessageLength characters,
// followed by its whole length when it is longer (a host's message can be
// megabytes long).
inline constexpr qsizetype MaximumLogMessageLength = 4096;
QString boundedLogMessage(const QString& message);

QString agentLine(bool debug, const QVariant& environment, qint64 tesseraId, const char* function, int line,
                  const QString& message);
QString lintelLine(const char* function, int line, const QString& message);
QString serviceLine(const QString& serviceName, const char* function, int line, const QString& message);

// The agent's line with the state's environment and TSID, to logInfo/logDebug.
// The state is read at the call; the line is put together on the logging
// thread, so `function` must be a text that lives on (a literal).
void logAgentLine(bool debug, const char* function, int line, const QString& message);
// The same with the message made on the logging thread too: for messages that
// describe whole values. `makeMessage` holds everything it needs by value.
void logAgentLineLater(bool debug, const char* function, int line, std::function<QString()> makeMessage);
// An error of the agent's own that stops a part of it (a link it cannot
// offer, say): "Type=Error" in the agent's line, to logError and to standard
// error, whatever the log level.
void logAgentError(const char* function, int line, const QString& message);
// The service's line under its own bundle name, to AgentLogger::service().
void logServiceLine(const char* function, int line, const QString& message);

} // namespace agent

#define TA_LOG_INFO_IN(function, ...)                                                                   \
    do {                                                                                                \
        if (::tav::TAVLogger::isActive(::tav::TAVLogFlagInfo))                                          \
            ::agent::logAgentLine(false, function, __LINE__, ::platform::format(__VA_ARGS__));          \
    } while (false)
#define TA_LOG_DEBUG_IN(function, ...)                                                                  \
    do {                                                                                                \
        if (::tav::TAVLogger::isActive(::tav::TAVLogFlagDebug))                                         \
            ::agent::logAgentLine(true, function, __LINE__, ::platform::format(__VA_ARGS__));           \
    } while (false)
#define TA_LOG_INFO_LATER_IN(function, makeMessage)                                                  \
    do {                                                                                                \
        if (::tav::TAVLogger::isActive(::tav::TAVLogFlagInfo))                                          \
            ::agent::logAgentLineLater(false, function, __LINE__, makeMessage);                         \
    } while (false)
#define LT_SERVICE_LOG_IN(function, ...) ::agent::logServiceLine(function, __LINE__, ::platform::format(__VA_ARGS__))

#define TA_LOG_ERROR_IN(function, ...) ::agent::logAgentError(function, __LINE__, ::platform::format(__VA_ARGS__))
#define TA_LOG_ERROR(...) TA_LOG_ERROR_IN(tavLogFunctionName, __VA_ARGS__)
#define TA_LOG_INFO(...) TA_LOG_INFO_IN(tavLogFunctionName, __VA_ARGS__)
#define TA_LOG_DEBUG(...) TA_LOG_DEBUG_IN(tavLogFunctionName, __VA_ARGS__)
#define TA_LOG_INFO_LATER(makeMessage) TA_LOG_INFO_LATER_IN(tavLogFunctionName, makeMessage)
#define LT_SERVICE_LOG(...) LT_SERVICE_LOG_IN(tavLogFunctionName, __VA_ARGS__)
