/*
 * Runs xterm on a virtual display of its own and serves that display through x11vnc on a loopback
 * port, behind a password. The terminal runs `tail -f` on a file in the temporary folder, so later
 * text reaches the screen just by being appended to that file. start() has to succeed before the
 * address leads anywhere; when it fails, the reason is left in problem_.
 */
#include "testing/acceptance/CustomerDesktop.h"

#include "testing/Waiting.h"

#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

namespace acceptance {

namespace {

const QByteArray Password = "Cust0mer";

} // namespace

CustomerDesktop::CustomerDesktop() : display_(QSize(1280, 800)) {}

CustomerDesktop::~CustomerDesktop() {
    // Both processes are ended here, with up to 5 seconds' wait for each, because the folder and
    // the display they use are destroyed after this body.
    for (QProcess* process : {&server_, &terminal_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

QString CustomerDesktop::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString CustomerDesktop::passwordFile() const {
    return folder_.filePath(QStringLiteral("rfb-password"));
}

bool CustomerDesktop::start() {
    if (!display_.isRunning()) {
        problem_ = display_.problem();
        return false;
    }
    QFile shown(folder_.filePath(QStringLiteral("terminal.txt")));
    QFile password(passwordFile());
    // The order matters: opening creates both files, so tail finds its own, and the password is
    // written only after its file is narrowed to the owner.
    if (!shown.open(QIODevice::WriteOnly) || !password.open(QIODevice::WriteOnly)
        || !password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || password.write(Password + '\n') < 0) {
        problem_ = QStringLiteral("the desktop's files could not be written");
        return false;
    }
    // Closing flushes the buffered password, which x11vnc reads from the file.
    password.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_.name());
    terminal_.setProcessEnvironment(environment);
    terminal_.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("120x40+0+0"), QStringLiteral("-fa"),
                                              QStringLiteral("Liberation Mono"), QStringLiteral("-fs"), QStringLiteral("22"),
                                              QStringLiteral("-bg"), QString::fromLatin1(Background), QStringLiteral("-fg"),
                                              QStringLiteral("white"), QStringLiteral("-e"), QStringLiteral("tail"),
                                              QStringLiteral("-f"), shown.fileName()});
    // A port no one listens on now (x11vnc takes it at once).
    QTcpServer probe;
    // Port 0 lets the system choose a free one.
    if (!terminal_.waitForStarted() || !probe.listen(QHostAddress::LocalHost, 0)) {
        problem_ = QStringLiteral("xterm did not start");
        return false;
    }
    port_ = probe.serverPort();
    probe.close();
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QStringLiteral("x11vnc"),
                  {QStringLiteral("-display"), display_.name(), QStringLiteral("-rfbport"), QString::number(port_),
                   QStringLiteral("-localhost"), QStringLiteral("-passwdfile"), passwordFile(), QStringLiteral("-forever"),
                   QStringLiteral("-shared"), QStringLiteral("-quiet"), QStringLiteral("-nossl"),
                   // Shared memory segments of a server that is killed outlive it.
                   QStringLiteral("-noshm")});
    // An x11vnc that exits early also ends the wait, sparing the full 30 seconds, so the process
    // state is checked again afterwards.
    const bool listening = testing_support::waitUntil(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port_);
            return socket.waitForConnected(100) || server_.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30));
    if (!listening || server_.state() != QProcess::Running) {
        problem_ = QStringLiteral("x11vnc did not start: ") + QString::fromLocal8Bit(server_.readAll());
        return false;
    }
    return true;
}

void CustomerDesktop::show(const QString& lines) {
    QFile shown(folder_.filePath(QStringLiteral("terminal.txt")));
    if (shown.open(QIODevice::Append))
        shown.write((lines + u'\n').toUtf8());
}

void CustomerDesktop::clear() {
    QFile shown(folder_.filePath(QStringLiteral("terminal.txt")));
    // The escape codes erase the screen and move the cursor to the top left; earlier lines stay in
    // the file.
    if (shown.open(QIODevice::Append))
        shown.write("\033[2J\033[H");
}

} // namespace acceptance
