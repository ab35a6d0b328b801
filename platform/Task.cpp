#include "platform/Task.h"

#include "platform/PosixError.h"
#include "platform/Queue.h"
#include "platform/Mutex.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Channel = Task::Channel;
using Output = Task::Output;

constexpr std::size_t ChunkSize = 64 * 1024;
// Without a process descriptor the exit is noticed by looking this often.
constexpr int ExitPollMilliseconds = 20;

Task::Termination terminationFromStatus(int status) {
    if (WIFSIGNALED(status))
        return {Task::TerminationReason::UncaughtSignal, WTERMSIG(status)};
    return {Task::TerminationReason::Exit, WEXITSTATUS(status)};
}

void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct SpawnSettings {
    QString program;
    QStringList arguments;
    QString currentDirectory;
    std::optional<QProcessEnvironment> environment;
    Output standardOutput = Output::Capture;
    Output standardError = Output::Capture;
};

// A started child with the parent's (non-blocking) read ends of its pipes.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    int output = -1;
    int error = -1;

    void closeAll() {
        closeDescriptor(pidfd);
        closeDescriptor(output);
        closeDescriptor(error);
    }
};

// Owns what posix_spawn needs until the call returns.
class SpawnPlan {
public:
    explicit SpawnPlan(const SpawnSettings& settings) : settings_(settings) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnPlan() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
        for (int& fd : parentEnds_)
            closeDescriptor(fd);
        for (int& fd : childEnds_)
            closeDescriptor(fd);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    Expected<Child> spawn() {
        if (int error = prepareStreams(); error != 0)
            return posixError(error, settings_.program);
        prepareProcess();

        const QByteArray path = QFile::encodeName(settings_.program);
        std::vector<QByteArray> argumentBytes{path};
        for (const QString& argument : settings_.arguments)
            argumentBytes.push_back(argument.toLocal8Bit());
        std::vector<QByteArray> environmentBytes;
        if (settings_.environment) {
            for (const QString& entry : settings_.environment->toStringList())
                environmentBytes.push_back(entry.toLocal8Bit());
        }
        std::vector<char*> argv = pointers(argumentBytes);
        std::vector<char*> envp = pointers(environmentBytes);

        Child child;
        const int error = ::posix_spawn(&child.pid, path.constData(), &actions_, &attributes_, argv.data(),
                                        settings_.environment ? envp.data() : environ);
        if (error != 0)
            return posixError(error, settings_.program);
        for (int& fd : childEnds_)
            closeDescriptor(fd);
        child.output = std::exchange(parentEnds_[0], -1);
        child.error = std::exchange(parentEnds_[1], -1);
        child.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
        return child;
    }

private:
    static std::vector<char*> pointers(std::vector<QByteArray>& items) {
        std::vector<char*> result;
        for (QByteArray& item : items)
            result.push_back(item.data());
        result.push_back(nullptr);
        return result;
    }

    // Index 0 is standard output, 1 standard error.
    int preparePipe(int index, int target) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return errno;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        parentEnds_[index] = fds[0];
        childEnds_[index] = fds[1];
        posix_spawn_file_actions_adddup2(&actions_, fds[1], target);
        return 0;
    }

    int prepareStream(Output output, int index, int target) {
        switch (output) {
        case Output::Capture:
            return preparePipe(index, target);
        case Output::Discard:
            posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
            return 0;
        case Output::MergeWithStandardOutput:
            posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, target);
            return 0;
        case Output::Inherit:
            return 0;
        }
        return 0;
    }

    int prepareStreams() {
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Standard output first: merging standard error copies it.
        const Output standardOutput =
            settings_.standardOutput == Output::MergeWithStandardOutput ? Output::Capture : settings_.standardOutput;
        if (int error = prepareStream(standardOutput, 0, STDOUT_FILENO); error != 0)
            return error;
        if (int error = prepareStream(settings_.standardError, 1, STDERR_FILENO); error != 0)
            return error;
        if (!settings_.currentDirectory.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions_, QFile::encodeName(settings_.currentDirectory).constData());
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        return 0;
    }

    void prepareProcess() {
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }

    const SpawnSettings& settings_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    int parentEnds_[2] = {-1, -1};
    int childEnds_[2] = {-1, -1};
};

// Reads a child's pipes until it has exited and everything it wrote has been
// read, or until the deadline passes.
class Pump {
public:
    using ChunkSink = std::function<void(Channel, QByteArray)>;
    // Reaps the child when it has exited; gives its wait status.
    using Reaper = std::function<std::optional<int>()>;

