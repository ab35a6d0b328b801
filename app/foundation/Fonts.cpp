#include "app/foundation/Fonts.h"

#include <QFont>
#include <QFontDatabase>

namespace tessera {

namespace {

QFont systemFontOfSize(QFontDatabase::SystemFont kind, qreal points) {
    QFont font = QFontDatabase::systemFont(kind);
    font.setPointSizeF(points);
    return font;
}

} // namespace

const QFont& Fonts::system() {
    static const QFont font = systemFontOfSize(QFontDatabase::GeneralFont, 13);
    return font;
}

const QFont& Fonts::menu() {
    // Qt has no menu font apart from the widget styles; the general font is
    // what menus use by default.
    static const QFont font = systemFontOfSize(QFontDatabase::GeneralFont, 14);
    return font;
}

} // namespace tessera
