// How the application was launched: by a host application of the bundle's
// list, by the agent, or by the advisor (standalone); and the origin text
// that new requests carry.

#include "app/shell/TSMainViewController.h"

#include "app/logging/TSApplicationLine.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Bundle.h"
#include "platform/ProcessTable.h"
#include "platform/Value.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace tessera {

namespace {

const QString AgentExecutable = QStringLiteral("TesseraAgent");
const QString AgentBundleIdentifier = QStringLiteral("com.corvana.Halyard.app.TesseraAgent");

} // namespace

std::optional<TSMainViewController::ParentProcess> TSMainViewController::parentProcess() {
    const qint64 parent = ::getppid();
    const QString executable = platform::executablePathOfProcess(parent);
    if (parent <= 1 || executable.isEmpty())
        return std::nullopt;
    ParentProcess process;
    process.processIdentifier = parent;
    process.executableName = QFileInfo(executable).fileName();
    const QString bundle = platform::ApplicationLauncher::applicationBundleOfProcess(parent);
    if (!bundle.isEmpty())
        process.bundleIdentifier = platform::Bundle(bundle).bundleIdentifier();
    return process;
}

bool TSMainViewController::appLaunchedByQuillet(const std::optional<ParentProcess>& parent) {
    const char* const function = "-[TSMainViewController appLaunchedByQuillet]";
    setAppMenuState(1);
    TS_LOG_DEBUG_IN(function, "Process Name: '%@' Process ID:'%d'", QCoreApplication::applicationName(),
                    qint64(QCoreApplication::applicationPid()));
    TS_LOG_DEBUG_IN(function, "Parent PID: '%d'", parent ? parent->processIdentifier : qint64(0));
    const QVariantList hosts = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("LaunchedBy")).toList();
    TS_LOG_INFO_IN(function, "lauchedBy array %ld", qint64(hosts.size()));
    if (!parent)
        return false;
    for (const QVariant& entry : hosts) {
        const QVariantMap host = entry.toMap();
        const QString service = platform::stringValue(host.value(QStringLiteral("serviceKey")));
        const QString identifier = platform::stringValue(host.value(QStringLiteral("processIdentiferKey")));
        TS_LOG_INFO_IN(function, "Quillet processId:%@ launchedPPID:%@ QuilletService:%@ processName:%@",
                       QString::number(parent->processIdentifier), QString::number(parent->processIdentifier), service,
                       parent->executableName);
        const bool byName = !parent->executableName.isEmpty() &&
                            (service == parent->executableName || identifier == parent->executableName);
        const bool byBundle = !parent->bundleIdentifier.isEmpty() && identifier == parent->bundleIdentifier;
        if (byName || byBundle) {
            TS_LOG_DEBUG_IN(function, "Parent PID matched Quillet Bundle ID - %@", service);
            setIsStandalone(false);
            return true;
        }
    }
    return false;
}

bool TSMainViewController::appLaunchedByLA(const std::optional<ParentProcess>& parent) {
    if (!parent || (parent->executableName != AgentExecutable && parent->bundleIdentifier != AgentBundleIdentifier))
        return false;
    setIsNewQuillet(true);
    setIsStandalone(false);
    return true;
}

void TSMainViewController::detectLaunchOrigin() {
    const auto parent = parentProcess();
    if (!appLaunchedByQuillet(parent) && !appLaunchedByLA(parent))
        setIsStandalone(true);
}

} // namespace tessera
