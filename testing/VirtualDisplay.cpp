#include "testing/VirtualDisplay.h"

#include "testing/Waiting.h"

#include <cstdio>

namespace testing_support {

namespace {

// A server started beside a loaded machine's other suites may take a while to
// find its free display and name it.
constexpr std::chrono::milliseconds ServerPatience = std::chrono::seconds(60);

} // namespace

VirtualDisplay::VirtualDisplay(QSize size) {
    // The server picks a free display number and writes it to its output.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(int(ServerPatience.count()))) {
        problem_ = QStringLiteral("Xvfb could not be started: ") + server_.errorString();
        return;
    }
    QByteArray output;
    while (!output.contains('\n')) {
        if (!server_.waitForReadyRead(int(ServerPatience.count()))) {
            problem_ = QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(server_.readAllStandardError());
            server_.kill();
            server_.waitForFinished();
            return;
        }
        output += server_.readAllStandardOutput();
    }
    name_ = QStringLiteral(":") + QString::fromLatin1(output.trimmed());
}

VirtualDisplay::~VirtualDisplay() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(int(Patience.count()))) {
            server_.kill();
            server_.waitForFinished();
        }
    }
}

bool VirtualDisplay::useForThisProcess() const {
    if (!isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem_));
        return false;
    }
    qputenv("DISPLAY", name_.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace testing_support
