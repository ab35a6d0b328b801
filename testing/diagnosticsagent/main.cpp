// The local diagnostics agent's stand-in as a program of its own, for a local
// run of the suite and for the tests: it publishes itself where the
// application looks for it and answers the diagnostics window by itself, as a
// real agent would (AnsweringAgent.h: its commands and lines).
//
//   tessera_diagnostics_agent [--service "<title>=<host>:<port>"]...
//
// Its self-test's services check tries each service given (the run's
// stand-ins, say) and passes when every one is reached.
//
// Run in the run's environment (TESSERA_HOME): it publishes under the serial
// number of that machine identity and prints "ready" once it is published, or
// "error ..." and ends with 1 when it cannot be (no serial number, cannot
// listen, another agent published there). It serves until it is interrupted
// or asked to terminate, or its standard input ends, as the other stand-in
// programs that take commands do.
#include "platform/MachineIdentity.h"
#include "platform/Queue.h"
#include "testing/DiagnosticsAgentStandIn.h"
#include "testing/StandardInputLines.h"
#include "testing/diagnosticsagent/AnsweringAgent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int stopPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local diagnostics agent's stand-in, which answers the diagnostics window."));
    parser.addHelpOption();
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("a service the self-test reaches (repeatable)"),
                                           QStringLiteral("title=host:port"));
    parser.addOption(serviceOption);
    parser.process(application);
    QList<testing_support::AnsweringAgent::Service> services;
    for (const QString& text : parser.values(serviceOption)) {
        const auto service = testing_support::AnsweringAgent::serviceFromText(text);
        if (!service) {
            say(QStringLiteral("error a service is \"<title>=<host>:<port>\", not \"%1\"").arg(text));
            return 2;
        }
        services.append(*service);
    }

    const std::optional<QString> serial = platform::MachineIdentity::shared()->serialNumber();
    if (!serial) {
        say(QStringLiteral("error this machine has no serial number to publish under (is TESSERA_HOME the run's home?)"));
        return 1;
    }
    const auto standIn = std::make_shared<testing_support::DiagnosticsAgentStandIn>(*serial);
    const auto agent = testing_support::AnsweringAgent::create(standIn, say, platform::Queue::main(), services);
    auto observer = agent->observer();
    observer.published = [] { platform::Queue::main()->async([] { say(QStringLiteral("ready")); }); };
    observer.notPublished = [](const QString& problem) {
        platform::Queue::main()->async([problem] {
            say(QStringLiteral("error cannot publish: ") + problem);
            QCoreApplication::exit(1);
        });
    };
    standIn->setObserver(std::move(observer));
    if (const auto started = standIn->start(); !started) {
        say(QStringLiteral("error cannot listen: ") + started.error().localizedDescription());
        return 1;
    }

    // An interrupt or a termination request ends it; so does the end of its commands.
    if (::pipe2(stopPipe, O_CLOEXEC) == 0) {
        auto* stop = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(stop, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    testing_support::readStandardInputLines(application, [agent](const QString& line) { agent->command(line); });
    const int status = QCoreApplication::exec();
    standIn->stop();
    // Reports still on the pool's threads must not meet the statics' end.
    platform::Queue::endWorkBeforeExit(std::chrono::seconds(5));
    return status;
}
