#include "LintelBuildLog.h"

#include "libs/agentlogger/AgentLogLine.h"
#include "libs/agentlogger/AgentLogger.h"
#include "platform/Mutex.h"

#include <mutex>

namespace lintel {

namespace {

platform::Mutex buildLogLock;
QString buildServiceName TESSERA_GUARDED_BY(buildLogLock);
BuildLogWriter buildWriter TESSERA_GUARDED_BY(buildLogLock);

} // namespace

void buildInfoLog(const char* function, int line, const QString& message) {
    QString service;
    BuildLogWriter writer;
    {
        platform::MutexLock lock(buildLogLock);
        service = buildServiceName;
        writer = buildWriter;
    }
    const QString text = service.isEmpty() ? agent::lintelLine(function, line, message)
                                           : agent::serviceLine(service, function, line, message);
    if (writer)
        writer(text);
    else if (service.isEmpty())
        agent::AgentLogger::framework().infoLog("%@", text);
    else
        agent::AgentLogger::service().infoLog("%@", text);
}

void setBuildServiceName(const QString& serviceName) {
    platform::MutexLock lock(buildLogLock);
    buildServiceName = serviceName;
}

void setBuildLogWriter(BuildLogWriter writer) {
    platform::MutexLock lock(buildLogLock);
    buildWriter = std::move(writer);
}

} // namespace lintel
