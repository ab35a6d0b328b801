#pragma once

// The named images of the session views' controls, drawn in code: device
// icons and badges, the caution sign, step markers and the dotted separator.

#include <QImage>
#include <QString>

#include <optional>

namespace tessera {

// None for a name the application does not carry.
std::optional<QImage> sessionViewImageNamed(const QString& name);

} // namespace tessera
