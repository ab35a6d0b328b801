// The desktop's notification service for a suite that runs on a bus of its
// own: shows nothing, but tells of each notification it is asked to show and
// presses a notification's button when told, as the user's click would.
//
//   tessera_notifications --address <bus address>
//
// Prints "ready" once it owns the service's name, then for each notification
// "notified <id> <JSON: summary, body, actions>" and "closed <id>" for each
// one taken away. Reads commands, one a line: "invoke <id> <action key>".
#include "testing/StandardInputLines.h"
#include "testing/notifications/NotificationService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A desktop notification service for tests."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("The session bus to serve on."),
                                     QStringLiteral("address"));
    parser.addOption(address);
    parser.process(application);
    if (parser.value(address).isEmpty()) {
        say(QStringLiteral("error a bus address is needed (--address)"));
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(parser.value(address), QStringLiteral("notifications"));
    if (!bus.isConnected()) {
        say(QStringLiteral("error cannot connect to the bus: %1").arg(bus.lastError().message()));
        return 1;
    }
    testing_support::NotificationService service(bus);
    service.onNotified = [](uint id, const testing_support::NotificationService::Notified& shown) {
        const QJsonObject told{{QStringLiteral("summary"), shown.summary},
                               {QStringLiteral("body"), shown.body},
                               {QStringLiteral("actions"), QJsonArray::fromStringList(shown.actions)}};
        say(QStringLiteral("notified %1 %2").arg(id).arg(QString::fromUtf8(QJsonDocument(told).toJson(QJsonDocument::Compact))));
    };
    service.onClosed = [](uint id) { say(QStringLiteral("closed %1").arg(id)); };
    if (!service.publish()) {
        say(QStringLiteral("error cannot own the service's name: %1").arg(bus.lastError().message()));
        return 1;
    }
    say(QStringLiteral("ready"));

    testing_support::readStandardInputLines(application, [&service](const QString& line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        bool read = false;
        const uint id = words.value(1).toUInt(&read);
        if (words.size() == 3 && words[0] == u"invoke" && read) {
            service.invokeAction(id, words[2]);
            say(QStringLiteral("invoked %1 %2").arg(id).arg(words[2]));
        } else if (!words.isEmpty()) {
            say(QStringLiteral("error unknown command: %1").arg(line));
        }
    });
    return application.exec();
}
