#pragma once

// Applications of the machine, found and started by bundle identifier, in place
// of Launch Services and the running-application class:
//
//   LSCopyApplicationURLsForBundleIdentifier                 applicationPathsForBundleIdentifier
//   NSRunningApplication runningApplicationsWithBundleIdentifier:  runningApplicationsWithBundleIdentifier
//   NSRunningApplication activateWithOptions: (all windows)  activate
//   starting an application's executable                     launchApplication
//   starting one bundle among copies with one identifier     launchApplicationAtPath
//
// Applications are bundles ("<Name>.app", platform::Bundle) in the applications
// folder, the sibling "Applications" of the machine Library (Paths.h):
// "/usr/local/share/tessera/Applications", or "<root>/Applications" under
// TESSERA_HOME, the place of "/Applications". Users may also keep them in
// "<home>/Applications", which the lookup lists but nothing starts from:
// launchApplication starts only a bundle of the applications folder, found by
// its identifier, so that no path from elsewhere is ever run.
//
// shared() is the process's implementation: the local one unless a test
// installs another (FakeApplicationLauncher.h).

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

struct RunningApplication {
    qint64 processIdentifier = 0;
    QString bundleIdentifier;
    QString bundlePath;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class ApplicationLauncher {
public:
    virtual ~ApplicationLauncher() = default;

    static std::shared_ptr<ApplicationLauncher> shared();
    // Installs an implementation (tests); nullptr restores the local one.
    static std::shared_ptr<ApplicationLauncher> setShared(std::shared_ptr<ApplicationLauncher> implementation);

    // The machine's applications folder (the place of "/Applications") and the
    // user's own.
    static QString applicationsFolder();
    static QString userApplicationsFolder();
    // Whether a path lies inside the machine's applications folder.
    static bool isInApplicationsFolder(const QString& path);
    // Whether a bundle lies in this home's applications folders (the
    // machine's or the user's): the desktop session is the home, and another
    // home's copies are not this session's applications.
    static bool isOfThisHome(const QString& bundlePath);
    // The application bundle whose executable folder holds the executable of a
    // running process ("<x>.app/Contents/MacOS/<file>"), or empty.
    static QString applicationBundleOfProcess(qint64 processIdentifier);

    // Every application bundle with the identifier, as bundle paths.
    virtual QStringList applicationPathsForBundleIdentifier(const QString& bundleIdentifier) = 0;
    // The running processes of this user's applications with the identifier
    // in this home's applications folders.
    virtual QList<RunningApplication> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) = 0;
    // Brings a running application forward; false when it no longer runs.
    virtual bool activate(const RunningApplication& application) = 0;
    // Starts the executable of the application with the identifier in the
    // applications folder, with the arguments, and does not wait for it. Gives
    // the process identifier, or an error of "NSPOSIXErrorDomain": ENOENT when
    // no such application is installed there, or the start's own error.
    virtual Expected<qint64> launchApplication(const QString& bundleIdentifier, const QStringList& arguments) = 0;
    // Starts the executable of the application bundle at the path (one of
    // several copies with one identifier), which must lie in the applications
    // folder: EACCES otherwise, ENOENT when it is no bundle with an executable.
    virtual Expected<qint64> launchApplicationAtPath(const QString& bundlePath, const QStringList& arguments) = 0;
    // Ends a running application at once (SIGKILL), when it is still that
    // application, one of the applications folder, and not this process.
    // True when the signal went out.
    virtual bool forceTerminate(const RunningApplication& application) = 0;
    // Asks a running application to quit (SIGTERM), under the same conditions.
    virtual bool terminate(const RunningApplication& application) = 0;
};

// Finds bundles by reading their information lists, and running applications
// by the bundle their process's executable lies in. Activation brings the
// process's windows forward through the window activator the application
// installs (the display's), and reports whether the process still runs.
class LocalApplicationLauncher : public ApplicationLauncher {
public:
    // Brings a process's windows forward; none installed: activation only
    // checks the process.
    static void setWindowActivator(std::function<bool(qint64 processIdentifier)> activator);

    QStringList applicationPathsForBundleIdentifier(const QString& bundleIdentifier) override;
    QList<RunningApplication> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) override;
    bool activate(const RunningApplication& application) override;
    Expected<qint64> launchApplication(const QString& bundleIdentifier, const QStringList& arguments) override;
    Expected<qint64> launchApplicationAtPath(const QString& bundlePath, const QStringList& arguments) override;
    bool forceTerminate(const RunningApplication& application) override;
    bool terminate(const RunningApplication& application) override;
};

} // namespace platform
