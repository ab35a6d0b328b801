#include "app/sharedsettings/data/SharedSettingsConstants.h"

#include <QColor>

namespace tessera {

const QColor& SSTColors::green() {
    static const QColor colour = QColor::fromRgbF(0.0f, 125.0f / 255.0f, 27.0f / 255.0f, 1.0f);
    return colour;
}

const QColor& SSTColors::gray() {
    static const QColor colour = QColor::fromRgbF(136.0f / 255.0f, 136.0f / 255.0f, 136.0f / 255.0f, 1.0f);
    return colour;
}

} // namespace tessera
