// The process monitor over a workspace polled on a ManualQueue: first with a
// scripted application list, then over the real process table with an
// application bundle started as a child process.
#include "Waiting.h"

#include "LTProcessMonitor.h"
#include "ProcessMonitorDelegate.h"

#include "platform/ApplicationLauncher.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "platform/Workspace.h"
#include "testing/TemporaryHome.h"
#include "testing/TestClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <mutex>

using namespace lintel_test;
using platform::RunningApplication;
using platform::Workspace;

namespace {

class StatusRecorder final : public ProcessMonitorDelegate {
public:
    void processMonitoringStatusHandler(const QVariantMap& status) override { statuses.append(status); }
    Recorded<QVariantMap> statuses;
};

QVariantMap status(const QString& text, qint64 code, const QString& bundleIdentifier) {
    return {{QStringLiteral("STATUS"), text},
            {QStringLiteral("STATUS_CODE"), platform::number(code)},
            {QStringLiteral("BUNDLE_ID"), bundleIdentifier}};
}

QVariantMap running(const QString& bundleIdentifier) {
    return status(QStringLiteral("Running"), 0, bundleIdentifier);
}

QVariantMap terminated(const QString& bundleIdentifier) {
    return status(QStringLiteral("Terminated"), 1, bundleIdentifier);
}

RunningApplication application(qint64 pid, const QString& bundleIdentifier) {
    return {pid, bundleIdentifier, QStringLiteral("/Applications/%1.app").arg(pid)};
}

class ProcessMonitorTest : public ::testing::Test {
protected:
    void setRunning(const QList<RunningApplication>& applications) {
        std::lock_guard lock(mutex);
        running_ = applications;
    }
    void poll() { clock.advance(Workspace::DefaultPollInterval); }

    std::shared_ptr<LTProcessMonitor> makeMonitor(const std::shared_ptr<StatusRecorder>& recorder) {
        auto made = LTProcessMonitor::init(workspace, nullptr);
        made->setMonitorDelegate(recorder);
        return made;
    }

    testing_support::TestClock clock;
    std::mutex mutex;
    QList<RunningApplication> running_;
    std::shared_ptr<Workspace> workspace = Workspace::create(clock.queue(), Workspace::DefaultPollInterval, [this] {
        std::lock_guard lock(mutex);
        return running_;
    });
    std::shared_ptr<StatusRecorder> delegate = std::make_shared<StatusRecorder>();
    std::shared_ptr<LTProcessMonitor> monitor = makeMonitor(delegate);
};

} // namespace

TEST_F(ProcessMonitorTest, ARunningApplicationIsReportedEachTimeItIsWatched) {
    setRunning({application(10, QStringLiteral("com.example.Other")), application(11, QStringLiteral("com.Example.Console"))});
    monitor->startProcessMonitoring(QStringLiteral("COM.example.console"));
    monitor->startProcessMonitoring(QStringLiteral("com.example.Console"));
    monitor->startProcessMonitoring(QString());

    EXPECT_EQ(monitor->processList(), QStringList{QStringLiteral("com.example.console")});
    EXPECT_EQ(delegate->statuses.values(),
              (QList<QVariantMap>{running(QStringLiteral("COM.example.console")), running(QStringLiteral("com.example.Console"))}));
    poll();  // running from the start: no launch
    EXPECT_EQ(delegate->statuses.size(), 2);
}

TEST_F(ProcessMonitorTest, LaunchesAndTerminationsOfWatchedApplicationsAreReportedInTheWorkspacesCase) {
    monitor->startProcessMonitoring(QStringLiteral("COM.EXAMPLE.console"));
    EXPECT_EQ(delegate->statuses.size(), 0);

    setRunning({application(20, QStringLiteral("com.Example.Console")), application(21, QStringLiteral("com.example.Other"))});
    poll();
    setRunning({application(21, QStringLiteral("com.example.Other"))});
    poll();
    setRunning({});
    poll();

    EXPECT_EQ(delegate->statuses.values(),
              (QList<QVariantMap>{running(QStringLiteral("com.Example.Console")), terminated(QStringLiteral("com.Example.Console"))}));
}

