// The system report program on this platform: the hardware overview that the
// platform layer reads from the firmware's DMI tables, lscpu and /proc/meminfo,
// the disks from lsblk, and the system software, written as an XML property
// list like the platform's report.
//
//   system_profiler -xml -detailLevel mini|basic|full
//     mini: hardware; basic: and storage; full: and software
#include "platform/PropertyList.h"
#include "platform/SystemProfiler.h"
#include "platform/Task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QSysInfo>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::seconds kProgramTimeout{30};

QJsonObject programJson(const QString& program, const QStringList& arguments) {
    const auto result = platform::Task::run(program, arguments, kProgramTimeout);
    if (!result || result->termination.status != 0)
        return {};
    return QJsonDocument::fromJson(result->standardOutput).object();
}

// Leaves out what could not be read, as the platform's report leaves out what a Mac lacks.
void insertKnown(QVariantMap& item, const QString& key, const QString& value) {
    if (!value.isEmpty())
        item.insert(key, value);
}

QVariantMap dataType(const QString& name, const QString& level, const QVariantList& items) {
    return {
        {QStringLiteral("_dataType"), name},
        {QStringLiteral("_detailLevel"), level},
        {QStringLiteral("_items"), items},
        {QStringLiteral("_parentDataType"), QStringLiteral("SPRootDataType")},
        {QStringLiteral("_timeStamp"), QDateTime::currentDateTimeUtc()},
    };
}

QVariantMap hardware(const QString& level) {
    return dataType(QStringLiteral("SPHardwareDataType"), level, {platform::LocalSystemProfiler().hardwareOverview()});
}

// Property lists have no null: JSON nulls are left out.
QVariant plistValue(const QJsonValue& value) {
    if (value.isObject()) {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isNull() && !it.value().isUndefined())
                map.insert(it.key(), plistValue(it.value()));
        }
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isNull() && !element.isUndefined())
                list << plistValue(element);
        }
        return list;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == static_cast<double>(static_cast<qint64>(number)) ? QVariant(static_cast<qint64>(number)) : QVariant(number);
    }
    return value.toVariant();
}

QVariantMap storage(const QString& level) {
    const QJsonObject disks = programJson(QStringLiteral("/usr/bin/lsblk"),
                                          {QStringLiteral("-J"), QStringLiteral("-b"), QStringLiteral("-o"),
                                           QStringLiteral("NAME,SIZE,TYPE,MODEL,FSTYPE,MOUNTPOINT")});
    const QVariantList items = plistValue(disks.value(QStringLiteral("blockdevices")).toArray()).toList();
    return dataType(QStringLiteral("SPStorageDataType"), level, items);
}

QVariantMap software(const QString& level) {
    QVariantMap item{{QStringLiteral("_name"), QStringLiteral("os_overview")}};
    insertKnown(item, QStringLiteral("os_version"), QSysInfo::prettyProductName());
    insertKnown(item, QStringLiteral("kernel_version"), QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion());
    insertKnown(item, QStringLiteral("local_host_name"), QSysInfo::machineHostName());
    return dataType(QStringLiteral("SPSoftwareDataType"), level, {item});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const qsizetype levelIndex = arguments.indexOf(QStringLiteral("-detailLevel"));
    const QString level = levelIndex >= 0 ? arguments.value(levelIndex + 1) : QStringLiteral("full");
    if (level != QLatin1String("mini") && level != QLatin1String("basic") && level != QLatin1String("full")) {
        std::fprintf(stderr, "system_profiler: unknown detail level: %s\n", level.toUtf8().constData());
        return 64;
    }

    QVariantList report{hardware(level)};
    if (level != QLatin1String("mini"))
        report << storage(level);
    if (level == QLatin1String("full"))
        report << software(level);
    const auto bytes = platform::writePropertyList(report, platform::PlistFormat::Xml);
    if (!bytes) {
        std::fprintf(stderr, "system_profiler: %s\n", bytes.error().localizedDescription().toUtf8().constData());
        return 1;
    }
    std::fwrite(bytes->constData(), 1, static_cast<size_t>(bytes->size()), stdout);
    return 0;
}
