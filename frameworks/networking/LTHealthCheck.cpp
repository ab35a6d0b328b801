#include "LTHealthCheck.h"

#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/SystemProfiler.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// A host that never answers would hold a TCP connect for minutes.
constexpr std::chrono::seconds ConnectTimeout{10};
// Bounds a command line that never ends its output.
constexpr std::chrono::seconds CommandTimeout{120};

const QString Yes = QStringLiteral("YES");
const QString No = QStringLiteral("NO");
const QString StartTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

const QString RunErrorText = QStringLiteral("Error running the system_profiler command.");
const QString ReadErrorText = QStringLiteral("Error reading data from system_profiler commmand.");
const QString TopLevelArrayText = QStringLiteral("Expecting system profile to have a top level array but it did not.");
const QString TopLevelEmptyText =
    QStringLiteral("Expecting system profile top level array to have at least one entry but it had zero.");
const QString TopLevelEntryText =
    QStringLiteral("Expecting first entry of system profile top level array to be a dictionary but it was not.");
const QString ItemsMissingText = QStringLiteral("Expecting _items entry but it was  NULL.");
const QString ItemsArrayText = QStringLiteral("Expecting _items entry to be array but it was not.");
const QString ItemsEmptyText =
    QStringLiteral("Expecting system profile items array to have at least one entry but it had zero.");
const QString ItemsEntryText =
    QStringLiteral("Expecting first entry of system profile items array to be a dictionary but it was not.");

std::shared_ptr<platform::Queue> checksQueue() {
    static const auto queue = platform::SerialQueue::create(QStringLiteral("com.corvana.Lintel.LTHealthCheck"));
    return queue;
}

// --- probe ---------------------------------------------------------------

