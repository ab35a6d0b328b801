// A screen-sharing session end to end: the simulated customer device shares
// its desktop, the session connects through the platform's view by account
// identifier, gets the masking configuration and samples the view's frames;
// a card on the customer's screen masks the view, and its removal unmasks it.

#include "SessionRig.h"

#include "platform/FakeIdentityMessaging.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/contentanalysis/SensitiveContentAnalysis.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/device/DeviceProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace std::chrono_literals;
using tessera::SessionInfoKey;
using testing_support::waitUntil;

namespace {

using namespace session_rig;

// An upper limit for slow machines: the waits poll a condition and go on as soon as it holds.
constexpr auto Long = std::chrono::seconds(60);

// Owns what a session test needs. Members are destroyed in reverse order, so the device process
// goes first, then this fixture's hold on the session, then the rig, and the temporary home last.
class SessionEndToEndTest : public ::testing::Test {
protected:
    // Built from the running test's name, so each test has an account of its own. The device or
    // scripted invitation and the session must use this same string to find each other.
    QString account() const {
        return QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)) + QLatin1Char('/') + QLatin1String(name);
    }

    // Starts the session and checks that it reached the customer's whole screen.
    void startSession() {
        ASSERT_TRUE(rig.startSession(account(), Long)) << "the whole screen never came";
        session = rig.session;
        // The start must report exactly one outcome; the size is asserted before element 0 is
        // read.
        ASSERT_EQ(rig.startOutcomes.size(), 1u);
        EXPECT_FALSE(rig.startOutcomes[0]);
        EXPECT_EQ(session->userInfo().value(SessionInfoKey::entireScreen), QVariant(true));
    }

    testing_support::TemporaryHome home;
    SessionRig rig;
    // These are references into rig, so they have to be declared after it.
    std::shared_ptr<AnsweringWebService>& webService = rig.webService;
    Statuses& statuses = rig.statuses;
    std::shared_ptr<tessera::TSScreenSharingSession> session;
    testing_support::DeviceProcess device;
};

