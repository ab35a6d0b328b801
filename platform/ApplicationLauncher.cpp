#include "platform/ApplicationLauncher.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/ProcessTable.h"
#include "platform/SharedInstance.h"
#include "platform/Task.h"
#include "platform/Mutex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

const QString BundleExtensionFilter = QStringLiteral("*.app");

// The application bundles of a folder: its own, then those one folder down
// (as "Applications/Utilities" holds them), each level in name order.
QStringList bundlesIn(const QString& folder) {
    const QDir dir(folder);
    QStringList bundles;
    for (const QString& name : dir.entryList({BundleExtensionFilter}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        bundles.append(dir.filePath(name));
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (sub.endsWith(QStringLiteral(".app")))
            continue;
        const QDir inner(dir.filePath(sub));
        for (const QString& name : inner.entryList({BundleExtensionFilter}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            bundles.append(inner.filePath(name));
    }
    return bundles;
}

QStringList bundlesWithIdentifier(const QStringList& folders, const QString& bundleIdentifier) {
    QStringList found;
    if (bundleIdentifier.isEmpty())
        return found;
    for (const QString& folder : folders)
        for (const QString& path : bundlesIn(folder))
            if (Bundle(path).bundleIdentifier() == bundleIdentifier)
                found.append(path);
    return found;
}

// The executable that the information list names, when it is a plain file
// name inside the bundle's executable folder.
Expected<QString> executableOf(const Bundle& bundle) {
    const QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
    const QString path = bundle.executablePath();
    const QFileInfo info(path);
    if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral("..") || !info.isFile() || !info.isExecutable())
        return Error(PosixErrorDomain, ENOENT,
                     QStringLiteral("The application \u201C%1\u201D has no executable.").arg(bundle.bundlePath()));
    return path;
}

SharedInstance<ApplicationLauncher>& sharedApplicationLauncherInstance() {
    static SharedInstance<ApplicationLauncher> instance(
        []() -> std::shared_ptr<ApplicationLauncher> { return std::make_shared<LocalApplicationLauncher>(); });
    return instance;
}

} // namespace

std::shared_ptr<ApplicationLauncher> ApplicationLauncher::shared() {
    return sharedApplicationLauncherInstance().get();
}

std::shared_ptr<ApplicationLauncher> ApplicationLauncher::setShared(std::shared_ptr<ApplicationLauncher> implementation) {
    return sharedApplicationLauncherInstance().set(std::move(implementation));
}

QString ApplicationLauncher::applicationsFolder() {
    const QFileInfo machineLibrary(Paths::path(Paths::Folder::MachineLibrary));
    return QDir(machineLibrary.absolutePath()).filePath(QStringLiteral("Applications"));
}

QString ApplicationLauncher::userApplicationsFolder() {
    return QDir(Paths::homeDirectory()).filePath(QStringLiteral("Applications"));
}

bool ApplicationLauncher::isInApplicationsFolder(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(applicationsFolder()) + u'/');
}

bool ApplicationLauncher::isOfThisHome(const QString& bundlePath) {
    const QString path = QDir::cleanPath(bundlePath);
    return isInApplicationsFolder(path) || path.startsWith(QDir::cleanPath(userApplicationsFolder()) + u'/');
}

