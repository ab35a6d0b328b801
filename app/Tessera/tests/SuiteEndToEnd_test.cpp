// The whole suite on an X server without a screen: the stand-ins, the
// simulated customer device, the real agent and the real application, which
// the agent starts for an independent host application in Python
// (testing/host_peer.py). The host's START opens an advisor window that shows
// the customer's desktop, captured from the X server; the host's STOP ends
// the session, and the host's leaving ends the application.

#include "platform/ProcessTable.h"
#include "platform/gui/X11WindowCapture.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testing_support::besideProgram;
using testing_support::waitUntil;

// Starting the application, signing in and connecting take a while on a loaded machine.
constexpr std::chrono::milliseconds Long = 90s;
const QString Customer = QStringLiteral("customer@corvana.example");

// A child program whose standard output is read line by line.
class Child {
public:
    explicit Child(const QString& name) : name_(name) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
    }
    ~Child() { stop(); }

    bool start(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        return process_.waitForStarted(30000);
    }
    void write(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    // The first line after those already taken that holds the text.
    std::optional<QString> waitFor(const QString& text, std::chrono::milliseconds timeout = Long) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                while (next_ < lines_.size())
                    if (lines_[next_++].contains(text)) {
                        found = lines_[next_ - 1];
                        return true;
                    }
                return false;
            },
            timeout);
        return found;
    }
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
    qsizetype next_ = 0;
};

// The process of the installed application, once it runs.
std::optional<qint64> applicationProcess(const QString& executable) {
    for (const platform::ProcessTableEntry& entry : platform::readProcessTable())
        if (platform::executablePathOfProcess(entry.processIdentifier) == executable
            && !platform::readProcessStatus(entry.processIdentifier).value_or(platform::ProcessStatus{}).hasEnded())
            return entry.processIdentifier;
    return std::nullopt;
}

// The share of the picture's pixels within a small distance of the colour.
double shareOfColour(const QImage& picture, const QColor& colour) {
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

TEST(SuiteEndToEnd, AHostsStartShowsTheCustomersDesktopAndItsStopEndsTheSession) {
    testing_support::TemporaryHome home;
    const QString testing = besideProgram(QStringLiteral(TESSERA_TESTING_DIR));

    Child standIns(QStringLiteral("stand-ins"));
    ASSERT_TRUE(standIns.start(besideProgram(QStringLiteral(TESSERA_STANDINS)), {QStringLiteral("--port"), QStringLiteral("0")}));
    const auto listening = standIns.waitFor(QStringLiteral("web service http://"));
    ASSERT_TRUE(listening) << standIns.transcript().toStdString();
    const QString port = QRegularExpression(QStringLiteral(":(\\d+)/")).match(*listening).captured(1);

    QProcess layout;
    layout.setProcessChannelMode(QProcess::MergedChannels);
    layout.start(QStringLiteral("python3"), {testing + QStringLiteral("/suite_home.py"), QStringLiteral("--home"), home.path(),
                                             QStringLiteral("--build"), besideProgram(QStringLiteral(TESSERA_BUILD_ROOT)),
                                             QStringLiteral("--port"), port});
    ASSERT_TRUE(layout.waitForFinished(60000));
    ASSERT_EQ(layout.exitCode(), 0) << layout.readAll().toStdString();
    const QString application = home.filePath(QStringLiteral("Applications/Tessera-Dev.app/Contents/MacOS/Tessera"));

    testing_support::DeviceProcess device;
    ASSERT_TRUE(device.start({QStringLiteral("--account"), Customer, QStringLiteral("--run"), QStringLiteral("fill #2a6f97")}))
        << device.lines().join(u'\n').toStdString();

    Child agent(QStringLiteral("agent"));
    ASSERT_TRUE(agent.start(home.filePath(QStringLiteral("Library/Application Support/TesseraAgent/TesseraAgent.app/Contents/MacOS/TesseraAgent")),
                            {}));
    Child host(QStringLiteral("host"));
    ASSERT_TRUE(host.start(QStringLiteral("python3"), {testing + QStringLiteral("/host_peer.py"), QStringLiteral("--home"),
                                                       home.path(), QStringLiteral("--env"), QStringLiteral("DEV")}));
    const auto signedIn = host.waitFor(QStringLiteral("\"MESSAGE_ID\": \"2001\""));
    ASSERT_TRUE(signedIn) << host.transcript().toStdString() << agent.transcript().toStdString();
    EXPECT_TRUE(signedIn->contains(QStringLiteral("\"RESPONSE_CODE\": \"0\""))) << signedIn->toStdString();
    const auto started = applicationProcess(application);
    ASSERT_TRUE(started) << "the agent started the installed application";

    host.write(QStringLiteral("start ") + Customer);
    const auto status = host.waitFor(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status) << host.transcript().toStdString() << standIns.transcript().toStdString();
    EXPECT_TRUE(status->contains(Customer)) << status->toStdString();
    ASSERT_TRUE(device.waitFor(QStringLiteral("connected")));

    // The advisor window shows the customer's desktop, and follows it.
    const auto capture = platform::X11WindowCapture::connect();
    ASSERT_TRUE(capture);
    QImage shown;
    const auto showsColour = [&](const QColor& colour) {
        return waitUntil(
            [&] {
                const auto content = capture->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
                if (!content)
                    return false;
                for (const platform::ShareableWindow& window : content->windows) {
                    if (!window.owningApplication || window.owningApplication->processIdentifier != *started)
                        continue;
                    const QImage picture = capture->captureWindow(window.windowID);
                    if (shareOfColour(picture, colour) > 0.2) {
                        shown = picture;
                        return true;
                    }
                }
                return false;
            },
            Long);
    };
    ASSERT_TRUE(showsColour(QColor(0x2a, 0x6f, 0x97))) << "the customer's desktop in the advisor window";
    const QString kept = QDir(besideProgram(QStringLiteral("."))).filePath(QStringLiteral("suite-advisor-window.png"));
    EXPECT_TRUE(shown.save(kept)) << kept.toStdString();
    device.command(QStringLiteral("fill #ffcc00"));
    EXPECT_TRUE(showsColour(QColor(0xff, 0xcc, 0x00))) << "the customer's new screen";

    // The host's STOP ends the session on the device; the host's leaving ends the application.
    host.write(QStringLiteral("stop"));
    EXPECT_TRUE(device.waitFor(QStringLiteral("invitation-ended"), Long)) << device.lines().join(u'\n').toStdString();
    host.write(QStringLiteral("quit"));
    EXPECT_TRUE(waitUntil([&] { return !applicationProcess(application); }, Long)) << "the application quits with its host";
}

} // namespace
