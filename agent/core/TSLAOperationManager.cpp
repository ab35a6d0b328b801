#include "agent/core/TSLAOperationManager.h"

#include "agent/core/AgentQueue.h"
#include "agent/core/LAAppState.h"
#include "agent/core/LASocketChannel.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

namespace agent {

namespace {

constexpr qint64 QueueFullCode = 1001;
platform::Mutex managerMutex;
std::shared_ptr<TSLAOperationManager> sharedManager TESSERA_GUARDED_BY(managerMutex);

} // namespace

namespace {

// About the memory a message takes: its texts, data, keys and entries.
qint64 approximateBytes(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString: return 2 * qint64(value.toString().size());
    case QMetaType::QByteArray: return value.toByteArray().size();
    case QMetaType::QVariantMap: {
        qint64 total = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            total += 2 * qint64(it.key().size()) + approximateBytes(it.value()) + 32;
        return total;
    }
    case QMetaType::QVariantList: {
        qint64 total = 0;
        for (const QVariant& entry : value.toList())
            total += approximateBytes(entry) + 16;
        return total;
    }
    default: return 16;
    }
}

// The host socket, where it is the real one (tests may put another channel there).
std::shared_ptr<LASocketChannel> hostSocketChannel() {
    return std::dynamic_pointer_cast<LASocketChannel>(
        LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket));
}

} // namespace

MessageQueue::~MessageQueue() {
    platform::MutexLock lock(mutex_);
    if (timer_)
        timer_->invalidate();
}

bool MessageQueue::enqueueRequest(const QVariant& request) {
    return insert(request, -1);
}

bool MessageQueue::enqueueRequest(const QVariant& request, int index) {
    return insert(request, index);
}

bool MessageQueue::insert(const QVariant& request, int index) {
    TAV_LOG_FUNCTION("-[NSMutableArray(QueueAdditions) startTimer:]");
    int old;
    {
        platform::MutexLock lock(mutex_);
        old = int(items_.size());
        if (old >= Capacity)
            return false;
        TA_LOG_INFO("Start queue timer");
        Item item{nextIdentifier_++, request, mainQueue()->clock().monotonic() + Expiry, approximateBytes(request)};
        const auto at = index < 0 || index > old ? items_.end() : items_.begin() + index;
        items_.insert(at, std::move(item));
        armTimerLocked();
    }
    notify(old);
    return true;
}

void MessageQueue::armTimerLocked() {
    if (items_.empty())
        return;
    const auto earliest = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
                              return a.deadline < b.deadline;
                          })->deadline;
    if (timer_ && timer_->isValid() && timerDeadline_ <= earliest)
        return;
    if (timer_)
        timer_->invalidate();
    const auto queue = mainQueue();
    timerDeadline_ = earliest;
    timer_ = platform::Timer::singleShot(queue, std::max(earliest - queue->clock().monotonic(), std::chrono::nanoseconds(0)),
                                         [this] { onTick(); });
}

void MessageQueue::onTick() {
    TAV_LOG_FUNCTION("-[NSMutableArray(QueueAdditions) onTick:]");
    for (;;) {
        int old;
        {
            platform::MutexLock lock(mutex_);
            const auto now = mainQueue()->clock().monotonic();
            const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.deadline <= now; });
            if (it == items_.end()) {
                timer_.reset();
                armTimerLocked();
                return;
            }
            old = int(items_.size());
            TA_LOG_INFO("Queue timer expired %lu", quint64(old));
            items_.erase(it);
        }
        notify(old);
    }
}

std::optional<MessageQueue::Item> MessageQueue::takeFirst() {
    std::optional<Item> taken;
    int old;
    {
        platform::MutexLock lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        old = int(items_.size());
        taken = std::move(items_.front());
        items_.pop_front();
    }
    notify(old);
    return taken;
}

bool MessageQueue::putBack(Item item) {
    {
        platform::MutexLock lock(mutex_);
        if (item.deadline <= mainQueue()->clock().monotonic() || int(items_.size()) >= Capacity)
            return false;
        items_.push_front(std::move(item));
        armTimerLocked();
    }
    // Not announced: a run started now would meet the same failure at once.
    return true;
}

