#include "platform/Application.h"

#include "platform/Queue.h"

#include <QCoreApplication>

#include <mutex>

namespace platform {

namespace {

std::mutex handlerMutex;
std::function<void()> terminateHandler;

} // namespace

void Application::terminate() {
    std::function<void()> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = terminateHandler;
    }
    if (handler) {
        handler();
        return;
    }
    Queue::main()->async([] { QCoreApplication::quit(); });
}

void Application::setTerminateHandlerForTesting(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex);
    terminateHandler = std::move(handler);
}

} // namespace platform
