#include "app/shareflows/DashedLine.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace tessera {

namespace {

const char* const DashedLineName = "dashedLine";

class DashedLine : public QWidget {
public:
    explicit DashedLine(QWidget* parent) : QWidget(parent) {
        setObjectName(QString::fromLatin1(DashedLineName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
    }
    QColor colour;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(colour, 1.5);
        pen.setDashPattern({2 / 1.5, 4 / 1.5});  // in units of the pen's width
        painter.setPen(pen);
        const double y = height() - 0.75;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
};

} // namespace

void addDashedLine(QWidget* view, const QColor& colour) {
    if (!view)
        return;
    auto* line = view->findChild<DashedLine*>(QString::fromLatin1(DashedLineName), Qt::FindDirectChildrenOnly);
    if (!line)
        line = new DashedLine(view);
    line->colour = colour;
    line->setGeometry(view->rect());
    line->raise();
    line->show();
    line->update();
}

} // namespace tessera
