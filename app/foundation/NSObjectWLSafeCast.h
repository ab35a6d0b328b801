#pragma once

// The object as an instance of a class, or none when it is not one (nor of a
// subclass): safeCastTo<QPushButton>(view).

#include <memory>

namespace tessera {

template <typename Target, typename Source>
Target* safeCastTo(Source* object) {
    return dynamic_cast<Target*>(object);
}

template <typename Target, typename Source>
std::shared_ptr<Target> safeCastTo(const std::shared_ptr<Source>& object) {
    return std::dynamic_pointer_cast<Target>(object);
}

} // namespace tessera