void MessageQueue::dequeueFirstRequest(const Block& block) {
    auto item = takeFirst();
    if (block)
        block(item ? item->data : QVariant());
}

void MessageQueue::dequeueAllRequest(const Block& block) {
    while (count() > 0)
        dequeueFirstRequest(block);
}

int MessageQueue::count() const {
    platform::MutexLock lock(mutex_);
    return int(items_.size());
}

qint64 MessageQueue::queuedBytes() const {
    platform::MutexLock lock(mutex_);
    qint64 total = 0;
    for (const Item& item : items_)
        total += item.bytes;
    return total;
}

void MessageQueue::setCountObserver(CountObserver observer) {
    platform::MutexLock lock(mutex_);
    observer_ = std::move(observer);
}

void MessageQueue::notify(int oldCount) {
    CountObserver observer;
    {
        platform::MutexLock lock(mutex_);
        observer = observer_;
    }
    if (observer)
        observer(oldCount, count());
}

std::shared_ptr<TSLAOperationManager> TSLAOperationManager::defaultManager() {
    std::shared_ptr<TSLAOperationManager> manager;
    {
        platform::MutexLock lock(managerMutex);
        if (sharedManager)
            return sharedManager;
        sharedManager = std::shared_ptr<TSLAOperationManager>(new TSLAOperationManager());
        manager = sharedManager;
    }
    manager->start();
    return manager;
}

void TSLAOperationManager::resetForTesting() {
    platform::MutexLock lock(managerMutex);
    sharedManager.reset();
}

TSLAOperationManager::~TSLAOperationManager() {
    pendingRun_.cancel();
    if (authResponseObservation_)
        LAAppState::getInstance()->removeObserver(authResponseObservation_);
    if (socketStateObservation_)
        if (const auto socket = LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket))
            socket->removeStateObserver(socketStateObservation_);
}

void TSLAOperationManager::start() {
    TAV_LOG_FUNCTION("+[TSLAOperationManager defaultManager]");
    const std::weak_ptr<TSLAOperationManager> weak = weak_from_this();
    LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink)
        ->startWithBlock([](const platform::OptionalError&) {
            TAV_LOG_FUNCTION("+[TSLAOperationManager defaultManager]_block_invoke");
            TA_LOG_INFO("Distribute Server Started");
        });
    const auto socket = LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket);
    socket->startWithBlock([](const platform::OptionalError& error) {
        TAV_LOG_FUNCTION("+[TSLAOperationManager defaultManager]_block_invoke_2");
        if (error && error->code() == 10)
            TA_LOG_INFO("Socket Error: %@", error->localizedDescription());
        TA_LOG_INFO("Quillet Socket Connection Started");
    });
    socket->listenWithBlock([weak](const QVariant& message, const platform::OptionalError& error) {
        if (const auto self = weak.lock())
            self->listen(message, error);
    });
    if (const auto hostSocket = hostSocketChannel())
        hostSocket->setQueuedBytesProvider([weak] {
            const auto self = weak.lock();
            const auto queue = self ? self->messageQueue() : nullptr;
            return queue ? queue->queuedBytes() : qint64(0);
        });
    LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::Statistics)
        ->startWithBlock([](const platform::OptionalError&) {
            TAV_LOG_FUNCTION("+[TSLAOperationManager defaultManager]_block_invoke_3");
            TA_LOG_INFO("Stats Socket Connection Started");
        });
    authResponseObservation_ =
        LAAppState::getInstance()->addObserver(LAAppState::AuthResponseKey, [weak](const QVariant&, const QVariant&) {
            if (const auto self = weak.lock())
                self->runOnMainQueue();
        });
    socketStateObservation_ = socket->addStateObserver([weak](int, int state) {
        TAV_LOG_FUNCTION("-[TSLAOperationManager observeValueForKeyPath:ofObject:change:context:]");
        TA_LOG_INFO("communicationState value changed");
        const auto self = weak.lock();
        if (!self || state != LACommunicationChannel::Closed)
            return;
        TA_LOG_INFO("socket disconnected->dequeue all pending request");
        if (const auto queue = self->messageQueue())
            queue->dequeueAllRequest([](const QVariant&) {});
    });
}

std::shared_ptr<MessageQueue> TSLAOperationManager::messageQueue() const {
    platform::MutexLock lock(mutex_);
    return queue_;
}

