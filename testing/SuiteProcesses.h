#pragma once

// Processes of the whole suite for its end-to-end test and benchmark: a child
// program read line by line, the suite started in one home, the installed
// application's process, and how much of a window's picture shows a colour.
// (DeviceProcess.h needs TESSERA_CUSTOMER_DEVICE: link
// tessera_customer_device_process.)

#include "platform/ProcessTable.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

namespace testing_support {

// A child program whose standard output is read line by line.
class Child {
public:
    explicit Child(const QString& name) : name_(name) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
                arrivals_.push_back(std::chrono::steady_clock::now());
            }
        });
    }
    ~Child() { stop(); }

    bool start(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        return process_.waitForStarted(30000);
    }
    void write(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    // The first line after those already taken that holds the text.
    std::optional<QString> waitFor(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(90)) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                while (next_ < lines_.size())
                    if (lines_[next_++].contains(text)) {
                        found = lines_[next_ - 1];
                        foundAt_ = arrivals_[std::size_t(next_ - 1)];
                        return true;
                    }
                return false;
            },
            timeout);
        return found;
    }
    // When the line that the last waitFor found was read.
    std::chrono::steady_clock::time_point foundAt() const { return foundAt_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    void stop() {
        if (!running())
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    QString transcript() const { return name_ + QStringLiteral(":\n  ") + lines_.join(QStringLiteral("\n  ")); }

private:
    QString name_;
    QProcess process_;
    QStringList lines_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::chrono::steady_clock::time_point foundAt_;
    qsizetype next_ = 0;
};

// The process of the installed application, once it runs.
inline std::optional<qint64> applicationProcess(const QString& executable) {
    for (const platform::ProcessTableEntry& entry : platform::readProcessTable())
        if (platform::executablePathOfProcess(entry.processIdentifier) == executable
            && !platform::readProcessStatus(entry.processIdentifier).value_or(platform::ProcessStatus{}).hasEnded())
            return entry.processIdentifier;
    return std::nullopt;
}

// The share of the picture's pixels within a small distance of the colour.
inline double shareOfColour(const QImage& picture, const QColor& colour) {
    if (picture.isNull())
        return 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 matching = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            if (std::abs(qRed(row[x]) - colour.red()) < 12 && std::abs(qGreen(row[x]) - colour.green()) < 12
                && std::abs(qBlue(row[x]) - colour.blue()) < 12)
                ++matching;
    }
    return double(matching) / (double((image.width() + 1) / 2) * double((image.height() + 1) / 2));
}

// The whole suite in one home (TESSERA_HOME, inherited by every child): the
// stand-ins on a free port, the home laid out by suite_home.py, the simulated
// device for the customer's account, the agent, and the Python host, which
// makes its handshake at once.
struct SuiteRun {
    Child standIns{QStringLiteral("stand-ins")};
    DeviceProcess device;
    Child agent{QStringLiteral("agent")};
    Child host{QStringLiteral("host")};
    QString application;  // the installed application's executable
    QString problem;      // why start() failed

    struct Paths {
        QString home;
        QString testing;    // the checkout's testing folder
        QString build;      // the build folder
        QString standIns;   // the stand-ins' program
        QString fixtures;   // another answers folder for the stand-ins, or empty
    };

    bool start(const Paths& paths, const QStringList& deviceArguments) {
        QStringList standInArguments{QStringLiteral("--port"), QStringLiteral("0")};
        if (!paths.fixtures.isEmpty())
            standInArguments << QStringLiteral("--fixtures") << paths.fixtures;
        const auto listening = standIns.start(paths.standIns, standInArguments)
                                   ? standIns.waitFor(QStringLiteral("web service http://"))
                                   : std::nullopt;
        if (!listening)
            return fail(standIns.transcript());
        const QString port = QRegularExpression(QStringLiteral(":(\\d+)/")).match(*listening).captured(1);
        QProcess layout;
        layout.setProcessChannelMode(QProcess::MergedChannels);
        layout.start(QStringLiteral("python3"), {paths.testing + QStringLiteral("/suite_home.py"), QStringLiteral("--home"), paths.home,
                                                 QStringLiteral("--build"), paths.build, QStringLiteral("--port"), port});
        if (!layout.waitForFinished(60000) || layout.exitCode() != 0)
            return fail(QString::fromUtf8(layout.readAll()));
        application = paths.home + QStringLiteral("/Applications/Tessera-Dev.app/Contents/MacOS/Tessera");
        if (!device.start(deviceArguments))
            return fail(device.lines().join(QLatin1Char('\n')));
        if (!agent.start(paths.home + QStringLiteral("/Library/Application Support/TesseraAgent/TesseraAgent.app/Contents/MacOS/TesseraAgent"),
                         {}))
            return fail(QStringLiteral("the agent did not start"));
        if (!host.start(QStringLiteral("python3"), {paths.testing + QStringLiteral("/host_peer.py"), QStringLiteral("--home"),
                                                    paths.home, QStringLiteral("--env"), QStringLiteral("DEV")}))
            return fail(QStringLiteral("the host did not start"));
        return true;
    }

private:
    bool fail(const QString& why) {
        problem = why;
        return false;
    }
};

} // namespace testing_support
