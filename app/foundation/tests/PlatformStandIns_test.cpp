// The local implementations of the platform stand-ins behind the utility
// class: the machine identity from firmware files and settings, the
// application launcher over real bundles and processes, and the screens'
// coordinates.

#include "FoundationTestSupport.h"

#include "platform/ApplicationLauncher.h"
#include "platform/MachineIdentity.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/gui/Screens.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The text of a file that a child writes whole, once it is there; waits on
// the folder's change notices, at most the tests' patience.
QString awaitFile(const QString& path) {
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFileInfo::exists(path))
            loop.quit();
    });
    QTimer::singleShot(testing_support::Patience, &loop, &QEventLoop::quit);
    if (!QFileInfo::exists(path))
        loop.exec();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(MachineIdentity, FirmwareFilesThenSettings) {
    testing_support::TemporaryHome home;
    QTemporaryDir firmware;
    platform::LocalMachineIdentity::Sources sources;
    sources.dmiFolder = firmware.path();
    sources.machineIdPaths = {firmware.filePath(QStringLiteral("missing-id")), firmware.filePath(QStringLiteral("bad-id")),
                              firmware.filePath(QStringLiteral("machine-id"))};
    const platform::LocalMachineIdentity identity(sources);

    EXPECT_EQ(identity.serialNumber(), std::nullopt);
    EXPECT_EQ(identity.hardwareModel(), std::nullopt);
    EXPECT_EQ(identity.hardwareUUID(), std::nullopt);

    {
        platform::UserDefaults global(QStringLiteral(".GlobalPreferences"), QStringList());
        ASSERT_TRUE(global.setObject(QStringLiteral("SET-SERIAL"), platform::LocalMachineIdentity::SerialNumberDefaultKey));
        ASSERT_TRUE(global.setObject(QStringLiteral("Workstation 9"), platform::LocalMachineIdentity::ModelDefaultKey));
    }
    EXPECT_EQ(identity.serialNumber(), QStringLiteral("SET-SERIAL"));
    EXPECT_EQ(identity.hardwareModel(), QStringLiteral("Workstation 9"));

    writeFile(firmware.filePath(QStringLiteral("product_serial")), "PF3XK1ZJ \n");
    writeFile(firmware.filePath(QStringLiteral("product_name")), "ThinkPad X1 Carbon Gen 11\n");
    writeFile(firmware.filePath(QStringLiteral("bad-id")), "not a machine id\n");
    writeFile(firmware.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(identity.serialNumber(), QStringLiteral("PF3XK1ZJ"));
    EXPECT_EQ(identity.hardwareModel(), QStringLiteral("ThinkPad X1 Carbon Gen 11"));
    EXPECT_EQ(identity.hardwareUUID(), QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));

    writeFile(firmware.filePath(QStringLiteral("product_serial")), "  \n");  // blank: the setting again
    EXPECT_EQ(identity.serialNumber(), QStringLiteral("SET-SERIAL"));
}

class LocalLauncherTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (qint64 pid : started)
            ::kill(pid_t(pid), SIGTERM);
    }

    // A bundle whose executable is the test child (which waits to be ended).
    static void install(const QString& bundle, const QString& identifier, const QString& executable = QStringLiteral("console")) {
        foundation_testing::writeBundle(bundle, {{QStringLiteral("CFBundleIdentifier"), identifier},
                                                 {QStringLiteral("CFBundleExecutable"), executable}});
        const QString path = bundle + QStringLiteral("/Contents/MacOS/console");
        ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(FOUNDATION_TEST_CHILD)), path));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    testing_support::TemporaryHome home;
    platform::LocalApplicationLauncher launcher;
    std::vector<qint64> started;
};

