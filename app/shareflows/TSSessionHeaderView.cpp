#include "app/shareflows/TSSessionHeaderView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tessera {

namespace {
constexpr double FillOpacity = 0.75;
}

TSSessionHeaderView::TSSessionHeaderView(QWidget* parent) : QWidget(parent) {
    mainQueue_.check("a session tab's header");
    borderColor_ = palette().color(QPalette::Mid);
    takeSystemColors();
}

void TSSessionHeaderView::takeSystemColors() {
    selectedColor_ = palette().color(QPalette::Active, QPalette::Highlight);
    unselectedColor_ = palette().color(QPalette::Inactive, QPalette::Midlight);
}

QColor TSSessionHeaderView::shownColor(const QColor& under) const {
    mainQueue_.check("a session tab's header");
    const QColor fill = isSelected_ ? selectedColor_ : unselectedColor_;
    const auto over = [](double top, double bottom) { return float(FillOpacity * top + (1 - FillOpacity) * bottom); };
    return QColor::fromRgbF(over(fill.redF(), under.redF()), over(fill.greenF(), under.greenF()), over(fill.blueF(), under.blueF()));
}

void TSSessionHeaderView::setIsSelected(bool selected) {
    mainQueue_.check("a session tab's header");
    isSelected_ = selected;
    update();
}

QPainterPath TSSessionHeaderView::bodyPath() const {
    mainQueue_.check("a session tab's header");
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, width(), height() - arrowHeight), cornerRadius, cornerRadius);
    return body;
}

QPainterPath TSSessionHeaderView::arrowPath() const {
    mainQueue_.check("a session tab's header");
    const double middle = width() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(middle - arrowWidth / 2, height() - arrowHeight);
    arrow.lineTo(middle, height());
    arrow.lineTo(middle + arrowWidth / 2, height() - arrowHeight);
    arrow.closeSubpath();
    return bodyPath().united(arrow);
}

void TSSessionHeaderView::viewDidChangeEffectiveAppearance() {
    mainQueue_.check("a session tab's header");
    takeSystemColors();
    update();
}

void TSSessionHeaderView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        viewDidChangeEffectiveAppearance();
}

void TSSessionHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor state = isSelected_ ? selectedColor_ : unselectedColor_;
    state.setAlphaF(FillOpacity);
    const QPainterPath path = isSelected_ ? arrowPath() : bodyPath();
    // The outline first: the body's fill covers its inner half.
    if (borderWidth_ > 0)
        painter.strokePath(path, QPen(borderColor_, borderWidth_));
    painter.fillPath(path, state);
}

TSRoundedView::TSRoundedView(QWidget* parent) : QWidget(parent) {}

void TSRoundedView::setBorderColor(const QColor& colour) {
    borderColor_ = colour;
    updateLayer();
}

void TSRoundedView::updateLayer() {
    layerStyled_ = true;
    update();
}

void TSRoundedView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!layerStyled_)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor_, layerBorderWidth));
    const double inset = layerBorderWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), layerCornerRadius, layerCornerRadius);
}

} // namespace tessera
