#pragma once

// The queue of a link's thread: where a LinkServer serves the calls that other
// processes make, and a platform::Queue like any other (async, after, Timer,
// sync, isCurrent; Queue::current() is this queue while its work runs).
//
// What sets it apart is waiting. While its thread waits, in a LinkProxy call
// for the other process's reply or in wait() below, it keeps running this
// queue's work: incoming calls, the reply itself, work posted with async, and
// delayed work that comes due. So
//  - nested calls between two processes never deadlock (A's link thread calls
//    B, B's link thread calls A back: A serves that call while it waits);
//  - a rerun scheduled with after() on the link thread runs on time even while
//    that thread waits in a call (then inside that call: keep such work short
//    and ready to find the state changed around it);
//  - code on the link thread can wait for something that another thread
//    finishes, without stopping to serve calls, by having the finishing side
//    post to this queue:
//
//        auto finished = std::make_shared<bool>(false);  // touched on the link thread only
//        session->dataTask(request, [finished, queue](auto&&...) {
//            queue->async([finished] { *finished = true; });
//        })->resume();
//        queue->wait([finished] { return *finished; }, 30s);  // serves calls meanwhile
//
// Two kinds:
//  - create(): a thread of its own (what LinkServer::vend makes when given no
//    queue). Destroying the last reference stops it: work already posted still
//    runs, delayed work not yet due is dropped, and the thread is joined
//    (detached when that happens on the thread itself). The thread reads the
//    sockets of the links vended on it itself, and a reply to its own call
//    when it comes first, so a call wakes it directly, not through a reader.
//  - main(): the main thread's link queue. Its work runs on the main thread,
//    posted to the main queue (the Qt event loop) like other main-queue work;
//    isCurrent() is true on the main thread. Vend a link on it when its calls
//    must run on the main thread (they touch the user interface). A link call
//    made on the main thread waits here: it serves this queue's work (so the
//    other process may call back into main-thread handlers within the call),
//    but nothing else of the main queue and no Qt events, so the interface
//    does not re-enter itself while a call waits.
//
// Waiting without serving is what deadlocks: a thread that waits synchronously
// (sync) on a queue whose thread is itself waiting in a link call logs a
// warning (see BlockedWait in platform/Queue.h). A handler on an own-thread link
// queue that needs the main thread while the main thread may be waiting for the
// other process belongs on LinkQueue::main() instead.

#include "platform/Queue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform::ipc {

namespace detail {
class Mailbox;
}

class LinkQueue final : public Queue {
public:
    // A link queue with a thread of its own, named `label`.
    static std::shared_ptr<LinkQueue> create(const QString& label);
    // The main thread's link queue (made on first use, never destroyed).
    static std::shared_ptr<LinkQueue> main();

    ~LinkQueue() override;
    LinkQueue(const LinkQueue&) = delete;
    LinkQueue& operator=(const LinkQueue&) = delete;

    void async(Work work) override;
    // True while the calling thread runs this queue's work (main(): on the
    // main thread).
    bool isCurrent() const override;
    const Clock& clock() const override;
    bool isSerial() const override { return true; }
    QString label() const override;

    // Waits until `done` holds, running this queue's work meanwhile (see
    // above); true when it holds, false when the time-out passed first (no
    // time-out: waits as long as it takes). `done` is checked before each piece
    // of work, so whatever makes it true must post to this queue (or be work
    // of this queue). Call it on this queue's thread; elsewhere it does not
    // wait and answers done() at once, with a warning in the log.
    bool wait(const std::function<bool()>& done, std::optional<Duration> timeout = std::nullopt);

protected:
    void schedule(Duration delay, Work work) override;

private:
    friend class LinkConnection;
    friend class LinkServer;
    struct Impl;
    explicit LinkQueue(std::unique_ptr<Impl> impl);
    static void runAsWorkOf(LinkQueue* queue, const Work& work);
    // Where a link call made on the calling thread waits for its reply: the
    // mailbox of the link queue whose work it runs, the main link queue's on
    // the main thread, or nothing (a private one is used).
    static std::shared_ptr<detail::Mailbox> mailboxOfCallingThread();
    // The mailbox of a queue with a thread of its own, which reads the
    // sockets of the links vended on it itself; nothing for main().
    std::shared_ptr<detail::Mailbox> watchingMailbox() const;

    std::unique_ptr<Impl> impl_;
};

using LinkQueuePtr = std::shared_ptr<LinkQueue>;

} // namespace platform::ipc
