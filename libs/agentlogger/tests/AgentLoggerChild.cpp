// A child process for the file logger's tests: the logger points standard
// error at its files, which must not happen to the test runner itself.
//
//   agentlogger_test_child <framework|service|agent> <bundle path> <start ms> <step>...
//
// Steps: "log:<text>", "lines:<count>:<length>" (that many lines of that many
// characters), "advance:<seconds>", "env:<name>" ("env:" for none),
// "app:<main application name>", "remove" (deletes the current file),
// "threads:<threads>:<lines>" (that many threads at once, each writing
// "t<thread>-<line>"),
// "qdebug:<text>" (a message of Qt's own), "room:<bytes>" (the current file
// may grow by that many bytes only, as on a full disk; "room:" for no limit),
// "print" (the current file's path on standard output).
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/agentlogger/AgentLogger.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stdout, "usage: variant bundle start-ms steps...\n");
        return 2;
    }
    platform::Bundle::setMainForTesting(arguments[2]);
    auto clock = std::make_shared<platform::ManualClock>(QDateTime::fromMSecsSinceEpoch(arguments[3].toLongLong(), Qt::UTC));

    agent::AgentLogger& logger = arguments[1] == QLatin1String("framework") ? agent::AgentLogger::framework()
                                 : arguments[1] == QLatin1String("service") ? agent::AgentLogger::service()
                                                                            : agent::AgentLogger::agent();
    logger.setClockForTesting(clock);
    QVariantMap state;
    agent::setAgentStateProvider([&state] { return state; });

    for (const QString& step : arguments.mid(4)) {
        const QString value = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("log:"))) {
            logger.infoLog("%@", value);
        } else if (step.startsWith(QLatin1String("lines:"))) {
            const QString line(step.section(QLatin1Char(':'), 2).toInt(), QLatin1Char('x'));
            for (int i = step.section(QLatin1Char(':'), 1, 1).toInt(); i > 0; --i)
                logger.infoLog("%@", line);
        } else if (step.startsWith(QLatin1String("advance:"))) {
            clock->advance(std::chrono::seconds(value.toLongLong()));
        } else if (step.startsWith(QLatin1String("env:"))) {
            if (value.isEmpty())
                state.remove(QStringLiteral("Environment"));
            else
                state.insert(QStringLiteral("Environment"), value);
        } else if (step.startsWith(QLatin1String("app:"))) {
            logger.setMainAppName(value);
        } else if (step.startsWith(QLatin1String("threads:"))) {
            std::vector<std::thread> writers;
            const int lines = step.section(QLatin1Char(':'), 2).toInt();
            for (int t = step.section(QLatin1Char(':'), 1, 1).toInt(); t > 0; --t) {
                writers.emplace_back([&logger, t, lines] {
                    for (int i = 0; i < lines; ++i)
                        logger.infoLog("t%d-%d", t, i);
                });
            }
            for (auto& writer : writers)
                writer.join();
        } else if (step.startsWith(QLatin1String("qdebug:"))) {
            qDebug("%s", qPrintable(value));
        } else if (step.startsWith(QLatin1String("room:"))) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = value.isEmpty() ? limit.rlim_max : rlim_t(QFile(logger.currentFilePath()).size() + value.toLongLong());
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else if (step == QLatin1String("remove")) {
            QFile::remove(logger.currentFilePath());
        } else if (step == QLatin1String("print")) {
            std::fprintf(stdout, "%s\n", qPrintable(logger.currentFilePath()));
        }
    }
    return 0;
}
