#pragma once

// Internal to platform/http: the network thread of a session and the state its
// tasks share with it.

#include "platform/Queue.h"
#include "platform/http/Session.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::http::detail {

class SessionCore;

// What a task shares with the network thread and the delivery closures.
struct TaskState {
    enum class BodySource { FromRequest, Data, File };

    TaskState(std::weak_ptr<SessionCore> core, std::shared_ptr<Queue> queue, std::weak_ptr<SessionDelegate> delegate)
        : core(std::move(core)), queue(std::move(queue)), delegate(std::move(delegate)) {}

    quint64 identifier = 0;
    SessionTask::Kind kind = SessionTask::Kind::Data;
    Request request;
    BodySource bodySource = BodySource::FromRequest;
    QByteArray uploadData;
    QString uploadPath;
    Session::DataCompletion dataCompletion;          // touched on the delegate queue only
    Session::DownloadCompletion downloadCompletion;  // touched on the delegate queue only

    // The session's, fixed when the task is made.
    const std::weak_ptr<SessionCore> core;
    const std::shared_ptr<Queue> queue;
    const std::weak_ptr<SessionDelegate> delegate;

    std::atomic<int> state{int(SessionTask::State::Suspended)};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> completionDelivered{false};
    std::atomic<qint64> bytesSent{0};
    std::atomic<qint64> expectedToSend{SessionTask::TransferSizeUnknown};
    std::atomic<qint64> bytesReceived{0};
    std::atomic<qint64> expectedToReceive{SessionTask::TransferSizeUnknown};
    // Received bytes posted to the delegate queue and not yet delivered.
    std::atomic<qint64> pendingDelivery{0};

    mutable platform::Mutex mutex;
    std::optional<Response> response TESSERA_GUARDED_BY(mutex);
    OptionalError error TESSERA_GUARDED_BY(mutex);
    // The token that cancels the task and its callback's number, until the task ends.
    std::optional<std::pair<Cancellable, quint64>> cancellation TESSERA_GUARDED_BY(mutex);

    bool reportsThroughHandler() const { return dataCompletion || downloadCompletion; }

    // Once the task has ended: its token need not call it any more.
    void releaseCancellation() {
        std::optional<std::pair<Cancellable, quint64>> released;
        {
            platform::MutexLock lock(mutex);
            released = std::exchange(cancellation, std::nullopt);
        }
        if (released)
            released->first.removeCallback(released->second);
    }
};

struct Transfer;

// A session's network thread as a capability the analysis knows: what only
// that thread touches is marked with it, and a function touches it only
// after check() or when marked as running there (TESSERA_REQUIRES). Checked
// builds stop the process at a check off the thread.
class TESSERA_CAPABILITY("thread") NetworkThread {
public:
#if defined(TESSERA_SEQUENCE_CHECKS)
    // Called by the thread itself, first.
    void enter() { id_ = std::this_thread::get_id(); }
    void check() const TESSERA_ASSERT_CAPABILITY(this) {
        if (std::this_thread::get_id() != id_.load())
            failSequenceCheck("a session's transfers", QStringLiteral("platform.http.network"));
    }

private:
    std::atomic<std::thread::id> id_{};
#else
    void enter() {}
    void check() const TESSERA_ASSERT_CAPABILITY(this) {}
#endif
};

class SessionCore : public std::enable_shared_from_this<SessionCore> {
public:
    SessionCore(SessionConfiguration configuration, std::weak_ptr<SessionDelegate> delegate,
                std::shared_ptr<Queue> queue);
    ~SessionCore();

    void start();
    // For the session handle going away: no new tasks, and the thread is joined when
    // it has nothing left to do, or left to finish its tasks on its own.
    void release();

    // From any thread.
    bool submit(const SessionTaskPtr& task);
    void cancel(const SessionTaskPtr& task);
    void invalidate(bool cancelTasks);
    void wakeup();

    const SessionConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<Queue>& queue() const { return queue_; }
    const std::weak_ptr<SessionDelegate>& delegate() const { return delegate_; }

    // Posts the end of a task to its delegate queue; only the first call counts.
    static void deliverCompletion(const SessionTaskPtr& task, OptionalError error, QByteArray data = {},
                                  QString location = {});

private:
    void post(std::function<void()> command);
    void run();
    bool runCommands() TESSERA_REQUIRES(network_);
    bool readyToExit() TESSERA_REQUIRES(network_);

    void startTransfer(const SessionTaskPtr& task) TESSERA_REQUIRES(network_);
    void admit(Transfer* transfer) TESSERA_REQUIRES(network_);
    void admitWaiting(const QString& hostKey) TESSERA_REQUIRES(network_);
    void cancelTransfer(const SessionTaskPtr& task) TESSERA_REQUIRES(network_);
    void collectFinished() TESSERA_REQUIRES(network_);
    void serviceTransfers() TESSERA_REQUIRES(network_);
    int pollTimeoutMilliseconds() const TESSERA_REQUIRES(network_);
    void finish(Transfer* transfer, int transportCode, OptionalError error = std::nullopt) TESSERA_REQUIRES(network_);

    const SessionConfiguration configuration_;
    const std::weak_ptr<SessionDelegate> delegate_;
    const std::shared_ptr<Queue> queue_;

    platform::Mutex mutex_;
    std::vector<std::function<void()>> commands_ TESSERA_GUARDED_BY(mutex_);
    bool invalidated_ TESSERA_GUARDED_BY(mutex_) = false;
    std::atomic<int> outstanding_{0};  // tasks submitted and not yet finished

    void* multi_ = nullptr;  // CURLM*, used on the network thread only
    std::thread thread_;
    std::thread::id threadId_;

    NetworkThread network_;
    std::unordered_map<quint64, std::unique_ptr<Transfer>> transfers_ TESSERA_GUARDED_BY(network_);
    std::map<QString, int> activePerHost_ TESSERA_GUARDED_BY(network_);
    std::deque<Transfer*> waiting_ TESSERA_GUARDED_BY(network_);
};

} // namespace platform::http::detail
