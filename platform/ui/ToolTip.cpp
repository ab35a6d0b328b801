#include "platform/ui/ToolTip.h"

#include <QToolTip>
#include <QWidget>

namespace platform::ui {

void forceShowToolTip(QWidget* view) {
    if (!view || !view->parentWidget() || !view->window()->isVisible())
        return;
    const QPoint origin = view->parentWidget()->mapToGlobal(view->geometry().topLeft());
    QToolTip::showText(origin, view->toolTip(), view);
}

} // namespace platform::ui
