#include "platform/UnifiedLog.h"
#include "platform/Mutex.h"

#include <mutex>
#include <string>

#include <syslog.h>

namespace platform {

namespace {

platform::Mutex sinkMutex;
UnifiedLog::Sink testSink TESSERA_GUARDED_BY(sinkMutex);
QByteArray systemLogIdent TESSERA_GUARDED_BY(sinkMutex);  // empty: the program's name

constexpr std::string_view kPrivate = "<private>";
constexpr std::string_view kConversions = "@diuxXocsfeEgGp";

int syslogPriority(UnifiedLog::Level level) {
    switch (level) {
    case UnifiedLog::Level::Default: return LOG_NOTICE;
    case UnifiedLog::Level::Info: return LOG_INFO;
    case UnifiedLog::Level::Debug: return LOG_DEBUG;
    case UnifiedLog::Level::Error: return LOG_ERR;
    case UnifiedLog::Level::Fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void writeToSystemLog(const UnifiedLog::Entry& entry) {
    static std::once_flag opened;
    std::call_once(opened, [] {
        platform::MutexLock lock(sinkMutex);
        // syslog keeps the pointer: the text lives for the rest of the process.
        static const QByteArray ident = systemLogIdent;
        openlog(ident.isEmpty() ? nullptr : ident.constData(), LOG_PID, LOG_USER);
    });
    const QString category = entry.category.isEmpty() ? QString() : QLatin1Char('[') + entry.category + QStringLiteral("] ");
    const QByteArray line = (category + entry.message).toUtf8();
    syslog(syslogPriority(entry.level), "%s", line.constData());
}

// Object and string conversions are private unless marked public; scalars are public
// unless marked private.
bool isPrivate(std::string_view privacy, char conversion) {
    if (privacy == "public")
        return false;
    if (privacy == "private")
        return true;
    return conversion == '@' || conversion == 's';
}

} // namespace

UnifiedLog::UnifiedLog(QString subsystem, QString category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

QString UnifiedLog::render(std::string_view format, const std::vector<FormatArg>& args) {
    std::string plain;
    std::vector<FormatArg> shown;
    std::size_t argIndex = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            plain += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            plain += "%%";
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string_view privacy;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            if (close == std::string_view::npos)
                break;
            privacy = format.substr(j + 1, close - j - 1);
            j = close + 1;
        }
        const std::size_t spec = j;
        while (j < format.size() && kConversions.find(format[j]) == std::string_view::npos)
            ++j;
        if (j >= format.size())
            break;
        if (isPrivate(privacy, format[j])) {
            plain += kPrivate;
        } else {
            plain += '%';
            plain += format.substr(spec, j - spec + 1);
            if (argIndex < args.size())
                shown.push_back(args[argIndex]);
        }
        ++argIndex;
        i = j;
    }
    return formatArgs(plain, shown.data(), shown.size());
}

void UnifiedLog::write(Level level, std::string_view format, std::vector<FormatArg> args) const {
    const Entry entry{subsystem_, category_, level, render(format, args)};
    Sink sink;
    {
        platform::MutexLock lock(sinkMutex);
        sink = testSink;
    }
    if (sink)
        sink(entry);
    else
        writeToSystemLog(entry);
}

void UnifiedLog::setSystemLogIdent(const QString& ident) {
    platform::MutexLock lock(sinkMutex);
    systemLogIdent = ident.toUtf8();
}

void UnifiedLog::setSinkForTesting(Sink sink) {
    platform::MutexLock lock(sinkMutex);
    testSink = std::move(sink);
}

} // namespace platform
