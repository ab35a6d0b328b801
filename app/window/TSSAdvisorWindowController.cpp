#include "app/window/TSSAdvisorWindowController.h"

#include <utility>

namespace tessera {

TSSAdvisorWindowController::TSSAdvisorWindowController(QString windowID) : windowID_(std::move(windowID)) {}

TSSAdvisorWindowController::~TSSAdvisorWindowController() = default;

QString TSSAdvisorWindowController::windowID() const {
    return windowID_;
}

} // namespace tessera