TEST_F(SessionEndToEndTest, ACardOnTheCustomersScreenMasksTheViewAndItsRemovalUnmasksIt) {
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account(), QStringLiteral("--size"), QStringLiteral("1920x1080")}));
    // The device saves its initial desktop here so that the same picture can be loaded again at
    // the end. Waiting for its answer ensures the snapshot was taken before the test goes on.
    const QString desktop = home.filePath(QStringLiteral("desktop.png"));
    device.command(QStringLiteral("snapshot ") + desktop);
    ASSERT_TRUE(device.waitFor(QStringLiteral("snapshot")));
    // Taken before the start, so statuses that arrive while the session is still connecting count
    // too.
    const auto started = std::chrono::steady_clock::now();
    startSession();
    EXPECT_GE(webService->count(QStringLiteral("1032")), 1);

    // The desktop holds nothing to mask.
    ASSERT_TRUE(waitUntil([&] { return statuses.first(started, [](const QVariantMap&) { return true; }).has_value(); }, Long));
    // Means something only after the wait above: without any status yet, the absence of a masking
    // one would prove nothing.
    EXPECT_FALSE(statuses.first(started, masks));

    // A main-queue ping every 10 ms while the screen stays: the frames analysed
    // in 4 s, and how long the pings wait.
    const auto bridge = session->kelvaneInterfaceBridge();
    // Has no lock; the blocks that append to it run on the main queue.
    std::vector<double> waits;
    auto pinger = platform::SerialQueue::create(QStringLiteral("ping"));
    std::atomic<bool> pinging{true};
    // Kept in a std::function so that the lambda can name itself and schedule its next run. It
    // captures locals by reference, so they must outlive the last run.
    std::function<void()> ping = [&] {
        if (!pinging)
            return;
        const auto sent = std::chrono::steady_clock::now();
        // The send time is captured by value, because ping has usually returned before the main
        // queue gets to this block.
        platform::Queue::main()->async([&waits, sent] {
            waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        });
        pinger->after(10ms, ping);
    };
    pinger->async(ping);
    const qint32 framesBefore = bridge->frameCount();
    const auto windowStart = std::chrono::steady_clock::now();
    // The condition tests nothing but the clock, so this is a 4 s measuring window; the 10 s limit
    // is not meant to be reached.
    waitUntil([&] { return std::chrono::steady_clock::now() - windowStart >= 4s; }, 10s);
    const qint32 frames = bridge->frameCount() - framesBefore;
    // The flag is cleared first, then the empty sync lets a ping already running on the serial
    // queue finish. One still delayed sees the flag and does not schedule another.
    pinging = false;
    pinger->sync([] {});
    // Over 4 s, 18 to 21 frames is 4.5 to 5.25 per second. The upper bound matters as well:
    // sampling faster than intended fails the test.
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 21);
    // An empty vector would make size() - 1 wrap around in the index below.
    ASSERT_FALSE(waits.empty());
    std::sort(waits.begin(), waits.end());
    // The index is truncated: with 400 pings, 399 * 0.99 = 395.01 gives element 395, so the four
    // slowest pings are left out of the judgement.
    EXPECT_LT(waits[std::size_t(double(waits.size() - 1) * 0.99)], 50.0) << "main queue p99 over " << waits.size() << " pings";

    // The customer shows a card.
    const auto shown = std::chrono::steady_clock::now();
    device.command(QStringLiteral("load ") + fixture("checkout.png"));
    // On failure the last 12 lines from the device are printed: 30 lines start at 18, while 5
    // lines give -7, which is raised to 0.
    ASSERT_TRUE(waitUntil([&] { return statuses.first(shown, masks).has_value(); }, Long))
        << "the device said: " << device.lines().mid(std::max<qsizetype>(0, device.lines().size() - 12)).join(u'|').toStdString();
    const QVariantMap masking = statuses.first(shown, masks)->second;
    EXPECT_EQ(masking.value(QStringLiteral("piiType")), QVariant(QStringLiteral("CreditCard")));
    EXPECT_EQ(platform::integerValue(masking.value(QStringLiteral("sessionID"))), 7001);
    // The expected wording comes from the application's own function, so the test checks the
    // quadrant and not a copy of the text.
    EXPECT_EQ(masking.value(QStringLiteral("piiQuadrant")),
              QVariant(tessera::TSKelvaneInterface::maskText(kelvane::PIIQuadrant::TopLeft)));

    // Back to the desktop: unmasked once the configuration's clean frames passed.
    const auto hidden = std::chrono::steady_clock::now();
    device.command(QStringLiteral("load ") + desktop);
    // Looks for the first status after the reload that no longer masks; masking ones may still
    // arrive before it.
    EXPECT_TRUE(waitUntil([&] {
        return statuses.first(hidden, [](const QVariantMap& status) { return !masks(status); }).has_value();
    }, Long));
}

