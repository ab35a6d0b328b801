#include "platform/Operation.h"

#include "platform/Observable.h"
#include "platform/Mutex.h"

#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace platform {

// --- Operation -------------------------------------------------------------------

struct Operation::Impl {
    // Tells the operation's queue that it may have become ready (false) or
    // that it finished (true).
    using QueueHook = std::function<void(Operation*, bool finished)>;

    mutable platform::Mutex mutex;
    bool executing TESSERA_GUARDED_BY(mutex) = false;
    bool finished TESSERA_GUARDED_BY(mutex) = false;
    bool cancelled TESSERA_GUARDED_BY(mutex) = false;
    bool inQueue TESSERA_GUARDED_BY(mutex) = false;
    int priority TESSERA_GUARDED_BY(mutex) = Operation::Normal;
    QString name TESSERA_GUARDED_BY(mutex);
    std::vector<OperationPtr> dependencies TESSERA_GUARDED_BY(mutex);
    std::vector<std::weak_ptr<Operation>> dependents TESSERA_GUARDED_BY(mutex);
    CompletionBlock completion TESSERA_GUARDED_BY(mutex);
    QueueHook queueHook TESSERA_GUARDED_BY(mutex);
    ObserverList<Operation&, Key, bool> observers;  // locks itself; notified outside `mutex`

    void tellQueueOfReadiness(Operation* self) {
        QueueHook hook;
        {
            platform::MutexLock lock(mutex);
            hook = queueHook;
        }
        if (hook)
            hook(self, false);
    }
};

QString Operation::keyName(Key key) {
    switch (key) {
    case Key::Executing:
        return QStringLiteral("isExecuting");
    case Key::Finished:
        return QStringLiteral("isFinished");
    case Key::Cancelled:
        return QStringLiteral("isCancelled");
    }
    return {};
}

Operation::Operation() : impl_(std::make_unique<Impl>()) {}

Operation::~Operation() = default;

void Operation::start() {
    if (isCancelled()) {
        finish();
        return;
    }
    if (isExecuting() || isFinished()) {
        qWarning("Operation \"%s\" started twice", qPrintable(name()));
        return;
    }
    setExecuting();
    main();
    if (!isAsynchronous())
        finish();
}

void Operation::cancel() {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->cancelled || impl_->finished)
            return;
        impl_->cancelled = true;
    }
    impl_->observers.notify(*this, Key::Cancelled, true);
    impl_->tellQueueOfReadiness(this);  // a cancelled operation is ready at once
}

bool Operation::isReady() const {
    std::vector<OperationPtr> dependencies;
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->cancelled)
            return true;
        dependencies = impl_->dependencies;
    }
    return std::all_of(dependencies.begin(), dependencies.end(), [](const auto& d) { return d->isFinished(); });
}

bool Operation::isExecuting() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->executing;
}

bool Operation::isFinished() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->finished;
}

bool Operation::isCancelled() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->cancelled;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this)
        return;
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->dependencies.push_back(operation);
    }
    {
        platform::MutexLock lock(operation->impl_->mutex);
        operation->impl_->dependents.push_back(weak_from_this());
    }
    if (operation->isFinished())  // it may have ended before it knew of us
        impl_->tellQueueOfReadiness(this);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    {
        platform::MutexLock lock(impl_->mutex);
        std::erase(impl_->dependencies, operation);
    }
    impl_->tellQueueOfReadiness(this);
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->dependencies;
}

void Operation::setCompletionBlock(CompletionBlock block) {
    CompletionBlock dropped;  // released outside the lock
    platform::MutexLock lock(impl_->mutex);
    if (impl_->finished)
        return;
    dropped = std::exchange(impl_->completion, std::move(block));
}

Operation::CompletionBlock Operation::completionBlock() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->completion;
}

void Operation::setName(const QString& name) {
    platform::MutexLock lock(impl_->mutex);
    impl_->name = name;
}

QString Operation::name() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->name;
}

void Operation::setQueuePriority(int priority) {
    platform::MutexLock lock(impl_->mutex);
    impl_->priority = priority;
}

int Operation::queuePriority() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->priority;
}

quint64 Operation::addStateObserver(StateObserver observer) {
    return impl_->observers.add(std::move(observer));
}

void Operation::removeStateObserver(quint64 token) {
    impl_->observers.remove(token);
}

void Operation::setExecuting() {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->executing || impl_->finished)
            return;
        impl_->executing = true;
    }
    impl_->observers.notify(*this, Key::Executing, true);
}