    Pump(Child& child, ChunkSink sink, Reaper reaper)
        : child_(child), sink_(std::move(sink)), reaper_(std::move(reaper)) {}

    // The wait status, or nothing when the deadline passed first.
    std::optional<int> run(std::optional<SteadyClock::time_point> deadline) {
        for (;;) {
            if (auto status = reaper_()) {
                drain(child_.output, Channel::StandardOutput);
                drain(child_.error, Channel::StandardError);
                return status;
            }
            const int timeout = pollTimeout(deadline);
            if (timeout == 0 && deadline && SteadyClock::now() >= *deadline)
                return std::nullopt;
            waitForActivity(timeout);
        }
    }

private:
    int pollTimeout(std::optional<SteadyClock::time_point> deadline) const {
        int timeout = child_.pidfd >= 0 ? -1 : ExitPollMilliseconds;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
            const int bounded = static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
            timeout = timeout < 0 ? bounded : std::min(timeout, bounded);
        }
        return timeout;
    }

    void waitForActivity(int timeout) {
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : {child_.pidfd, child_.output, child_.error}) {
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        }
        if (::poll(fds, count, timeout) <= 0)
            return;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0 || fds[i].fd == child_.pidfd)
                continue;
            if (fds[i].fd == child_.output)
                readOnce(child_.output, Channel::StandardOutput);
            else if (fds[i].fd == child_.error)
                readOnce(child_.error, Channel::StandardError);
        }
    }

    // False once nothing more can be read now.
    bool readOnce(int& fd, Channel channel) {
        if (fd < 0)
            return false;
        ssize_t got;
        do {
            got = ::read(fd, buffer_.data(), buffer_.size());
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            sink_(channel, QByteArray(buffer_.data(), got));
            return true;
        }
        if (got == 0 || errno != EAGAIN)
            closeDescriptor(fd);
        return false;
    }

    // After the exit everything the child wrote is in the pipe already.
    void drain(int& fd, Channel channel) {
        while (readOnce(fd, channel)) {
        }
    }

    Child& child_;
    ChunkSink sink_;
    Reaper reaper_;
    std::vector<char> buffer_ = std::vector<char>(ChunkSize);
};

std::optional<int> reapIfExited(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid)
        return status;
    if (done < 0)  // reaped elsewhere: nothing more can be learned
        return 0;
    return std::nullopt;
}

void killAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// What the servicing thread delivers, and where; fixed at launch.
struct Delivery {
    std::shared_ptr<Queue> queue;
    Task::OutputHandler output;
    Task::TerminationHandler termination;
};

struct Task::Impl {
    mutable platform::Mutex mutex;
    mutable platform::ConditionVariable finishedChanged;
    SpawnSettings settings TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<Queue> queue TESSERA_GUARDED_BY(mutex);
    OutputHandler outputHandler TESSERA_GUARDED_BY(mutex);
    TerminationHandler terminationHandler TESSERA_GUARDED_BY(mutex);
    bool launched TESSERA_GUARDED_BY(mutex) = false;
    bool reaped TESSERA_GUARDED_BY(mutex) = false;
    bool finished TESSERA_GUARDED_BY(mutex) = false;
    pid_t pid TESSERA_GUARDED_BY(mutex) = 0;
    std::optional<Termination> termination TESSERA_GUARDED_BY(mutex);

    void signal(int number) {
        platform::MutexLock lock(mutex);
        if (launched && !reaped)
            ::kill(pid, number);
    }

    std::optional<int> reap() {
        platform::MutexLock lock(mutex);
        auto status = reapIfExited(pid);
        if (status) {
            reaped = true;
            termination = terminationFromStatus(*status);
        }
        return status;
    }

    void service(Child child, const Delivery& delivery) {
        const auto sink = [&delivery](Channel channel, QByteArray chunk) {
            if (delivery.output)
                delivery.queue->async([handler = delivery.output, channel, chunk = std::move(chunk)] { handler(channel, chunk); });
        };
        Pump(child, sink, [this] { return reap(); }).run(std::nullopt);
        child.closeAll();
        Termination ended;
        {
            platform::MutexLock lock(mutex);
            finished = true;
            ended = *termination;
        }
        finishedChanged.notify_all();
        if (delivery.termination)
            delivery.queue->async([handler = delivery.termination, ended] { handler(ended); });
    }
};

Task::Task() : impl_(std::make_shared<Impl>()) {}

