#include "app/signin/TSLiveMonitoringAutoRegistrationWindowController.h"
#include "platform/Mutex.h"

#include <mutex>
#include <utility>

namespace tessera {

namespace {

platform::Mutex progressWindowFactoryMutex;
TSLiveMonitoringAutoRegistrationWindowController::Factory progressWindowFactory TESSERA_GUARDED_BY(progressWindowFactoryMutex);

} // namespace

std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController>
TSLiveMonitoringAutoRegistrationWindowController::initWithWindowNibName(const QString& windowNibName) {
    Factory factory;
    {
        platform::MutexLock lock(progressWindowFactoryMutex);
        factory = progressWindowFactory;
    }
    if (factory)
        return factory(windowNibName);
    return std::make_shared<TSLiveMonitoringAutoRegistrationWindowController>(windowNibName);
}

void TSLiveMonitoringAutoRegistrationWindowController::setFactory(Factory factory) {
    platform::MutexLock lock(progressWindowFactoryMutex);
    progressWindowFactory = std::move(factory);
}

TSLiveMonitoringAutoRegistrationWindowController::TSLiveMonitoringAutoRegistrationWindowController(QString windowNibName)
    : windowNibName_(std::move(windowNibName)) {
    mainQueue_.check("the registration window");
}

TSLiveMonitoringAutoRegistrationWindowController::~TSLiveMonitoringAutoRegistrationWindowController() = default;

void TSLiveMonitoringAutoRegistrationWindowController::showWindow() {
    mainQueue_.check("the registration window");
}

void TSLiveMonitoringAutoRegistrationWindowController::makeKeyAndOrderFront() {
    mainQueue_.check("the registration window");
}

void TSLiveMonitoringAutoRegistrationWindowController::close() {
    mainQueue_.check("the registration window");
}

} // namespace tessera
