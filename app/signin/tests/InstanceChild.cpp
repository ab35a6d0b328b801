// One start of the application as far as its single instance goes: the
// first start prints "ready" and then, for each launch URL it receives (its
// own after launch, then those of later starts), the live-monitoring token
// that the URL-open handler took, and "reopened" for each later start
// without one; a later start forwards its URL, prints "forwarded" and exits. "quit" on standard input ends the first start.
//
// Usage: signin_instance_child [launch URL] [-key value ...]

#include "app/signin/TSApplicationInstance.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSURLSchemaHandler.h"
#include "testing/FoundationComposition.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A start before sign-in: the handler's audit event asks the foundation.
    testing_support::composeFoundation();
    const QStringList arguments = app.arguments().mid(1);
    const auto handle = [](const QString& url) {
        tessera::TSURLSchemaHandler::getInstance()->handleCorvanaEvent(url);
        say(QStringLiteral("token ") + tessera::TSLiveMonitoringHandler::getInstance()->lmToken());
    };
    const auto started =
        tessera::TSApplicationInstance::startOrForward(arguments, handle, [] { say(QStringLiteral("reopened")); });
    if (!started) {
        say(QStringLiteral("error ") + started.error().localizedDescription());
        return 2;
    }
    if (!started.value()) {
        say(QStringLiteral("forwarded"));
        return 0;
    }
    say(QStringLiteral("ready"));
    if (const auto url = tessera::TSApplicationInstance::launchURLFromArguments(arguments))
        handle(*url);
    std::thread([&app] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}
