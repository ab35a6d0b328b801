#pragma once

// The simulated customer device as a child process of a test or benchmark:
// commands go to its standard input, its event lines are read from its
// standard output (SimulatedDevice.h lists both). The child inherits the
// environment, so a test's temporary home is the device's too. Waits run the
// calling thread's event loop.

#include "testing/BuildPaths.h"
#include "testing/Waiting.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <optional>

namespace testing_support {

class DeviceProcess {
public:
    ~DeviceProcess() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();  // its end of input ends it
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    // The environment to start it in (the test's own by default).
    void setEnvironment(const QProcessEnvironment& environment) { process_.setProcessEnvironment(environment); }

    // Starts the device and waits until it serves; false with the reason in
    // the output when it does not.
    bool start(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
        process_.start(testing_support::besideProgram(QStringLiteral(TESSERA_CUSTOMER_DEVICE)), arguments);
        const auto ready = waitFor(QStringLiteral("ready"));
        if (!ready)
            return false;
        rfbPort_ = quint16(ready->section(QLatin1Char(' '), 1, 1).toUInt());
        return true;
    }

    // The command is on its way when this returns, whether or not the caller
    // runs its event loop next.
    void command(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(int(Patience.count()));
    }

    // Scripts an answer ("set <what> <answer>") and waits until the device took it.
    bool set(const QString& what, const QString& answer) {
        const QString line = QStringLiteral("set %1 %2").arg(what, answer);
        command(line);
        return waitFor(line).has_value();
    }

    // The first line not yet waited for that starts with `prefix`; the lines
    // before it are passed over.
    std::optional<QString> waitFor(const QString& prefix, std::chrono::milliseconds timeout = Patience) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                while (next_ < lines_.size()) {
                    const QString& line = lines_[next_++];
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return process_.state() == QProcess::NotRunning;
            },
            timeout);
        return found;
    }

    // Ends its standard input, which ends it. Its exit code; none when it did
    // not end in time or did not end by itself.
    std::optional<int> finish(std::chrono::milliseconds timeout = Patience) {
        process_.closeWriteChannel();
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout))
            return std::nullopt;
        if (process_.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process_.exitCode();
    }

    QStringList lines() const { return lines_; }
    quint16 rfbPort() const { return rfbPort_; }

private:
    void read() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines_.append(QString::fromUtf8(buffer_.left(end)));
            buffer_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
    qsizetype next_ = 0;
    quint16 rfbPort_ = 0;
};

} // namespace testing_support
