#include "SystemDiagnostic.h"

#include "DiagnoseSettings.h"
#include "PlatformLocations.h"
#include "ShellHelpers.h"
#include "ZipArchiveWriter.h"

#include "platform/Task.h"

#include <QList>

#include <utility>

namespace {

// One snapshot may not hold up the whole diagnostic for long.
constexpr std::chrono::minutes kSnapshotTimeout{2};

QByteArray snapshot(const QStringList& command) {
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::MergeWithStandardOutput;
    const QString program = DiagnoseSettings::shared().program(command.at(1));
    const auto result = platform::Task::run(program, command.mid(2), kSnapshotTimeout, options);
    if (!result)
        return (program + QStringLiteral(": ") + result.error().localizedDescription() + QLatin1Char('\n')).toUtf8();
    return result->standardOutput;
}

} // namespace

platform::Expected<QString> SystemDiagnostic::collect() {
    const QString name = QStringLiteral("sysdiagnose_") + timestampString();
    const QString path = sharedTemporaryFolder() + QLatin1Char('/') + name + QStringLiteral(".zip");
    QList<std::pair<QString, QByteArray>> contents;
    for (const QStringList& command : DiagnoseSettings::shared().systemDiagnosticCommands())
        contents.append({name + QLatin1Char('/') + command.first(), snapshot(command)});
    if (auto written = ZipArchiveWriter::writeContents(path, contents); !written)
        return written.error();
    return path;
}
