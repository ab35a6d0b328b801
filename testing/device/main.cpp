// The simulated customer device (see SimulatedDevice.h).
#include "SimulatedDevice.h"

#include "testing/StandardInputLines.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated customer device that shares its screen over RFB."));
    parser.addHelpOption();
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("The account whose invitations it takes."),
                                     QStringLiteral("identifier"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("The address to serve the screen on."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption displays(QStringLiteral("displays"), QStringLiteral("How many displays (1 to 4)."),
                                      QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The size of each display."),
                                  QStringLiteral("WxH"), QStringLiteral("1920x1080"));
    const QCommandLineOption fixture(QStringLiteral("fixture"), QStringLiteral("An image shown on the first display."),
                                     QStringLiteral("png"));
    const QCommandLineOption run(QStringLiteral("run"), QStringLiteral("A command to run at start (repeatable)."),
                                 QStringLiteral("command"));
    const QCommandLineOption viewers(QStringLiteral("viewers"), QStringLiteral("How many advisors it takes at once (1 to 4)."),
                                     QStringLiteral("count"), QStringLiteral("1"));
    parser.addOptions({account, listen, displays, size, fixture, run, viewers});
    parser.process(app);

    SimulatedDevice::Options options;
    options.account = parser.value(account);
    options.listenAddress = parser.value(listen);
    options.displays = parser.value(displays).toInt();
    options.viewers = parser.value(viewers).toInt();
    const QStringList dimensions = parser.value(size).split(QLatin1Char('x'));
    bool widthRead = false;
    bool heightRead = false;
    if (dimensions.size() == 2)
        options.displaySize = QSize(dimensions[0].toInt(&widthRead), dimensions[1].toInt(&heightRead));
    if (!widthRead || !heightRead) {
        std::printf("error not a size: %s\n", qPrintable(parser.value(size)));
        return 1;
    }
    options.fixture = parser.value(fixture);
    options.script = parser.values(run);

    SimulatedDevice device(options);
    if (!device.start())
        return 1;

    // Commands arrive a line at a time on standard input; its end ends the device.
    testing_support::readStandardInputLines(app, [&device](const QString& line) { device.runCommand(line); });
    return app.exec();
}