Task::~Task() = default;

void Task::setExecutablePath(const QString& path) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.program = path;
}

void Task::setArguments(const QStringList& arguments) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.arguments = arguments;
}

void Task::setCurrentDirectoryPath(const QString& path) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.currentDirectory = path;
}

void Task::setEnvironment(const QProcessEnvironment& environment) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.environment = environment;
}

void Task::setStandardOutput(Output output) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.standardOutput = output;
}

void Task::setStandardError(Output output) {
    platform::MutexLock lock(impl_->mutex);
    impl_->settings.standardError = output;
}

void Task::setQueue(std::shared_ptr<Queue> queue) {
    platform::MutexLock lock(impl_->mutex);
    impl_->queue = std::move(queue);
}

void Task::setOutputHandler(OutputHandler handler) {
    platform::MutexLock lock(impl_->mutex);
    impl_->outputHandler = std::move(handler);
}

void Task::setTerminationHandler(TerminationHandler handler) {
    platform::MutexLock lock(impl_->mutex);
    impl_->terminationHandler = std::move(handler);
}

Expected<void> Task::launch() {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->launched)
        return Error(PosixErrorDomain, EALREADY, QStringLiteral("The task was launched before."));
    if (!impl_->queue && (impl_->outputHandler || impl_->terminationHandler))
        impl_->queue = SerialQueue::create(QStringLiteral("platform.Task"));
    auto child = SpawnPlan(impl_->settings).spawn();
    if (!child)
        return child.error();
    impl_->launched = true;
    impl_->pid = child->pid;
    try {
        Delivery delivery{impl_->queue, impl_->outputHandler, impl_->terminationHandler};
        std::thread([impl = impl_, child = *child, delivery = std::move(delivery)] { impl->service(child, delivery); })
            .detach();
    } catch (const std::system_error&) {
        killAndReap(child->pid);
        Child(*child).closeAll();
        impl_->reaped = impl_->finished = true;
        impl_->termination = Termination{TerminationReason::UncaughtSignal, SIGKILL};
        return posixError(EAGAIN, impl_->settings.program);
    }
    return {};
}

void Task::terminate() {
    impl_->signal(SIGTERM);
}

void Task::interrupt() {
    impl_->signal(SIGINT);
}

void Task::sendSignal(int signalNumber) {
    impl_->signal(signalNumber);
}

qint64 Task::processIdentifier() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->pid;
}

bool Task::isRunning() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->launched && !impl_->reaped;
}

bool Task::waitUntilExit(std::chrono::milliseconds timeout) const {
    platform::MutexUniqueLock lock(impl_->mutex);
    if (!impl_->launched)
        return false;
    return impl_->finishedChanged.wait_for(lock, timeout, [this]() TESSERA_REQUIRES(impl_->mutex) { return impl_->finished; });
}

std::optional<Task::Termination> Task::termination() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->termination;
}

Expected<Task::Result> Task::run(const QString& program, const QStringList& arguments,
                                 std::chrono::milliseconds timeout) {
    return run(program, arguments, timeout, RunOptions{});
}

Expected<Task::Result> Task::run(const QString& program, const QStringList& arguments,
                                 std::chrono::milliseconds timeout, const RunOptions& options) {
    const auto deadline = SteadyClock::now() + timeout;
    SpawnSettings settings{program, arguments, options.currentDirectoryPath, options.environment,
                           Output::Capture, options.standardError};
    auto child = SpawnPlan(settings).spawn();
    if (!child)
        return child.error();

    Result result;
    const auto sink = [&result](Channel channel, const QByteArray& chunk) {
        (channel == Channel::StandardOutput ? result.standardOutput : result.standardError).append(chunk);
    };
    const pid_t pid = child->pid;
    const auto status = Pump(*child, sink, [pid] { return reapIfExited(pid); }).run(deadline);
    child->closeAll();
    if (!status) {
        killAndReap(pid);
        return Error(PosixErrorDomain, ETIMEDOUT,
                     QVariantMap{{Error::LocalizedDescriptionKey,
                                  QStringLiteral("The program \u201C%1\u201D did not finish within %2 ms.").arg(program).arg(timeout.count())},
                                 {FilePathErrorKey, program}});
    }
    result.termination = terminationFromStatus(*status);
    return result;
}

QString Task::systemProgramPath(const QString& name) {
    const QString found = QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found.isEmpty() ? QStringLiteral("/usr/bin/") + name : found;
}

} // namespace platform