// A real RFB server: x11vnc serving an X desktop on which an xterm shows a
// card number. It has no screen-sharing extension, so the session's request
// for the device's details times out and the session goes on without them.
TEST_F(SessionEndToEndTest, AgainstARealRfbServerTheSessionConnectsGoesOnWithoutDetailsAndMasksACard) {
    // A missing program skips the test instead of failing it, since all three come from the
    // machine and not from the build.
    for (const char* program : {"Xvfb", "x11vnc", "xterm"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed: the test against a real RFB server does not run";

    QProcess display;
    // With -displayfd 1 the X server picks a free display number itself and writes it to standard
    // output, so parallel runs do not collide on a fixed one.
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    QString displayName;
    ASSERT_TRUE(waitUntil([&] {
        // Waits up to 10 ms for output on each poll. A line such as 99 is trimmed and becomes the
        // display name :99.
        display.waitForReadyRead(10);
        const QByteArray out = display.readAllStandardOutput().trimmed();
        if (!out.isEmpty())
            displayName = QStringLiteral(":") + QString::fromLatin1(out);
        // Also ends the wait when the process has exited; the empty name then fails the assertion
        // below at once instead of after the full timeout.
        return !displayName.isEmpty() || display.state() == QProcess::NotRunning;
    }));
    ASSERT_FALSE(displayName.isEmpty()) << "Xvfb did not start";

    // Listening on port 0 makes the system choose a free port. The number is read before close(),
    // which resets it, and closing frees the port for x11vnc.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // Eight characters long, the most that classic VNC password authentication takes into account.
    const QString password = QStringLiteral("secret12");
    QProcess server;
    // Puts error output into the same stream, so that readAll() below shows why the server
    // stopped.
    server.setProcessChannelMode(QProcess::MergedChannels);
    // By default x11vnc exits when its first client leaves. The readiness check below connects and
    // drops the connection, so -forever is needed for the server to be there for the session.
    server.start(QStringLiteral("x11vnc"), {QStringLiteral("-display"), displayName, QStringLiteral("-rfbport"),
                                           QString::number(port), QStringLiteral("-localhost"), QStringLiteral("-passwd"),
                                           password, QStringLiteral("-forever"), QStringLiteral("-shared"),
                                           QStringLiteral("-quiet"), QStringLiteral("-nossl"),
                                           // Shared memory segments of a server that is killed outlive it.
                                           QStringLiteral("-noshm")});
    // Each poll tries a new connection for up to 100 ms. The wait also ends if the server exits,
    // so the state check after it tells readiness from failure.
    ASSERT_TRUE(waitUntil([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(100) || server.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAll().toStdString();

    // Stands in for the invitation exchange: inviting this account is answered with an acceptance
    // that carries the local server's address, port and password. It has to be installed before
    // the session starts.
    auto identity = std::make_shared<platform::FakeIdentityMessaging>();
    platform::InvitationNotice accepted;
    accepted.kind = platform::InvitationNotice::Accepted;
    accepted.device = {QStringLiteral("127.0.0.1"), port, password};
    identity->scriptInvitation(account(), {accepted});
    platform::IdentityMessaging::setShared(identity);
    // A static setting, so it must be in place before the session asks for the device's details.
    AnsweringWebService::systemInfoTimeout = 2;

    startSession();
    ASSERT_TRUE(waitUntil([&] { return webService->count(QStringLiteral("1002")) == 1; }, Long))
        << "the details request never timed out";
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::computerName), QVariant(QStringLiteral("Unavailable")));

    const auto shown = std::chrono::steady_clock::now();
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY is changed for the terminal alone; the test process keeps its own environment.
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    terminal.setProcessEnvironment(environment);
    // xterm closes when its command ends, so the sleep of 600 s keeps the number on screen well
    // beyond the 60 s wait. The digits are a common test number that passes the Luhn check: 8 + 14
    // + 8 = 30, a multiple of 10.
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("40x6+40+40"), QStringLiteral("-fa"),
                                             QStringLiteral("Liberation Mono"), QStringLiteral("-fs"), QStringLiteral("22"),
                                             QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"),
                                             QStringLiteral("black"), QStringLiteral("-e"), QStringLiteral("sh"),
                                             QStringLiteral("-c"), QStringLiteral("echo Card number; echo 4111 1111 1111 1111; sleep 600")});
    // Kept in a variable and asserted after the cleanup, because a failing ASSERT returns at once
    // and would skip the orderly shutdown below.
    const bool masked = waitUntil([&] { return statuses.first(shown, masks).has_value(); }, Long);
    terminal.kill();
    terminal.waitForFinished(5000);
    // The session is stopped while its server still runs, so it ends by request and not by a lost
    // connection. Both shared pointers are then released, and the display goes last because the
    // VNC server depends on it.
    session->stopWithError(std::nullopt, nullptr);
    session.reset();
    rig.session.reset();
    server.kill();
    server.waitForFinished(5000);
    display.kill();
    display.waitForFinished(5000);
    ASSERT_TRUE(masked);
    EXPECT_EQ(statuses.first(shown, masks)->second.value(QStringLiteral("piiType")), QVariant(QStringLiteral("CreditCard")));
}

// The system's analysis in place of the classifier, judging a frame whose
// centre is magenta explicit: the rest of the road is the application's own.
class MagentaIsExplicit : public platform::SensitiveContentAnalysis {
public:
    // Holds a reference to its owner for the counter, so the owner must outlive each handler it
    // makes.
    struct Handler : platform::SensitiveContentAnalysisHandler {
        explicit Handler(MagentaIsExplicit& owner) : owner(owner) {}
        platform::Expected<platform::SensitivityVerdict> analyzeImage(const QImage& image) override {
            owner.analysed += 1;
            const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
            // The thresholds leave room for small colour changes on the way. The fill #ff00ff
            // gives 255, 0, 255 and matches; #f0f0f0 gives 240, 240, 240 and fails on green.
            const bool magenta = centre.red() > 200 && centre.green() < 60 && centre.blue() > 200;
            return platform::SensitivityVerdict{magenta, magenta ? 0.97 : 0.02};
        }
        MagentaIsExplicit& owner;
    };
    // Answers yes on every machine, so the test does not depend on a system analysis being
    // present.
    bool isAvailable() const override { return true; }
    platform::Expected<std::shared_ptr<platform::SensitiveContentAnalysisHandler>> makeHandler(
        const platform::SensitiveContentAnalysisOptions&) override {
        // Each call makes a new handler, but all of them count into the same owner.
        return std::shared_ptr<platform::SensitiveContentAnalysisHandler>(std::make_shared<Handler>(*this));
    }
    // Atomic, so the test can read the count while frames are analysed on another thread.
    std::atomic<int> analysed{0};
};

class ExplicitContentEndToEndTest : public ::testing::Test {
protected:
    // Declared ahead of the rig so that the replacement is installed before the rig is built and
    // stays until the rig is destroyed.
    std::shared_ptr<MagentaIsExplicit> analysis = std::make_shared<MagentaIsExplicit>();
    const platform::ScopedOverride<platform::SensitiveContentAnalysis> installed{&platform::SensitiveContentAnalysis::setShared,
                                                                                 analysis};
    testing_support::TemporaryHome home;
    SessionRig rig{true};
    Statuses& statuses = rig.statuses;
    testing_support::DeviceProcess device;
};

TEST_F(ExplicitContentEndToEndTest, AnExplicitScreenMasksTheViewWithTheGeneralTextAndItsEndUnmasksIt) {
    const QString account = QStringLiteral("explicit@customers.example");
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("1280x800")}));
    ASSERT_TRUE(rig.startSession(account, Long)) << "the whole screen never came";
    // A still screen is analysed once: its later samples keep that verdict.
    ASSERT_TRUE(waitUntil([&] { return analysis->analysed >= 1; }, Long)) << "the session's samples reach the check";
    const auto before = std::chrono::steady_clock::now();
    // The limit lies an hour back so that every status since the test began is looked at, not just
    // those after this moment.
    EXPECT_FALSE(statuses.first(before - 1h, masks));

    const auto shown = std::chrono::steady_clock::now();
    // The count before the change, to show below that the new picture was itself analysed.
    const int analysedBefore = analysis->analysed;
    device.command(QStringLiteral("fill #ff00ff"));
    // Checks the kind as well as the masking, so a mask for a card number would not satisfy the
    // wait.
    const auto isExplicit = [](const QVariantMap& status) {
        return masks(status) && status.value(QStringLiteral("piiType")) == QVariant(QStringLiteral("ExplicitContent"));
    };
    ASSERT_TRUE(waitUntil([&] { return statuses.first(shown, isExplicit).has_value(); }, Long));
    EXPECT_GE(analysis->analysed - analysedBefore, 1);
    // The quadrant field carries the general wording here, not the text of a screen quarter as in
    // the card test.
    EXPECT_EQ(statuses.first(shown, isExplicit)->second.value(QStringLiteral("piiQuadrant")),
              QVariant(tessera::TSKelvaneInterface::automaticMaskWording()));

    const auto hidden = std::chrono::steady_clock::now();
    // A plain light grey, whose centre pixel the replacement analysis judges not explicit, so the
    // mask has to go.
    device.command(QStringLiteral("fill #f0f0f0"));
    EXPECT_TRUE(waitUntil([&] {
        return statuses.first(hidden, [](const QVariantMap& status) { return !masks(status); }).has_value();
    }, Long));
}

} // namespace
