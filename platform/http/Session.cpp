#include "Session.h"

#include "SessionCore.h"

#include "platform/Queue.h"
#include "platform/SharedInstance.h"

#include <atomic>

namespace platform::http {

using detail::SessionCore;
using detail::TaskState;

namespace {

std::atomic<quint64> nextTaskIdentifier{1};
std::atomic<int> nextSessionNumber{1};

} // namespace

struct Session::Impl {
    std::shared_ptr<SessionCore> core;

    SessionTaskPtr makeTask(SessionTask::Kind kind, const Request& request) const {
        auto state = std::make_shared<TaskState>(core, core->queue(), core->delegate());
        state->identifier = nextTaskIdentifier++;
        state->kind = kind;
        state->request = request;
        return SessionTaskPtr(new SessionTask(std::move(state)));
    }
};

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Session::~Session() {
    impl_->core->release();
}

std::shared_ptr<Session> Session::create(SessionConfiguration configuration, std::weak_ptr<SessionDelegate> delegate,
                                         std::shared_ptr<Queue> delegateQueue) {
    if (!delegateQueue)
        delegateQueue = SerialQueue::create(QStringLiteral("com.corvana.http.session.%1.delegate").arg(nextSessionNumber++));
    auto impl = std::make_unique<Impl>();
    impl->core = std::make_shared<SessionCore>(std::move(configuration), std::move(delegate), std::move(delegateQueue));
    impl->core->start();
    return std::shared_ptr<Session>(new Session(std::move(impl)));
}

namespace {

SharedInstance<Session>& sharedSessionInstance() {
    // Never destroyed: callers anywhere in the process may use it until exit.
    static auto* instance = new SharedInstance<Session>([] { return Session::create(); });
    return *instance;
}

} // namespace

std::shared_ptr<Session> Session::shared() {
    return sharedSessionInstance().get();
}

std::shared_ptr<Session> Session::setShared(std::shared_ptr<Session> session) {
    return sharedSessionInstance().set(std::move(session));
}

const SessionConfiguration& Session::configuration() const {
    return impl_->core->configuration();
}

const std::shared_ptr<Queue>& Session::delegateQueue() const {
    return impl_->core->queue();
}

SessionTaskPtr Session::dataTask(const Request& request, DataCompletion completion) {
    auto task = impl_->makeTask(SessionTask::Kind::Data, request);
    task->d_->dataCompletion = std::move(completion);
    return task;
}

SessionTaskPtr Session::uploadTaskFromData(const Request& request, const QByteArray& body, DataCompletion completion) {
    auto task = impl_->makeTask(SessionTask::Kind::Upload, request);
    task->d_->bodySource = TaskState::BodySource::Data;
    task->d_->uploadData = body;
    task->d_->dataCompletion = std::move(completion);
    return task;
}

SessionTaskPtr Session::uploadTaskFromFile(const Request& request, const QString& path, DataCompletion completion) {
    auto task = impl_->makeTask(SessionTask::Kind::Upload, request);
    task->d_->bodySource = TaskState::BodySource::File;
    task->d_->uploadPath = path;
    task->d_->dataCompletion = std::move(completion);
    return task;
}

SessionTaskPtr Session::uploadTaskWithStreamedRequest(const Request& request) {
    return impl_->makeTask(SessionTask::Kind::Upload, request);
}

SessionTaskPtr Session::downloadTask(const Request& request, DownloadCompletion completion) {
    auto task = impl_->makeTask(SessionTask::Kind::Download, request);
    task->d_->downloadCompletion = std::move(completion);
    return task;
}

void Session::finishTasksAndInvalidate() {
    impl_->core->invalidate(false);
}

void Session::invalidateAndCancel() {
    impl_->core->invalidate(true);
}

} // namespace platform::http
