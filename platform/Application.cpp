#include "platform/Application.h"

#include "platform/Queue.h"
#include "platform/Mutex.h"

#include <QCoreApplication>

#include <mutex>

namespace platform {

namespace {

platform::Mutex handlerMutex;
std::function<void()> terminateHandler TESSERA_GUARDED_BY(handlerMutex);
std::function<Application::TerminateReply()> shouldTerminateHandler TESSERA_GUARDED_BY(handlerMutex);
std::function<void()> willTerminateHandler TESSERA_GUARDED_BY(handlerMutex);
bool replyPending TESSERA_GUARDED_BY(handlerMutex) = false;
bool terminating TESSERA_GUARDED_BY(handlerMutex) = false;

// Main queue.
void quitNow() {
    std::function<void()> willTerminate;
    {
        platform::MutexLock lock(handlerMutex);
        if (std::exchange(terminating, true))
            return;
        willTerminate = willTerminateHandler;
    }
    if (willTerminate)
        willTerminate();
    // The decision is taken. Quit gives the windows their close, so that what
    // a window does as it closes is done, up to a window that asks its own
    // question and refuses; the exit after it is one that none can refuse.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

} // namespace

void Application::terminate() {
    std::function<void()> handler;
    {
        platform::MutexLock lock(handlerMutex);
        handler = terminateHandler;
    }
    if (handler) {
        handler();
        return;
    }
    Queue::main()->async([] {
        std::function<TerminateReply()> shouldTerminate;
        {
            platform::MutexLock lock(handlerMutex);
            if (replyPending || terminating)
                return;
            shouldTerminate = shouldTerminateHandler;
        }
        const TerminateReply reply = shouldTerminate ? shouldTerminate() : TerminateReply::Now;
        if (reply == TerminateReply::Now) {
            quitNow();
        } else if (reply == TerminateReply::Later) {
            platform::MutexLock lock(handlerMutex);
            replyPending = true;
        }
    });
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    Queue::main()->async([shouldTerminate] {
        {
            platform::MutexLock lock(handlerMutex);
            if (!std::exchange(replyPending, false))
                return;
        }
        if (shouldTerminate)
            quitNow();
    });
}

void Application::setShouldTerminateHandler(std::function<TerminateReply()> handler) {
    platform::MutexLock lock(handlerMutex);
    shouldTerminateHandler = std::move(handler);
}

void Application::setWillTerminateHandler(std::function<void()> handler) {
    platform::MutexLock lock(handlerMutex);
    willTerminateHandler = std::move(handler);
}

void Application::setTerminateHandlerForTesting(std::function<void()> handler) {
    platform::MutexLock lock(handlerMutex);
    terminateHandler = std::move(handler);
}

} // namespace platform
