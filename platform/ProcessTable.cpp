#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seconds since the epoch at which the machine booted ("btime" of /proc/stat).
std::optional<qint64> readBootTime() {
    const QList<QByteArray> lines = readProcFile(QStringLiteral("/proc/stat")).split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("btime "))
            continue;
        bool ok = false;
        const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
        if (ok)
            return seconds;
    }
    return std::nullopt;
}

// The same for as long as the machine runs: read once it could be read.
std::optional<qint64> bootTime() {
    static std::atomic<qint64> known{-1};
    if (const qint64 seconds = known.load(); seconds >= 0)
        return seconds;
    const auto seconds = readBootTime();
    if (seconds && *seconds >= 0)
        known = *seconds;
    return seconds;
}

// The effective user id: the second number of the "Uid:" line of status.
std::optional<unsigned> effectiveUserId(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const unsigned id = ids.value(1).toUInt(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

std::optional<ProcessTableEntry> readEntry(qint64 pid, std::optional<qint64> bootSeconds) {
    const auto status = readProcessStatus(pid);
    if (!status)
        return std::nullopt;
    const auto userId = effectiveUserId(readProcFile(QStringLiteral("/proc/%1/status").arg(pid)));
    if (!userId)
        return std::nullopt;

    ProcessTableEntry entry;
    entry.processIdentifier = pid;
    entry.commandName = status->commandName;
    entry.effectiveUserId = *userId;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (status->startTicks >= 0 && bootSeconds && ticksPerSecond > 0)
        entry.startTime = QDateTime::fromMSecsSinceEpoch(
            *bootSeconds * 1000 + status->startTicks * 1000 / ticksPerSecond, Qt::UTC);
    return entry;
}

} // namespace

std::vector<ProcessIdentity> listProcesses() {
    std::vector<ProcessIdentity> processes;
    DIR* directory = ::opendir("/proc");
    if (!directory)
        return processes;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        char* end = nullptr;
        errno = 0;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (errno == 0 && end != entry->d_name && *end == '\0' && pid > 0)
            processes.push_back(ProcessIdentity{pid, quint64(entry->d_ino)});
    }
    ::closedir(directory);
    return processes;
}

std::optional<ProcessTableEntry> readProcessTableEntry(qint64 pid) {
    return readEntry(pid, bootTime());
}

QList<ProcessTableEntry> readProcessTable() {
    std::vector<qint64> pids;
    for (const ProcessIdentity& process : listProcesses())
        pids.push_back(process.processIdentifier);
    std::sort(pids.begin(), pids.end());

    const auto bootSeconds = bootTime();
    QList<ProcessTableEntry> table;
    table.reserve(qsizetype(pids.size()));
    for (const qint64 pid : pids)
        if (auto entry = readEntry(pid, bootSeconds))
            table.append(std::move(*entry));
    return table;
}

std::optional<ProcessStatus> readProcessStatus(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name sits in parentheses and may hold both itself.
    const qsizetype nameStart = stat.indexOf('(');
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameStart < 0 || nameEnd < nameStart || nameEnd + 2 >= stat.size())
        return std::nullopt;
    ProcessStatus status;
    status.commandName = QString::fromUtf8(stat.mid(nameStart + 1, nameEnd - nameStart - 1));
    // Fields counted after the name: the state is field 3, the start time field 22.
    constexpr qsizetype StateIndex = 0;
    constexpr qsizetype StartTimeIndex = 19;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    const QByteArray state = fields.value(StateIndex);
    status.state = state.isEmpty() ? '\0' : state.front();
    bool ok = false;
    const qint64 startTicks = fields.value(StartTimeIndex).toLongLong(&ok);
    if (ok)
        status.startTicks = startTicks;
    return status;
}

std::optional<QString> userNameForId(unsigned userId) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    while (::getpwuid_r(userId, &record, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

QString executablePathOfProcess(qint64 pid) {
    const QString link = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!link.isEmpty())
        return link;
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    const QByteArray arguments = commandLine.read(4096);
    const QString first = QFile::decodeName(arguments.left(arguments.indexOf('\0')));
    return QDir::isAbsolutePath(first) ? QDir::cleanPath(first) : QString();
}

} // namespace platform