void TSLAOperationManager::listen(const QVariant& message, const platform::OptionalError& error) {
    TAV_LOG_FUNCTION("+[TSLAOperationManager defaultManager]_block_invoke_4");
    TA_LOG_INFO("Quillet Socket Connection Start listenBlock");
    std::shared_ptr<MessageQueue> queue;
    {
        platform::MutexLock lock(mutex_);
        if (!queue_) {
            queue_ = std::make_shared<MessageQueue>();
            queue_->setCountObserver([weak = weak_from_this()](int oldCount, int newCount) {
                const auto self = weak.lock();
                if (self && newCount < oldCount)
                    if (const auto socket = hostSocketChannel())
                        socket->queuedMessagesLeft();
                if (!self || newCount == 0)
                    return;
                // An arrival is forwarded within the call that queued it; a
                // removal's run waits until the removed request has been handed on.
                if (newCount > oldCount && mainQueue()->isCurrent())
                    self->processRequest();
                else
                    mainQueue()->async([weak] {
                        if (const auto strong = weak.lock())
                            strong->processRequest();
                    });
            });
        }
        queue = queue_;
    }
    if (message.isValid()) {
        if (!queue->enqueueRequest(message)) {
            TA_LOG_INFO("Quillet Socket Connection Start listenBlock called");
            LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink)
                ->sendData(errorObject(platform::Error(tessera::launchagent::AgentDistributedObjectErrorDomain, QueueFullCode)),
                           [](const QVariant&, const platform::OptionalError&) {});
        }
        return;
    }
    if (error) {
        TA_LOG_INFO("Socket Listen Block error");
        const auto socket = LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket);
        if (socket->communicationState() == LACommunicationChannel::Closed)
            queue->dequeueAllRequest(nullptr);
    }
}

void TSLAOperationManager::runOnMainQueue() {
    const auto queue = mainQueue();
    if (queue->isCurrent()) {
        processRequest();
        return;
    }
    queue->async([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->processRequest();
    });
}

void TSLAOperationManager::scheduleRun(std::chrono::seconds delay) {
    // One pending re-run at a time: an earlier one stays, a later one is
    // brought forward.
    const auto queue = mainQueue();
    const auto due = queue->clock().monotonic() + delay;
    platform::Cancellable token;
    {
        platform::MutexLock lock(mutex_);
        if (pendingRunDue_ && *pendingRunDue_ <= due)
            return;
        pendingRun_.cancel();
        pendingRun_ = token;
        pendingRunDue_ = due;
    }
    queue->after(delay, [weak = weak_from_this(), token] {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            platform::MutexLock lock(self->mutex_);
            if (!token.isCancelled())
                self->pendingRunDue_.reset();
        }
        self->processRequest();
    }, token);
}

void TSLAOperationManager::processRequest() {
    TAV_LOG_FUNCTION("-[TSLAOperationManager processRequest]");
    TA_LOG_DEBUG("%s", "-[TSLAOperationManager processRequest]");
    if (!platform::boolValue(LAAppState::getInstance()->value(LAAppState::AuthResponseKey))) {
        // The application ended after the host's message came (it had not
        // ended when the message came, or that would have started it): the
        // message waits for it, so it is started again.
        const auto waiting = messageQueue();
        const auto socket = std::dynamic_pointer_cast<LASocketChannel>(
            LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket));
        if (waiting && waiting->count() > 0 && socket && socket->communicationState() == LACommunicationChannel::Connected)
            socket->relaunchForWaitingMessages();
        scheduleRun(RetryWithoutAuthentication);
        return;
    }
    const auto queue = messageQueue();
    if (!queue)
        return;
    auto item = queue->takeFirst();
    if (!item)
        return;
    TA_LOG_INFO("dequeuing the request");
    const auto link = LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink);
    // A send that calls no handler (a live-monitoring request) counts as delivered.
    bool delivered = true;
    link->sendData(item->data, [&](const QVariant&, const platform::OptionalError& error) { delivered = !error; });
    if (!delivered) {
        TA_LOG_INFO("Forwarding the request failed, keeping it queued");
        queue->putBack(std::move(*item));
    }
    scheduleRun(RetryAfterForward);
}

} // namespace agent
