#include "platform/ipc/ServiceListener.h"

#include "platform/Queue.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceRegistry.h"
#include "platform/ipc/detail/LocalSocket.h"
#include "platform/Mutex.h"

#include <QCoreApplication>

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform::ipc {

namespace {

// A service started again at once, after its previous instance was killed, may
// find that instance still exiting and holding the name.
constexpr std::chrono::milliseconds PreviousInstancePatience{2000};

// Accepted connections live until they are invalidated, whoever else holds
// them, as the platform keeps them; never destroyed, like the process's queues.
struct LiveConnections {
    platform::Mutex mutex;
    std::set<std::shared_ptr<ServiceConnection>> connections TESSERA_GUARDED_BY(mutex);
};

LiveConnections& live() {
    static auto* connections = new LiveConnections;
    return *connections;
}

void keepAlive(const std::shared_ptr<ServiceConnection>& connection) {
    platform::MutexLock lock(live().mutex);
    live().connections.insert(connection);
}

void letGo(const ServiceConnection* connection) {
    std::shared_ptr<ServiceConnection> released;
    {
        platform::MutexLock lock(live().mutex);
        for (auto it = live().connections.begin(); it != live().connections.end(); ++it) {
            if (it->get() == connection) {
                released = *it;
                live().connections.erase(it);
                break;
            }
        }
    }
    // Not here: this runs inside the connection's own invalidation.
    if (released)
        Queue::global()->async([released = std::move(released)] {});
}

// A service started on demand belongs to its starter: when the starter ends,
// the service quits its event loop (or the process, without one).
void endWithLauncher(qint64 launcher) {
    std::thread([launcher] {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(launcher), 0));
        if (process >= 0) {
            pollfd fd{process, POLLIN, 0};
            while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
            }
            ::close(process);
        } else {
            // Started by posix_spawn, we are the launcher's child until it ends.
            while (::getppid() == launcher)
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        qInfo("Service: the process that started it (%lld) has ended; quitting", static_cast<long long>(launcher));
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        else
            ::_exit(0);
    }).detach();
}

} // namespace

struct ServiceListener::Impl {
    Impl(QString serviceName, qint64 launcher) : serviceName(std::move(serviceName)), launcher(launcher) {}

    const QString serviceName;
    const qint64 launcher;  // the process whose end ends the service; 0: none

    platform::Mutex mutex;
    std::weak_ptr<ServiceListenerDelegate> delegate TESSERA_GUARDED_BY(mutex);
    QList<PeerRequirement> requirements TESSERA_GUARDED_BY(mutex);
    std::unique_ptr<detail::SocketListener> socketListener TESSERA_GUARDED_BY(mutex);
    bool watchingLauncher TESSERA_GUARDED_BY(mutex) = false;
};

ServiceListener::ServiceListener(const QString& serviceName, qint64 launcher)
    : impl_(std::make_unique<Impl>(serviceName, launcher)) {}

ServiceListener::~ServiceListener() {
    invalidate();
}

Expected<std::shared_ptr<ServiceListener>> ServiceListener::serviceListener() {
    const QString name = qEnvironmentVariable(ServiceRegistry::ServiceNameVariable);
    if (name.isEmpty())
        return ipcError(EINVAL, QStringLiteral("This process was not started as a service (%1 is not set).")
                                    .arg(QString::fromLatin1(ServiceRegistry::ServiceNameVariable)));
    return std::shared_ptr<ServiceListener>(
        new ServiceListener(name, qEnvironmentVariable(ServiceRegistry::LauncherVariable).toLongLong()));
}

std::shared_ptr<ServiceListener> ServiceListener::create(const QString& serviceName) {
    return std::shared_ptr<ServiceListener>(new ServiceListener(serviceName, 0));
}

const QString& ServiceListener::serviceName() const {
    return impl_->serviceName;
}

void ServiceListener::setDelegate(std::weak_ptr<ServiceListenerDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

void ServiceListener::setEntitlementRequirements(QList<PeerRequirement> requirements) {
    platform::MutexLock lock(impl_->mutex);
    impl_->requirements = std::move(requirements);
}

Expected<void> ServiceListener::resume() {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->socketListener)
        return {};
    std::weak_ptr<ServiceListener> weak = weak_from_this();
    auto started = detail::SocketListener::start(
        impl_->serviceName, [weak](detail::UniqueFd socket, const PeerCredentials& peer) {
            auto self = weak.lock();
            if (!self)
                return;
            std::weak_ptr<ServiceListenerDelegate> delegate;
            QList<PeerRequirement> requirements;
            {
                platform::MutexLock lock(self->impl_->mutex);
                delegate = self->impl_->delegate;
                requirements = self->impl_->requirements;
            }
            // Ended connections find themselves by address; a weak pointer
            // cannot be locked while the connection is being invalidated.
            auto connection =
                ServiceConnection::makeAccepted(self->impl_->serviceName, socket.release(), peer, requirements);
            connection->setEndedHandler([raw = connection.get()] { letGo(raw); });
            keepAlive(connection);
            auto strongDelegate = delegate.lock();
            const bool accepted = strongDelegate && strongDelegate->shouldAcceptNewConnection(*self, connection);
            connection->greet(accepted);
        },
        PreviousInstancePatience);
    if (!started)
        return started.error();
    impl_->socketListener = std::move(*started);
    if (impl_->launcher > 0 && !impl_->watchingLauncher) {
        impl_->watchingLauncher = true;
        endWithLauncher(impl_->launcher);
    }
    return {};
}

void ServiceListener::invalidate() {
    std::unique_ptr<detail::SocketListener> stopped;
    {
        platform::MutexLock lock(impl_->mutex);
        stopped = std::move(impl_->socketListener);
    }
}

} // namespace platform::ipc