TEST_F(ProcessMonitorTest, StoppingTheLastIdentifierEndsTheNotificationsUntilTheListFillsAgain) {
    monitor->startProcessMonitoring(QStringLiteral("com.example.console"));
    monitor->startProcessMonitoring(QStringLiteral("com.example.viewer"));
    monitor->stopProcessMonitoring(QStringLiteral("com.example.unknown"));
    monitor->stopProcessMonitoring(QString());
    EXPECT_EQ(monitor->processList(), (QStringList{QStringLiteral("com.example.console"), QStringLiteral("com.example.viewer")}));

    monitor->stopProcessMonitoring(QStringLiteral("COM.example.viewer"));
    monitor->stopProcessMonitoring(QStringLiteral("com.example.console"));
    EXPECT_TRUE(monitor->processList().isEmpty());
    setRunning({application(30, QStringLiteral("com.example.console"))});
    poll();
    EXPECT_EQ(clock.queue()->pendingCount(), 0u);  // nothing polls any more
    EXPECT_EQ(delegate->statuses.size(), 0);

    monitor->startProcessMonitoring(QStringLiteral("com.example.console"));  // reports it running
    setRunning({});
    poll();
    setRunning({application(31, QStringLiteral("com.example.console"))});
    poll();
    EXPECT_EQ(delegate->statuses.values(),
              (QList<QVariantMap>{running(QStringLiteral("com.example.console")), terminated(QStringLiteral("com.example.console")),
                                  running(QStringLiteral("com.example.console"))}));
}

TEST_F(ProcessMonitorTest, EveryMonitorHearsTheWorkspaceAndAMonitorThatGoesStopsPolling) {
    auto secondDelegate = std::make_shared<StatusRecorder>();
    auto second = makeMonitor(secondDelegate);
    monitor->startProcessMonitoring(QStringLiteral("com.example.console"));
    second->startProcessMonitoring(QStringLiteral("com.example.console"));

    setRunning({application(40, QStringLiteral("com.example.console"))});
    poll();
    EXPECT_EQ(delegate->statuses.values(), QList<QVariantMap>{running(QStringLiteral("com.example.console"))});
    EXPECT_EQ(secondDelegate->statuses.values(), QList<QVariantMap>{running(QStringLiteral("com.example.console"))});

    monitor.reset();
    second.reset();
    poll();
    EXPECT_EQ(clock.queue()->pendingCount(), 0u);
}

namespace {

// An application bundle whose executable is a copy of sleep(1).
QString makeSleeperBundle(const QString& folder, const QString& bundleIdentifier) {
    const QString bundle = folder + QStringLiteral("/Sleeper.app");
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/sleeper");
    if (!QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")) || !QFile::copy(QStringLiteral("/bin/sleep"), executable))
        return {};
    const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), bundleIdentifier},
                           {QStringLiteral("CFBundleExecutable"), QStringLiteral("sleeper")}};
    if (!platform::writePropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"), info, platform::PlistFormat::Xml))
        return {};
    return executable;
}

} // namespace

TEST(ProcessTableWorkspaceTest, AnApplicationStartedAndEndedIsReported) {
    testing_support::TemporaryHome home;
    // Installed where this home's applications are.
    const QString applications = platform::ApplicationLauncher::applicationsFolder();
    const QString executable = makeSleeperBundle(applications, QStringLiteral("com.Example.Sleeper"));
    ASSERT_FALSE(executable.isEmpty());
    testing_support::TestClock clock;
    auto workspace = Workspace::create(clock.queue(), Workspace::DefaultPollInterval);
    auto delegate = std::make_shared<StatusRecorder>();
    auto monitor = LTProcessMonitor::init(workspace, nullptr);
    monitor->setMonitorDelegate(delegate);
    monitor->startProcessMonitoring(QStringLiteral("com.example.sleeper"));

    QProcess sleeper;
    sleeper.start(executable, {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    clock.advance(Workspace::DefaultPollInterval);
    const QString bundle = QFileInfo(applications).canonicalFilePath() + QStringLiteral("/Sleeper.app");
    const RunningApplication expected{sleeper.processId(), QStringLiteral("com.Example.Sleeper"), bundle};
    EXPECT_TRUE(workspace->runningApplications().contains(expected));

    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    clock.advance(Workspace::DefaultPollInterval);
    EXPECT_EQ(delegate->statuses.values(),
              (QList<QVariantMap>{running(QStringLiteral("com.Example.Sleeper")), terminated(QStringLiteral("com.Example.Sleeper"))}));
}
