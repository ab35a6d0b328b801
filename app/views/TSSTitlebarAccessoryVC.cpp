#include "app/views/TSSTitlebarAccessoryVC.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>

#include <cmath>

namespace tessera {

int TSSTitlebarAccessoryVC::barHeight(double textWidth, double fieldWidth) {
    const double w = std::ceil(textWidth);
    // A field without width takes the text on one line.
    if (fieldWidth <= 0 || fieldWidth > w)
        return 35;
    return int(std::floor(w / fieldWidth)) * 20 + 35;
}

void TSSTitlebarAccessoryVC::updateMaskTopBarViewFrameWithTextField(const QLabel* field) {
    mainQueue_.check("the mask bar");
    if (!maskTopBar_)
        return;
    const QString text = field ? field->text() : QString();
    if (QLayout* layout = maskTopBar_->layout())
        layout->activate();
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Normal);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    maskTopBar_->setFixedHeight(barHeight(textWidth, field ? field->width() : 0));
}

} // namespace tessera