QString ApplicationLauncher::applicationBundleOfProcess(qint64 processIdentifier) {
    static const QRegularExpression inBundle(QStringLiteral("^(.+\\.app)/Contents/MacOS/[^/]+$"));
    const QRegularExpressionMatch match = inBundle.match(executablePathOfProcess(processIdentifier));
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList LocalApplicationLauncher::applicationPathsForBundleIdentifier(const QString& bundleIdentifier) {
    return bundlesWithIdentifier({applicationsFolder(), userApplicationsFolder()}, bundleIdentifier);
}

QList<RunningApplication> LocalApplicationLauncher::runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) {
    QList<RunningApplication> running;
    if (bundleIdentifier.isEmpty())
        return running;
    QHash<QString, QString> identifiers;  // bundle path to identifier, read once per call
    const unsigned user = ::geteuid();
    for (const ProcessTableEntry& entry : readProcessTable()) {
        if (entry.effectiveUserId != user)
            continue;
        const QString bundlePath = applicationBundleOfProcess(entry.processIdentifier);
        // Applications of this desktop session only: those of its own folders,
        // not the copies that another home of the same user runs.
        if (bundlePath.isEmpty() || !isOfThisHome(bundlePath))
            continue;
        if (!identifiers.contains(bundlePath))
            identifiers.insert(bundlePath, Bundle(bundlePath).bundleIdentifier());
        if (identifiers.value(bundlePath) == bundleIdentifier)
            running.append({entry.processIdentifier, bundleIdentifier, bundlePath});
    }
    return running;
}

namespace {

platform::Mutex activatorMutex;
std::function<bool(qint64)> windowActivator TESSERA_GUARDED_BY(activatorMutex);

} // namespace

void LocalApplicationLauncher::setWindowActivator(std::function<bool(qint64 processIdentifier)> activator) {
    platform::MutexLock lock(activatorMutex);
    windowActivator = std::move(activator);
}

bool LocalApplicationLauncher::activate(const RunningApplication& application) {
    if (application.processIdentifier <= 0)
        return false;
    if (::kill(pid_t(application.processIdentifier), 0) != 0 && errno != EPERM)
        return false;
    std::function<bool(qint64)> activator;
    {
        platform::MutexLock lock(activatorMutex);
        activator = windowActivator;
    }
    if (activator)
        activator(application.processIdentifier);
    return true;
}

Expected<qint64> LocalApplicationLauncher::launchApplication(const QString& bundleIdentifier,
                                                             const QStringList& arguments) {
    const QStringList installed = bundlesWithIdentifier({applicationsFolder()}, bundleIdentifier);
    if (installed.isEmpty())
        return Error(PosixErrorDomain, ENOENT,
                     QStringLiteral("No application with the identifier \u201C%1\u201D is installed in \u201C%2\u201D.")
                         .arg(bundleIdentifier, applicationsFolder()));
    return launchApplicationAtPath(installed.first(), arguments);
}

Expected<qint64> LocalApplicationLauncher::launchApplicationAtPath(const QString& bundlePath,
                                                                   const QStringList& arguments) {
    if (!isInApplicationsFolder(bundlePath))
        return Error(PosixErrorDomain, EACCES,
                     QStringLiteral("\u201C%1\u201D is not in \u201C%2\u201D.").arg(bundlePath, applicationsFolder()));
    const Expected<QString> executable = executableOf(Bundle(bundlePath));
    if (!executable)
        return executable.error();

    // Not waited for: the task's own thread reaps the child when it ends.
    Task task;
    task.setExecutablePath(*executable);
    task.setArguments(arguments);
    task.setStandardOutput(Task::Output::Inherit);
    task.setStandardError(Task::Output::Inherit);
    if (auto launched = task.launch(); !launched)
        return launched.error();
    return task.processIdentifier();
}

namespace {

// Sends the signal to the application's process when it is still that
// application, one of the applications folder, and not this process: a number
// that has been reused names another program by now.
bool signalApplication(const RunningApplication& application, int signal) {
    const qint64 pid = application.processIdentifier;
    if (pid <= 1 || pid == qint64(::getpid()))
        return false;
    const QString bundle = ApplicationLauncher::applicationBundleOfProcess(pid);
    if (bundle.isEmpty() || QDir::cleanPath(bundle) != QDir::cleanPath(application.bundlePath)
        || !ApplicationLauncher::isInApplicationsFolder(bundle))
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}

} // namespace

bool LocalApplicationLauncher::forceTerminate(const RunningApplication& application) {
    return signalApplication(application, SIGKILL);
}

bool LocalApplicationLauncher::terminate(const RunningApplication& application) {
    return signalApplication(application, SIGTERM);
}

} // namespace platform
