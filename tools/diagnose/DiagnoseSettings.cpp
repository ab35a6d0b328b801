#include "DiagnoseSettings.h"

#include "PlatformLocations.h"
#include "UnifiedLog.h"

#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kEndpointsResource = QStringLiteral("ConnectivityEndpoints.plist");
const QString kServicesResource = QStringLiteral("ProfileServices.plist");

// The platform programs that Linux lacks: stand-ins installed beside the tool.
QMap<QString, QString> defaultPrograms() {
    return {
        {QStringLiteral("/usr/bin/profiles"), QStringLiteral("profiles")},
        {QStringLiteral("/usr/sbin/system_profiler"), QStringLiteral("system_profiler")},
    };
}

// The journal excerpt, the kernel messages and snapshots of the system's state.
QList<QStringList> defaultSystemDiagnosticCommands() {
    return {
        {QStringLiteral("journal.log"), QStringLiteral("/usr/bin/journalctl"), QStringLiteral("--no-pager"), QStringLiteral("--boot"), QStringLiteral("--lines=20000")},
        {QStringLiteral("kernel.log"), QStringLiteral("/usr/bin/journalctl"), QStringLiteral("--no-pager"), QStringLiteral("--boot"), QStringLiteral("--dmesg")},
        {QStringLiteral("uname.txt"), QStringLiteral("/bin/uname"), QStringLiteral("-a")},
        {QStringLiteral("uptime.txt"), QStringLiteral("/usr/bin/uptime")},
        // The processes by their programs' names: their arguments may hold a
        // launch link or token.
        {QStringLiteral("ps.txt"), QStringLiteral("/bin/ps"), QStringLiteral("axo"), QStringLiteral("user,pid,ppid,pcpu,pmem,rss,vsz,stat,lstart,comm")},
        {QStringLiteral("df.txt"), QStringLiteral("/bin/df"), QStringLiteral("-kH")},
        {QStringLiteral("memory.txt"), QStringLiteral("/usr/bin/free"), QStringLiteral("-m")},
        {QStringLiteral("lsblk.txt"), QStringLiteral("/usr/bin/lsblk")},
        {QStringLiteral("lscpu.txt"), QStringLiteral("/usr/bin/lscpu")},
        {QStringLiteral("network.txt"), QStringLiteral("/usr/sbin/ip"), QStringLiteral("address")},
    };
}

QString describe(const QString& source, const QString& problem) {
    return source + QStringLiteral(": ") + problem;
}

std::optional<NetworkEndpoint> endpointFrom(const QVariant& value) {
    if (!platform::isArray(value))
        return std::nullopt;
    const QVariantList fields = value.toList();
    if (fields.size() != 3 || !platform::isString(fields[0]) || !platform::isInteger(fields[1]) || !platform::isString(fields[2]))
        return std::nullopt;
    const qint64 port = platform::integerValue(fields[1]);
    const QString protocol = fields[2].toString();
    if (fields[0].toString().isEmpty() || port <= 0 || port > 65535)
        return std::nullopt;
    if (protocol != QLatin1String("TCP") && protocol != QLatin1String("UDP"))
        return std::nullopt;
    return NetworkEndpoint{fields[0].toString(), static_cast<int>(port),
                           protocol == QLatin1String("TCP") ? NetworkProtocol::TCP : NetworkProtocol::UDP};
}

// A list with a bad entry is refused whole, so that a typo never silently drops servers.
std::optional<NetworkEndpointList> endpointsFrom(const QVariant& value) {
    if (!platform::isArray(value))
        return std::nullopt;
    NetworkEndpointList list;
    for (const QVariant& entry : value.toList()) {
        auto endpoint = endpointFrom(entry);
        if (!endpoint)
            return std::nullopt;
        list << *endpoint;
    }
    return list;
}

std::optional<QList<QStringList>> commandsFrom(const QVariant& value) {
    if (!platform::isArray(value))
        return std::nullopt;
    QList<QStringList> commands;
    for (const QVariant& entry : value.toList()) {
        if (!platform::isArray(entry))
            return std::nullopt;
        QStringList command;
        for (const QVariant& part : entry.toList()) {
            if (!platform::isString(part))
                return std::nullopt;
            command << part.toString();
        }
        // A plain file name keeps every entry inside the archive's folder.
        if (command.size() < 2 || command[0].isEmpty() || command[0].contains(QLatin1Char('/')) || command[0].startsWith(QLatin1Char('.')))
            return std::nullopt;
        commands << command;
    }
    return commands;
}

