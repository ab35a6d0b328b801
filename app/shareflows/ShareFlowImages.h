#pragma once

// The named images of the share-flow screens, drawn in code: the verify
// arrows "blueRightArrowIcon" and "greyRightArrowIcon".

#include <QImage>
#include <QString>

#include <optional>

namespace tessera {

// None for a name the application does not carry.
std::optional<QImage> shareFlowImageNamed(const QString& name);

} // namespace tessera
