#include "LintelLog.h"

#include "libs/agentlogger/AgentLogLine.h"
#include "libs/agentlogger/AgentLogger.h"
#include "platform/Mutex.h"

#include <mutex>

namespace lintel {

namespace {

platform::Mutex writerLock;
LogWriter customWriter TESSERA_GUARDED_BY(writerLock);

} // namespace

void infoLog(const char* function, int line, const QString& message) {
    const QString text = agent::lintelLine(function, line, message);
    LogWriter writer;
    {
        platform::MutexLock lock(writerLock);
        writer = customWriter;
    }
    if (writer)
        writer(text);
    else
        agent::AgentLogger::framework().infoLog("%@", text);
}

void setLogWriter(LogWriter writer) {
    platform::MutexLock lock(writerLock);
    customWriter = std::move(writer);
}

} // namespace lintel