std::optional<QMap<QString, QString>> textMapFrom(const QVariant& value) {
    if (!platform::isDictionary(value))
        return std::nullopt;
    QMap<QString, QString> map;
    const QVariantMap dictionary = value.toMap();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (!platform::isString(it.value()))
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace

const DiagnoseSettings& DiagnoseSettings::shared() {
    static const DiagnoseSettings settings = [] {
        DiagnoseSettings loaded = load(toolResourcesFolder(), qEnvironmentVariable("TSDIAGNOSE_SETTINGS"));
        const UnifiedLog log(kDiagnoseLogSubsystem, QStringLiteral("Main"));
        for (const QString& problem : loaded.problems())
            log.error("Settings not used:%{public}@", problem);
        return loaded;
    }();
    return settings;
}

DiagnoseSettings DiagnoseSettings::load(const QString& resourcesFolder, const QString& overridePath) {
    DiagnoseSettings settings;
    settings.programs_ = defaultPrograms();
    settings.systemDiagnosticCommands_ = defaultSystemDiagnosticCommands();

    QStringList files{QDir(resourcesFolder).filePath(kEndpointsResource), QDir(resourcesFolder).filePath(kServicesResource)};
    if (!overridePath.isEmpty())
        files << overridePath;
    for (const QString& file : files) {
        const auto contents = platform::readPropertyListFile(file);
        if (!contents) {
            settings.problems_ << describe(file, contents.error().localizedDescription());
            continue;
        }
        if (!platform::isDictionary(*contents)) {
            settings.problems_ << describe(file, QStringLiteral("not a dictionary"));
            continue;
        }
        settings.apply(contents->toMap(), file);
    }
    return settings;
}

void DiagnoseSettings::apply(const QVariantMap& settings, const QString& source) {
    auto refuse = [&](const QString& key) { problems_ << describe(source, QStringLiteral("bad value for ") + key); };

    if (settings.contains(QStringLiteral("Programs"))) {
        if (auto programs = textMapFrom(settings.value(QStringLiteral("Programs"))))
            programs_.insert(*programs);
        else
            refuse(QStringLiteral("Programs"));
    }
    if (settings.contains(QStringLiteral("ServiceBases"))) {
        if (auto bases = textMapFrom(settings.value(QStringLiteral("ServiceBases"))))
            serviceBases_.insert(*bases);
        else
            refuse(QStringLiteral("ServiceBases"));
    }
    const std::pair<QString, NetworkEndpointList*> lists[] = {
        {QStringLiteral("OutpostServers"), &outpostServers_},
        {QStringLiteral("TesseraServers"), &tesseraServers_},
    };
    for (const auto& [key, target] : lists) {
        if (!settings.contains(key))
            continue;
        const auto endpoints = endpointsFrom(settings.value(key));
        if (!endpoints) {
            refuse(key);
            continue;
        }
        // The check opens TCP connections, which says nothing about a UDP service.
        target->clear();
        for (const NetworkEndpoint& endpoint : *endpoints) {
            if (endpoint.protocol == NetworkProtocol::TCP)
                target->append(endpoint);
            else
                problems_ << describe(source, QStringLiteral("UDP endpoint %1:%2 in %3 left out, only TCP connections are checked")
                                                  .arg(endpoint.host, QString::number(endpoint.port), key));
        }
    }
    if (settings.contains(QStringLiteral("SystemDiagnosticCommands"))) {
        if (auto commands = commandsFrom(settings.value(QStringLiteral("SystemDiagnosticCommands"))))
            systemDiagnosticCommands_ = *commands;
        else
            refuse(QStringLiteral("SystemDiagnosticCommands"));
    }
}

QString DiagnoseSettings::program(const QString& platformProgram) const {
    const QString program = programs_.value(platformProgram, platformProgram);
    if (QDir::isAbsolutePath(program))
        return program;
    return QDir(toolFolder()).filePath(program);
}

QString DiagnoseSettings::serviceBase(EnvOptions env) const {
    QString base = serviceBases_.value(envText(env));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}
