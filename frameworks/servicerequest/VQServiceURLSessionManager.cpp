#include "VQServiceURLSessionManager.h"

#include "VQServiceConfig.h"
#include "VQServiceConnection.h"
#include "VQServiceSessionToken.h"

#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/http/Session.h"
#include "platform/http/SessionTask.h"

using platform::http::Session;
using platform::http::SessionConfiguration;
using platform::http::SessionTask;

namespace {

std::unique_ptr<platform::OperationQueue> serialOperationQueue(const QString& name) {
    auto queue = std::make_unique<platform::OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    queue->setName(name);
    return queue;
}

} // namespace

VQServiceURLSessionManager::VQServiceURLSessionManager()
    : callBackQ_(serialOperationQueue(QStringLiteral("callBackQ"))),
      connectionCompletionQ_(serialOperationQueue(QStringLiteral("connectionCompletionQ"))) {}

std::shared_ptr<VQServiceURLSessionManager> VQServiceURLSessionManager::initWithConfig(const VQServiceConfig& config) {
    std::shared_ptr<VQServiceURLSessionManager> manager(new VQServiceURLSessionManager());
    SessionConfiguration defaultConfiguration;
    if (config.sessionConfig) {
        defaultConfiguration = *config.sessionConfig;
    } else {
        defaultConfiguration.timeoutIntervalForRequest = config.requestTimeout;
        defaultConfiguration.httpMaximumConnectionsPerHost = int(config.maxConcurrentConnections);
    }
    manager->defaultSession_ = Session::create(defaultConfiguration);
    manager->fileTransferSession_ = Session::create(SessionConfiguration(), manager->weak_from_this());
    return manager;
}

VQServiceURLSessionManager::~VQServiceURLSessionManager() {
    invalidate();
}

std::shared_ptr<const VQServiceSessionToken> VQServiceURLSessionManager::authToken() const {
    platform::MutexLock lock(tokenLock_);
    return authToken_;
}

void VQServiceURLSessionManager::setAuthToken(std::shared_ptr<const VQServiceSessionToken> token) {
    platform::MutexLock lock(tokenLock_);
    authToken_ = std::move(token);
}

void VQServiceURLSessionManager::setConnectionForTask(const std::shared_ptr<VQServiceConnection>& connection,
                                                      const SessionTask& task) {
    platform::MutexLock lock(mapLock_);
    task_connection_map_[task.taskIdentifier()] = connection;
}

void VQServiceURLSessionManager::removeConnectionForTask(const SessionTask& task) {
    std::shared_ptr<VQServiceConnection> removed;  // released outside the lock
    platform::MutexLock lock(mapLock_);
    if (auto it = task_connection_map_.find(task.taskIdentifier()); it != task_connection_map_.end()) {
        removed = std::move(it->second);
        task_connection_map_.erase(it);
    }
}

std::shared_ptr<VQServiceConnection> VQServiceURLSessionManager::connectionForTask(const SessionTask& task) const {
    platform::MutexLock lock(mapLock_);
    const auto it = task_connection_map_.find(task.taskIdentifier());
    return it == task_connection_map_.end() ? nullptr : it->second;
}

void VQServiceURLSessionManager::invalidate() {
    if (defaultSession_)
        defaultSession_->invalidateAndCancel();
    if (fileTransferSession_)
        fileTransferSession_->invalidateAndCancel();
}

void VQServiceURLSessionManager::didSendBodyData(SessionTask& task, qint64 bytesSent, qint64 /*totalBytesSent*/,
                                                 qint64 totalBytesExpectedToSend) {
    const auto connection = connectionForTask(task);
    if (!connection || !connection->progressHandlerForSendRequest)
        return;
    callBackQ_->addOperationWithBlock([connection, bytesSent, totalBytesExpectedToSend] {
        connection->progressHandlerForSendRequest(bytesSent, totalBytesExpectedToSend);
    });
}

void VQServiceURLSessionManager::didReceiveData(SessionTask& task, const QByteArray& data) {
    // Every chunk reaches the connection: one without a receive-progress handler
    // keeps it as its body.
    const auto connection = connectionForTask(task);
    if (!connection)
        return;
    callBackQ_->addOperationWithBlock([connection, data, task = task.shared_from_this()] {
        connection->connectionDidReceiveDataForTask(*connection, data, *task);
    });
}

void VQServiceURLSessionManager::didCompleteWithError(SessionTask& task, const platform::OptionalError& error) {
    const auto connection = connectionForTask(task);
    if (!connection)
        return;
    std::weak_ptr<VQServiceURLSessionManager> weakSelf = weak_from_this();
    callBackQ_->addOperationWithBlock([weakSelf, connection, error, task = task.shared_from_this()] {
        connection->downloadCompletedWithURLResponse(task->response(), error);
        if (auto self = weakSelf.lock())
            self->removeConnectionForTask(*task);
    });
}
