#include "LintelLog.h"

#include "platform/Format.h"

#include <cstdio>
#include <mutex>

namespace lintel {

namespace {

std::mutex writerLock;
LogWriter customWriter;

void writeToFileLog(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

} // namespace

void infoLog(const char* function, int line, const QString& message) {
    const QString text = platform::format("LogType=Lintel Type=Info %s:%d %s", function, line, message);
    LogWriter writer;
    {
        std::lock_guard lock(writerLock);
        writer = customWriter;
    }
    if (writer)
        writer(text);
    else
        writeToFileLog(text);
}

void setLogWriter(LogWriter writer) {
    std::lock_guard lock(writerLock);
    customWriter = std::move(writer);
}

} // namespace lintel
