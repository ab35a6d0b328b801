#include "platform/ipc/ServiceRegistry.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Task.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/ServiceLauncher.h"
#include "platform/Mutex.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::ipc {

struct ServiceRegistry::Impl {
    mutable platform::Mutex mutex;
    std::map<QString, Entry> entries TESSERA_GUARDED_BY(mutex);
};

ServiceRegistry::ServiceRegistry() : impl_(std::make_unique<Impl>()) {}
ServiceRegistry::~ServiceRegistry() = default;

ServiceRegistry& ServiceRegistry::shared() {
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::registerService(const QString& serviceName, const QString& executablePath,
                                      const QStringList& arguments) {
    platform::MutexLock lock(impl_->mutex);
    impl_->entries[serviceName] = Entry{executablePath, arguments};
}

void ServiceRegistry::unregisterService(const QString& serviceName) {
    platform::MutexLock lock(impl_->mutex);
    impl_->entries.erase(serviceName);
}

std::optional<ServiceRegistry::Entry> ServiceRegistry::entry(const QString& serviceName) const {
    {
        platform::MutexLock lock(impl_->mutex);
        auto found = impl_->entries.find(serviceName);
        if (found != impl_->entries.end())
            return found->second;
    }
    // The services the main bundle carries ("Contents/XPCServices/<name>.xpc"),
    // found by their bundle identifier.
    const QDir services(Bundle::main().bundlePath() + QStringLiteral("/Contents/XPCServices"));
    for (const QString& name : services.entryList({QStringLiteral("*.xpc")}, QDir::Dirs)) {
        const Bundle service(services.filePath(name));
        if (service.bundleIdentifier() == serviceName && !service.executablePath().isEmpty())
            return Entry{service.executablePath(), {}};
    }
    return std::nullopt;
}

void ServiceRegistry::reset() {
    platform::MutexLock lock(impl_->mutex);
    impl_->entries.clear();
}

namespace detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One start at a time in this process, so that two connections to a service
// that is not running start it once.
platform::Mutex gLaunchMutex;
// The services this process started, kept until they are started again;
// never destroyed, since a task may still report while the process exits.
std::map<QString, std::shared_ptr<Task>>& launchedServices() {
    static auto* launched = new std::map<QString, std::shared_ptr<Task>>;
    return *launched;
}

// Wakes the starter when the runtime folder changes (a service renames its
// socket into place) or when the started service ends.
class LaunchWatch {
public:
    enum class Event { FolderChanged, ServiceEnded, TimedOut };

    Expected<void> open() {
        auto runtime = Paths::ensure(Paths::Folder::Runtime);
        if (!runtime)
            return runtime.error();
        folder_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        ended_ = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!folder_.valid() || !ended_->valid()
            || ::inotify_add_watch(folder_.get(), QFile::encodeName(*runtime).constData(), IN_MOVED_TO | IN_CREATE) < 0)
            return systemError(errno, QStringLiteral("The runtime folder cannot be watched"));
        return {};
    }

    Task::TerminationHandler endedHandler() const {
        return [ended = ended_](const Task::Termination&) {
            const quint64 one = 1;
            (void)!::write(ended->get(), &one, sizeof(one));
        };
    }

    Event wait(SteadyClock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0)
                return Event::TimedOut;
            pollfd fds[2] = {{folder_.get(), POLLIN, 0}, {ended_->get(), POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
                return Event::TimedOut;
            if (fds[1].revents != 0)
                return Event::ServiceEnded;
            if (fds[0].revents != 0) {
                char events[4096];
                while (::read(folder_.get(), events, sizeof(events)) > 0) {
                }
                return Event::FolderChanged;
            }
        }
    }

private:
    UniqueFd folder_;
    std::shared_ptr<UniqueFd> ended_;
};

Expected<std::shared_ptr<Task>> launch(const QString& serviceName, const ServiceRegistry::Entry& entry,
                                       const LaunchWatch& watch) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ServiceRegistry::ServiceNameVariable), serviceName);
    environment.insert(QString::fromLatin1(ServiceRegistry::LauncherVariable), QString::number(::getpid()));
    auto task = std::make_shared<Task>();
    task->setExecutablePath(entry.executablePath);
    task->setArguments(entry.arguments);
    task->setEnvironment(environment);
    task->setStandardOutput(Task::Output::Inherit);
    task->setStandardError(Task::Output::Inherit);
    task->setTerminationHandler(watch.endedHandler());
    if (auto launched = task->launch(); !launched)
        return launched.error();
    return task;
}

bool nobodyServes(const Expected<UniqueFd>& attempt) {
    return !attempt && attempt.error().code() == ENOENT;
}

} // namespace

Expected<UniqueFd> connectToService(const QString& serviceName) {
    auto attempt = connectToName(serviceName);
    if (!nobodyServes(attempt))
        return attempt;

    platform::MutexLock launching(gLaunchMutex);
    attempt = connectToName(serviceName);  // started meanwhile by another connection
    if (!nobodyServes(attempt))
        return attempt;
    const auto entry = ServiceRegistry::shared().entry(serviceName);
    if (!entry)
        return ipcError(ENOENT, QStringLiteral("Nothing serves %1 and no executable is registered for it.").arg(serviceName));

    LaunchWatch watch;
    if (auto opened = watch.open(); !opened)
        return opened.error();
    auto task = launch(serviceName, *entry, watch);
    if (!task)
        return task.error();
    launchedServices()[serviceName] = *task;

    const auto deadline = SteadyClock::now() + ServiceRegistry::LaunchTimeout;
    for (;;) {
        const auto event = watch.wait(deadline);
        attempt = connectToName(serviceName);
        if (!nobodyServes(attempt))
            return attempt;
        if (event == LaunchWatch::Event::ServiceEnded)
            return ipcError(ESRCH, QStringLiteral("The service %1 ended before it could be reached.").arg(serviceName));
        if (event == LaunchWatch::Event::TimedOut) {
            (*task)->terminate();
            return ipcError(ETIMEDOUT, QStringLiteral("The service %1 did not start within %2 ms.")
                                           .arg(serviceName)
                                           .arg(ServiceRegistry::LaunchTimeout.count()));
        }
    }
}

} // namespace detail

} // namespace platform::ipc
