#pragma once

#include <QString>

#include <functional>

// The framework's log lines: "LogType=Lintel Type=Info <function>:<line> <message>",
// written through the framework's file logger (AgentLogger).
namespace lintel {

void infoLog(const char* function, int line, const QString& message);

// Where lines go; tests catch them here. An empty writer restores the file logger.
using LogWriter = std::function<void(const QString& line)>;
void setLogWriter(LogWriter writer);

} // namespace lintel
