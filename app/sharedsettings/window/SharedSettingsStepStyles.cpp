/*
 * Builds the step-label fonts and grey from the application font at ten points; since each is a
 * function-local static, a later change of the application font does not reach a font already
 * made.
 */
#include "app/sharedsettings/window/SharedSettingsStepStyles.h"

#include <QApplication>

namespace tessera::leftpanel {

namespace {
QFont stepFont(bool bold) {
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setBold(bold);
    return font;
}
} // namespace

const QFont& pergolaStepDoneFont() {
    static const QFont font = stepFont(true);
    return font;
}

const QFont& pergolaStepInactiveFont() {
    static const QFont font = stepFont(false);
    return font;
}

const QColor& pergolaStepInactiveColor() {
    static const QColor colour = QColor::fromRgbF(0.5333f, 0.5333f, 0.5333f, 1.0f);
    return colour;
}

} // namespace tessera::leftpanel
