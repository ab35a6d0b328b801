#include "LTProcessMonitor.h"

#include "ProcessMonitorDelegate.h"

#include "libs/agentlogger/StandardLog.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/Workspace.h"

#include <mutex>

using platform::RunningApplication;
using platform::Workspace;

namespace {

const QString StatusKey = QStringLiteral("STATUS");
const QString StatusCodeKey = QStringLiteral("STATUS_CODE");
const QString BundleIDKey = QStringLiteral("BUNDLE_ID");
const QString Running = QStringLiteral("Running");
const QString Terminated = QStringLiteral("Terminated");
constexpr qint64 RunningCode = 0;
constexpr qint64 TerminatedCode = 1;

} // namespace

struct LTProcessMonitor::Impl {
    explicit Impl(std::shared_ptr<Workspace> workspace) : workspace(std::move(workspace)) {}

    const std::shared_ptr<Workspace> workspace;
    platform::QueuePtr notificationQueue TESSERA_GUARDED_BY(mutex);

    mutable platform::Mutex mutex;
    std::weak_ptr<ProcessMonitorDelegate> delegate TESSERA_GUARDED_BY(mutex);
    QStringList processList TESSERA_GUARDED_BY(mutex);
    platform::ObserverToken launchObserver TESSERA_GUARDED_BY(mutex) = 0;
    platform::ObserverToken terminationObserver TESSERA_GUARDED_BY(mutex) = 0;
};

std::shared_ptr<LTProcessMonitor> LTProcessMonitor::init() {
    return init(Workspace::shared(), platform::Queue::main());
}

std::shared_ptr<LTProcessMonitor> LTProcessMonitor::init(std::shared_ptr<Workspace> workspace,
                                                         platform::QueuePtr notificationQueue) {
    return std::shared_ptr<LTProcessMonitor>(new LTProcessMonitor(std::move(workspace), std::move(notificationQueue)));
}

LTProcessMonitor::LTProcessMonitor(std::shared_ptr<Workspace> workspace, platform::QueuePtr notificationQueue)
    : impl_(std::make_unique<Impl>(std::move(workspace))) {
    impl_->notificationQueue = std::move(notificationQueue);
}

LTProcessMonitor::~LTProcessMonitor() {
    setProcessList({});
    removeObservers();
}

std::weak_ptr<ProcessMonitorDelegate> LTProcessMonitor::monitorDelegate() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->delegate;
}

void LTProcessMonitor::setMonitorDelegate(std::weak_ptr<ProcessMonitorDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

QStringList LTProcessMonitor::processList() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->processList;
}

void LTProcessMonitor::setProcessList(const QStringList& list) {
    platform::MutexLock lock(impl_->mutex);
    impl_->processList = list;
}

void LTProcessMonitor::startProcessMonitoring(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty())
        return;
    const QString watched = bundleIdentifier.toLower();
    {
        platform::MutexLock lock(impl_->mutex);
        if (!impl_->processList.contains(watched))
            impl_->processList.append(watched);
    }
    for (const RunningApplication& application : impl_->workspace->runningApplications()) {
        if (application.bundleIdentifier.toLower() == watched) {
            report(Running, RunningCode, bundleIdentifier);
            break;
        }
    }
    registerObserver();
}

void LTProcessMonitor::stopProcessMonitoring(const QString& bundleIdentifier) {
    bool empty = false;
    {
        platform::MutexLock lock(impl_->mutex);
        if (!bundleIdentifier.isEmpty())
            impl_->processList.removeAll(bundleIdentifier.toLower());
        empty = impl_->processList.isEmpty();
    }
    if (empty)
        removeObservers();
}

void LTProcessMonitor::registerObserver() {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->launchObserver)
        return;
    const std::weak_ptr<LTProcessMonitor> weak = weak_from_this();
    impl_->launchObserver = impl_->workspace->addObserver(
        Workspace::Change::Launch,
        [weak](const RunningApplication& application) {
            if (auto self = weak.lock())
                self->appDidActivate(application);
        },
        impl_->notificationQueue);
    impl_->terminationObserver = impl_->workspace->addObserver(
        Workspace::Change::Termination,
        [weak](const RunningApplication& application) {
            if (auto self = weak.lock())
                self->appDidDeactivate(application);
        },
        impl_->notificationQueue);
}

void LTProcessMonitor::removeObservers() {
    platform::ObserverToken launch = 0;
    platform::ObserverToken termination = 0;
    {
        platform::MutexLock lock(impl_->mutex);
        launch = std::exchange(impl_->launchObserver, 0);
        termination = std::exchange(impl_->terminationObserver, 0);
    }
    if (launch)
        impl_->workspace->removeObserver(launch);
    if (termination)
        impl_->workspace->removeObserver(termination);
}

void LTProcessMonitor::appDidActivate(const RunningApplication& application) {
    if (!isWatched(application.bundleIdentifier))
        return;
    agent::standardLog(QStringLiteral("Application started"));
    report(Running, RunningCode, application.bundleIdentifier);
}

void LTProcessMonitor::appDidDeactivate(const RunningApplication& application) {
    if (!isWatched(application.bundleIdentifier))
        return;
    agent::standardLog(QStringLiteral("Application quited"));
    report(Terminated, TerminatedCode, application.bundleIdentifier);
}

bool LTProcessMonitor::isWatched(const QString& bundleIdentifier) const {
    platform::MutexLock lock(impl_->mutex);
    return !bundleIdentifier.isEmpty() && impl_->processList.contains(bundleIdentifier.toLower());
}

void LTProcessMonitor::report(const QString& status, qint64 code, const QString& bundleIdentifier) const {
    if (const auto delegate = monitorDelegate().lock())
        delegate->processMonitoringStatusHandler(
            {{StatusKey, status}, {StatusCodeKey, platform::number(code)}, {BundleIDKey, bundleIdentifier}});
}
