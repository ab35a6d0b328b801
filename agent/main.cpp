// TesseraAgent: the per-user agent between the host application and Tessera.
//
//   TesseraAgent [--console]
//
// --console also writes the log lines to the terminal (the development run).

#include "agent/core/AgentDelegate.h"

#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"
#include "platform/Sandbox.h"
#include "platform/ServiceDiscovery.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);

    const platform::Bundle bundle = platform::Bundle::main();
    const auto sandbox = platform::applySandboxProfile(bundle.pathForResource(bundle.bundleIdentifier(), QStringLiteral("sb")));
    if (!sandbox) {
        std::fprintf(stderr, "sandbox_init for TesesraAgent: %s\n", sandbox.error().localizedDescription().toUtf8().constData());
        std::exit(-1);
    }

    const bool console = QCoreApplication::arguments().contains(QStringLiteral("--console"));
    agent::AgentDelegate::initializeLogger(console);
    const auto delegate = agent::AgentDelegate::create(agent::AgentDelegate::entitledExecutables());

    // Ending by a signal (Ctrl-C, the session's stop) still writes the last line.
    platform::handleTerminationSignals(&application, [] { QCoreApplication::quit(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [delegate] { delegate->applicationWillTerminate(); });
    QTimer::singleShot(0, [delegate] { delegate->applicationDidFinishLaunching(); });
    const int status = QCoreApplication::exec();
    // The host socket's service records go first: a host reads them.
    platform::ServiceDiscovery::withdrawAllPublications();
    tav::TAVLogger::flush();
    // Channels, timers and the service end with the process.
    std::_Exit(status);
}
