#include "app/views/TSRestrictedAccessWindowController.h"

#include <mutex>
#include <utility>

namespace tessera {

namespace {

std::mutex factoryMutex;
TSRestrictedAccessWindowController::Factory installedFactory;

} // namespace

std::shared_ptr<TSRestrictedAccessWindowController>
TSRestrictedAccessWindowController::initWithWindowNibName(const QString& windowNibName) {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory;
    }
    if (factory)
        return factory(windowNibName);
    return std::make_shared<TSRestrictedAccessWindowController>(windowNibName);
}

void TSRestrictedAccessWindowController::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory = std::move(factory);
}

TSRestrictedAccessWindowController::TSRestrictedAccessWindowController(QString windowNibName)
    : windowNibName_(std::move(windowNibName)) {}

TSRestrictedAccessWindowController::~TSRestrictedAccessWindowController() = default;

void TSRestrictedAccessWindowController::showWindow() {}

void TSRestrictedAccessWindowController::makeKeyAndOrderFront() {}

void TSRestrictedAccessWindowController::close() {}

} // namespace tessera
