// The simulated customer device (see SimulatedDevice.h).
#include "SimulatedDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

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
    parser.addOptions({account, listen, displays, size, fixture, run});
    parser.process(app);

    SimulatedDevice::Options options;
    options.account = parser.value(account);
    options.listenAddress = parser.value(listen);
    options.displays = parser.value(displays).toInt();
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
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            device.runCommand(line);
        }
    });
    return app.exec();
}
