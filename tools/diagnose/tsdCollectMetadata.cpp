#include "tsdCollectMetadata.h"

#include "DiagnoseSettings.h"
#include "PlatformLocations.h"
#include "SharedFolderFiles.h"
#include "ShellHelpers.h"

#include <QRegularExpression>

namespace {

// The process list holds every process's command line: a launch link
// ("<scheme>://<token>") and a launch token are a way into the advisor's
// session and stay out of the archive.
QString withoutLaunchSecrets(QString report) {
    static const QRegularExpression link(QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.-]*)://\\S+"));
    static const QRegularExpression token(QStringLiteral("(-launchToken\\s+)\\S+"));
    report.replace(link, QStringLiteral("\\1://<<Redacted>>"));
    report.replace(token, QStringLiteral("\\1<<Redacted>>"));
    return report;
}

} // namespace

tsdCollectMetadata::tsdCollectMetadata(EnvOptions env)
    : env(env), log(kDiagnoseLogSubsystem, QStringLiteral("MetadataCollection")) {
    printLine(QStringLiteral("tsdCollectMetadata Initialized for env: ") + envText(env));
}

QList<QStringList> tsdCollectMetadata::commands() const {
    const auto& settings = DiagnoseSettings::shared();
    const QString ls = settings.program(QStringLiteral("/bin/ls"));
    return {
        {QStringLiteral("TesseraAgent installation information..."), ls, QStringLiteral("-lrt"), platformPath(QStringLiteral("/Library/Application Support"))},
        {QStringLiteral("TesseraAgent plist..."), ls, QStringLiteral("-lrt"), platformPath(QStringLiteral("/Library/LaunchAgents"))},
        {QStringLiteral("Pending upload status..."), ls, QStringLiteral("-lrt"), platformPath(envUploadFolderTemplate(env))},
        {QStringLiteral("Disk utilization status..."), settings.program(QStringLiteral("/bin/df")), QStringLiteral("-kH")},
        {QStringLiteral("Process Info..."), settings.program(QStringLiteral("/bin/ps")), QStringLiteral("ax")},
    };
}

void tsdCollectMetadata::collectMetadata(const QString& reportPath) const {
    log.log("Start Metadata Collection");
    const QString report = withoutLaunchSecrets(runTitledCommands(commands(), true));
    // A report that cannot be written is left out of the archive; nothing more.
    (void)writeFileReplacing(reportPath, report.toUtf8());
    log.log("End Metadata Collection");
}