TEST_F(LocalLauncherTest, FindsStartsAndSeesRunningApplications) {
    const QString id = QStringLiteral("com.example.console.%1").arg(::getpid());
    const QString machineCopy = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Utilities/Console.app");
    const QString userCopy = platform::ApplicationLauncher::userApplicationsFolder() + QStringLiteral("/Console.app");
    install(machineCopy, id);
    install(userCopy, id);
    install(platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Other.app"), QStringLiteral("com.example.other"));

    EXPECT_EQ(launcher.applicationPathsForBundleIdentifier(id), (QStringList{machineCopy, userCopy}));
    EXPECT_TRUE(platform::ApplicationLauncher::isInApplicationsFolder(machineCopy));
    EXPECT_FALSE(platform::ApplicationLauncher::isInApplicationsFolder(userCopy));
    EXPECT_FALSE(platform::ApplicationLauncher::isInApplicationsFolder(
        platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/../Evil.app")));
    EXPECT_TRUE(launcher.runningApplicationsWithBundleIdentifier(id).isEmpty());

    const QString record = home.filePath(QStringLiteral("arguments"));
    qputenv("FOUNDATION_TEST_CHILD_RECORD", record.toLocal8Bit());  // the child inherits it
    const platform::Expected<qint64> pid = launcher.launchApplication(id, {QStringLiteral("--run-script"), QStringLiteral("action=login")});
    qunsetenv("FOUNDATION_TEST_CHILD_RECORD");
    ASSERT_TRUE(pid) << pid.error().localizedDescription().toStdString();
    started.push_back(*pid);
    EXPECT_EQ(awaitFile(record), QStringLiteral("--run-script\naction=login\n"));

    // A copy that another home runs is not this session's.
    QTemporaryDir otherHome;
    const QString otherCopy = otherHome.filePath(QStringLiteral("Applications/Console.app"));
    install(otherCopy, id);
    QProcess other;
    other.start(otherCopy + QStringLiteral("/Contents/MacOS/console"), {});
    ASSERT_TRUE(other.waitForStarted());

    const QList<platform::RunningApplication> running = launcher.runningApplicationsWithBundleIdentifier(id);
    QStringList workspaceBundles;
    for (const platform::RunningApplication& application : platform::Workspace::processTableApplications()())
        workspaceBundles.append(application.bundlePath);
    EXPECT_TRUE(workspaceBundles.contains(machineCopy));
    EXPECT_FALSE(workspaceBundles.contains(otherCopy));
    other.kill();
    other.waitForFinished();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.front(), (platform::RunningApplication{*pid, id, machineCopy}));
    // Activation brings the running console's windows forward through the
    // display's activator.
    QList<qint64> activated;
    platform::LocalApplicationLauncher::setWindowActivator([&activated](qint64 process) {
        activated.append(process);
        return true;
    });
    EXPECT_TRUE(launcher.activate(running.front()));
    platform::LocalApplicationLauncher::setWindowActivator(nullptr);
    EXPECT_EQ(activated, QList<qint64>{*pid});

    // Ended (or asked to quit) only as the application it was found as, never this process.
    EXPECT_FALSE(launcher.forceTerminate({*pid, id, userCopy}));
    EXPECT_FALSE(launcher.forceTerminate({qint64(::getpid()), id, machineCopy}));
    EXPECT_FALSE(launcher.terminate({*pid, id, userCopy}));
    EXPECT_TRUE(launcher.terminate(running.front()));
    EXPECT_TRUE(testing_support::waitUntil([&] { return launcher.runningApplicationsWithBundleIdentifier(id).isEmpty(); }));
}

// Only a bundle of the applications folder starts, and only an executable
// that the bundle names as a plain file of its own.
TEST_F(LocalLauncherTest, RefusesWhatIsNotInstalledThere) {
    install(platform::ApplicationLauncher::userApplicationsFolder() + QStringLiteral("/Mine.app"), QStringLiteral("com.example.mine"));
    install(platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Odd.app"), QStringLiteral("com.example.odd"),
            QStringLiteral("../../../Mine.app/Contents/MacOS/console"));
    for (const QString& id : {QStringLiteral("com.example.mine"), QStringLiteral("com.example.odd"), QStringLiteral("com.example.none"), QString()}) {
        const platform::Expected<qint64> pid = launcher.launchApplication(id, {});
        ASSERT_FALSE(pid) << id.toStdString();
        EXPECT_EQ(pid.error().domain(), QStringLiteral("NSPOSIXErrorDomain"));
        EXPECT_EQ(pid.error().code(), ENOENT);
    }
}

TEST(ScreenCoordinates, FromTopLeftToBottomLeft) {
    const QRect primary(0, 0, 1440, 900);
    struct Row {
        QRect geometry;
        QRectF frame;
    } rows[] = {
        {primary, QRectF(0, 0, 1440, 900)},
        {QRect(1440, 0, 1920, 1080), QRectF(1440, -180, 1920, 1080)},  // right, tops aligned
        {QRect(0, 900, 1920, 1080), QRectF(0, -1080, 1920, 1080)},     // below
        {QRect(0, -1080, 1920, 1080), QRectF(0, 900, 1920, 1080)},     // above
        {QRect(-1920, 0, 1920, 900), QRectF(-1920, 0, 1920, 900)},     // left
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::Screens::platformFrame(row.geometry, primary), row.frame);
}
