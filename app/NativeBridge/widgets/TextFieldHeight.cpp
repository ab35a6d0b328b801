#include "app/NativeBridge/widgets/TextFieldHeight.h"

#include <QLabel>

namespace tessera {

double requiredHeight(QLabel* field, const QString& text, double width) {
    if (!field)
        return 0;
    field->setText(text);
    // A wrapping field grows with its text; any other keeps one line's height.
    if (field->hasHeightForWidth())
        return field->heightForWidth(qRound(width));
    return field->sizeHint().height();
}

} // namespace tessera