bool Operation::finish() {
    bool wasExecuting = false;
    CompletionBlock completion;
    Impl::QueueHook hook;
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->finished)
            return false;
        impl_->finished = true;
        wasExecuting = std::exchange(impl_->executing, false);
        completion = std::move(impl_->completion);
        hook = std::move(impl_->queueHook);
        dependents = impl_->dependents;
    }
    // The end may drop the last outside reference to this operation.
    const auto keepAlive = weak_from_this().lock();
    if (wasExecuting)
        impl_->observers.notify(*this, Key::Executing, false);
    impl_->observers.notify(*this, Key::Finished, true);
    if (completion)
        completion();
    if (hook)
        hook(this, true);
    for (const auto& weak : dependents)
        if (auto dependent = weak.lock())
            dependent->impl_->tellQueueOfReadiness(dependent.get());
    return true;
}

// --- BlockOperation ---------------------------------------------------------------

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
    return std::make_shared<BlockOperation>(std::move(block));
}

BlockOperation::BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

void BlockOperation::main() {
    if (block_)
        block_();
}

// --- OperationQueue ---------------------------------------------------------------

struct OperationQueue::State {
    QueuePtr underlying;

    mutable platform::Mutex mutex;
    platform::ConditionVariable idle;
    std::vector<OperationPtr> operations TESSERA_GUARDED_BY(mutex);  // not finished, in the order added
    std::unordered_set<Operation*> started TESSERA_GUARDED_BY(mutex);  // handed to the underlying queue, not finished
    int maxConcurrent TESSERA_GUARDED_BY(mutex) = DefaultMaxConcurrentOperationCount;
    bool suspended TESSERA_GUARDED_BY(mutex) = false;
    QString name TESSERA_GUARDED_BY(mutex);

    void operationChanged(Operation* operation, bool finished) {
        if (finished) {
            platform::MutexLock lock(mutex);
            started.erase(operation);
            std::erase_if(operations, [operation](const auto& o) { return o.get() == operation; });
            if (operations.empty())
                idle.notify_all();
        }
        pump();
    }

    // Starts ready operations, higher priorities first and otherwise in the
    // order added, as far as the width allows.
    void pump() {
        std::vector<OperationPtr> toStart;
        {
            platform::MutexLock lock(mutex);
            if (suspended)
                return;
            std::vector<std::pair<int, OperationPtr>> ready;
            for (const auto& operation : operations) {
                if (!started.contains(operation.get()) && operation->isReady())
                    ready.emplace_back(operation->queuePriority(), operation);
            }
            std::stable_sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (auto& [priority, operation] : ready) {
                if (maxConcurrent >= 0 && int(started.size()) >= maxConcurrent)
                    break;
                started.insert(operation.get());
                toStart.push_back(std::move(operation));
            }
        }
        for (auto& operation : toStart)
            underlying->async([operation] { operation->start(); });
    }
};

OperationQueue::OperationQueue(QueuePtr underlying) : state_(std::make_shared<State>()) {
    state_->underlying = underlying ? std::move(underlying) : Queue::global();
}

OperationQueue::~OperationQueue() {
    if (!isSuspended())
        return;
    cancelAllOperations();
    setSuspended(false);
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) {
    if (!operation)
        return;
    {
        auto& impl = *operation->impl_;
        platform::MutexLock lock(impl.mutex);
        if (impl.inQueue || impl.executing || impl.finished) {
            qWarning("Operation \"%s\" is already queued, running or finished; not added", qPrintable(impl.name));
            return;
        }
        impl.inQueue = true;
        impl.queueHook = [state = state_](Operation* o, bool finished) { state->operationChanged(o, finished); };
    }
    {
        platform::MutexLock lock(state_->mutex);
        state_->operations.push_back(operation);
    }
    // An operation may end on its own (an asynchronous one cancelled) before
    // it was listed; then its end was not seen here.
    state_->operationChanged(operation.get(), operation->isFinished());
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(BlockOperation::create(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
    for (const auto& operation : operations())
        operation->cancel();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    platform::MutexLock lock(state_->mutex);
    return state_->operations;
}

int OperationQueue::operationCount() const {
    platform::MutexLock lock(state_->mutex);
    return int(state_->operations.size());
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        platform::MutexLock lock(state_->mutex);
        state_->maxConcurrent = count;
    }
    state_->pump();
}

int OperationQueue::maxConcurrentOperationCount() const {
    platform::MutexLock lock(state_->mutex);
    return state_->maxConcurrent;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        platform::MutexLock lock(state_->mutex);
        state_->suspended = suspended;
    }
    state_->pump();
}

bool OperationQueue::isSuspended() const {
    platform::MutexLock lock(state_->mutex);
    return state_->suspended;
}

bool OperationQueue::waitUntilAllOperationsAreFinished(std::chrono::milliseconds timeout) {
    platform::MutexUniqueLock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout, [this]() TESSERA_REQUIRES(state_->mutex) { return state_->operations.empty(); });
}

void OperationQueue::setName(const QString& name) {
    platform::MutexLock lock(state_->mutex);
    state_->name = name;
}

QString OperationQueue::name() const {
    platform::MutexLock lock(state_->mutex);
    return state_->name;
}

QueuePtr OperationQueue::underlyingQueue() const {
    return state_->underlying;
}

} // namespace platform