bool resolveIPv4(const char* host, in_addr* address) {
    if (inet_pton(AF_INET, host, address) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host, nullptr, &hints, &found);
    if (status != 0 || !found) {
        std::fprintf(stderr, "gethostbyname: %s\n", gai_strerror(status));
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool connectWithTimeout(int descriptor, const sockaddr_in& address) {
    const int flags = fcntl(descriptor, F_GETFL, 0);
    fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd waiting{descriptor, POLLOUT, 0};
    const int timeoutMs = int(std::chrono::milliseconds(ConnectTimeout).count());
    int ready;
    do {
        ready = ::poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

QVariantMap checkedHost(const QVariant& entry) {
    QVariantMap result = entry.toMap();
    const QString protocol = platform::stringValue(result.value(LTHealthCheck::ProtocolKey)).toLower();
    bool reached = false;
    if (protocol == QLatin1String("tcp") || protocol == QLatin1String("udp")) {
        const QByteArray host = platform::stringValue(result.value(LTHealthCheck::RemoteHostKey)).toUtf8();
        const auto port = quint16(platform::integerValue(result.value(LTHealthCheck::RemotePortKey)));
        reached = connectAndClose(host.isEmpty() ? nullptr : host.constData(), port,
                                  protocol == QLatin1String("udp") ? 1 : 0) == 0;
    }
    result.insert(LTHealthCheck::ConnectStatusKey, reached ? Yes : No);
    return result;
}

// --- process table -------------------------------------------------------

// Linux keeps no decaying CPU estimate of a process: the CPU time it has used
// so far (user and system, fields 14 and 15 of /proc/<pid>/stat), in clock ticks.
qint64 cpuTicks(qint64 processId) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The command name before them may hold blanks and parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

QVariantMap processEntry(const platform::ProcessTableEntry& process) {
    QVariantMap entry{
        {QStringLiteral("processID"), platform::number(process.processIdentifier)},
        {QStringLiteral("processName"), process.commandName},
        {QStringLiteral("processCPUAvgTime"), platform::number(cpuTicks(process.processIdentifier))},
        {QStringLiteral("processStartTime"), process.startTime.toUTC().toString(StartTimeFormat)},
    };
    if (const auto name = platform::userNameForId(process.effectiveUserId)) {
        entry.insert(QStringLiteral("userID"), platform::number(qint64(process.effectiveUserId)));
        entry.insert(QStringLiteral("userName"), *name);
    }
    return entry;
}

// --- hardware overview ---------------------------------------------------

std::optional<QVariantMap> fail(QString* errorText, const QString& text) {
    if (errorText)
        *errorText = text;
    return std::nullopt;
}

} // namespace

LTHealthCheck::LTHealthCheck(std::shared_ptr<platform::Queue> queue) : queue_(queue ? std::move(queue) : checksQueue()) {}

QVariantList LTHealthCheck::checkNetworkConnectivity(const QVariantList& hosts, const ConnectivityHandler&) {
    QVariantList results;
    for (const QVariant& entry : hosts)
        results.append(checkedHost(entry));
    return results;
}

void LTHealthCheck::getProcessStatus(const QStringList& names, ProcessStatusHandler handler) {
    queue_->async([names, handler = std::move(handler)] {
        if (handler)
            handler(getBSDProcessList(names));
    });
}

void LTHealthCheck::getSystemProfile(SystemProfileHandler handler) {
    queue_->async([handler = std::move(handler)] {
        QString errorText;
        const auto profile = ReadSystemProfilerHardwareDataType(&errorText);
        if (!handler)
            return;
        if (profile)
            handler(profile, std::nullopt);
        else
            handler(std::nullopt, platform::Error(ErrorDomain, 0, errorText));
    });
}

QVariantList LTHealthCheck::getBSDProcessList(const QStringList& names) {
    QVariantList entries;
    for (const auto& process : platform::readProcessTable()) {
        if (names.contains(process.commandName))
            entries.append(processEntry(process));
    }
    return entries;
}

int connectAndClose(const char* host, quint16 port, int protocol) {
    if (!host || port == 0)
        return -1;
    const int descriptor = ::socket(AF_INET, (protocol == 1 ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    bool connected = false;
    if (resolveIPv4(host, &address.sin_addr)) {
        connected = connectWithTimeout(descriptor, address);
        std::printf(connected ? "Socket connected" : "Socket connect failed");
        std::fflush(stdout);
    }
    closeSocket(descriptor);
    ::close(descriptor);
    return connected ? 0 : -1;
}

void closeSocket(int descriptor) {
    if (descriptor > 0)
        ::shutdown(descriptor, SHUT_RDWR);
}

std::optional<QByteArray> PipeShellCommandOutputToCFData(const QString& command, QString* errorText) {
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::Inherit;
    const auto result = platform::Task::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, CommandTimeout, options);
    if (!result) {
        const bool timedOut = result.error().code() == ETIMEDOUT;
        if (errorText)
            *errorText = timedOut ? ReadErrorText : RunErrorText;
        return std::nullopt;
    }
    return result->standardOutput.isNull() ? QByteArray("") : result->standardOutput;
}

std::optional<QVariantMap> ReadSystemProfilerHardwareDataType(QString* errorText) {
    const auto output = platform::SystemProfiler::shared()->hardwareDataTypeXml();
    if (!output)
        return fail(errorText, output.error().code() == platform::SystemProfiler::CouldNotRun ? RunErrorText : ReadErrorText);
    const auto parsed = platform::readPropertyList(*output);
    // Output that is no property list at all is reported with the reader's own text.
    if (!parsed)
        return fail(errorText, parsed.error().localizedDescription());
    if (!platform::isArray(*parsed))
        return fail(errorText, TopLevelArrayText);
    const QVariantList top = parsed->toList();
    if (top.isEmpty())
        return fail(errorText, TopLevelEmptyText);
    if (!platform::isDictionary(top.first()))
        return fail(errorText, TopLevelEntryText);
    const QVariant items = top.first().toMap().value(QStringLiteral("_items"));
    if (!items.isValid())
        return fail(errorText, ItemsMissingText);
    if (!platform::isArray(items))
        return fail(errorText, ItemsArrayText);
    const QVariantList list = items.toList();
    if (list.isEmpty())
        return fail(errorText, ItemsEmptyText);
    if (!platform::isDictionary(list.first()))
        return fail(errorText, ItemsEntryText);
    return list.first().toMap();
}
