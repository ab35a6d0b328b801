#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Legibility.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace platform::ui {

namespace {

// A segment: the chosen one is drawn in the palette's selection colour, which
// stands out of the others (the style's pressed look barely does), with its
// label in the selection's text colour.
class Segment final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QToolButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor chosen = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
        painter.setBrush(chosen);
        // Inset, so that the chosen label stays a word apart from its neighbour's.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        option.state &= ~(QStyle::State_On | QStyle::State_Sunken | QStyle::State_Raised);
        const QColor label = legibleOn(chosen, palette().color(QPalette::HighlightedText));
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            option.palette.setColor(role, label);
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
        if (hasFocus() && option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = rect().adjusted(2, 2, -2, -2);
            focus.backgroundColor = palette().color(QPalette::Highlight);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

} // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Heard as a group of its segments; its user names it by what it chooses.
    Accessibility::setRole(this, QAccessible::Grouping);
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::setSegmentCount(int count) {
    count = std::max(0, count);
    while (segmentCount() > count) {
        QToolButton* last = buttons_.back();
        delete last;
        buttons_.pop_back();
        tags_.pop_back();
    }
    while (segmentCount() < count) {
        auto* button = new Segment(this);
        Accessibility::setOneOfSeveral(button, mode_ == TrackingMode::SelectOne);
        const int segment = segmentCount();
        button->setObjectName(QStringLiteral("segment%1").arg(segment));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // No button group: a button of one takes Tab from the others of its
        // group as it takes the focus, and every segment must be reached by
        // Tab. One at a time is kept here; a click on the chosen segment
        // leaves it chosen.
        QObject::connect(button, &QToolButton::clicked, this, [this, button, segment] {
            if (mode_ == TrackingMode::SelectOne && button->isCheckable() && !button->isChecked())
                button->setChecked(true);
            if (!button->menu() && onAction)
                onAction(segment);
        });
        button->installEventFilter(this);
        QObject::connect(button, &QToolButton::toggled, this, [this, button](bool checked) {
            if (!checked || mode_ != TrackingMode::SelectOne)
                return;
            for (QToolButton* other : buttons_)
                if (other != button && other->isChecked())
                    other->setChecked(false);
        });
        layout_->addWidget(button);
        buttons_.push_back(button);
        tags_.push_back(0);
    }
    applyMode();
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) || (key->modifiers() & ~Qt::KeypadModifier))
        return QWidget::eventFilter(watched, event);
    const auto at = std::find(buttons_.cbegin(), buttons_.cend(), watched);
    if (at == buttons_.cend())
        return QWidget::eventFilter(watched, event);
    const bool forward = (key->key() == Qt::Key_Right) != isRightToLeft();
    for (auto segment = at - buttons_.cbegin() + (forward ? 1 : -1); segment >= 0 && segment < segmentCount(); segment += forward ? 1 : -1) {
        QToolButton* next = buttons_[std::size_t(segment)];
        if (next->isEnabled() && next->isVisibleTo(this)) {
            next->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true;
}

void SegmentedControl::setTrackingMode(TrackingMode mode) {
    mode_ = mode;
    applyMode();
}

void SegmentedControl::applyMode() {
    bool chosen = false;
    for (QToolButton* button : buttons_) {
        const bool checkable = mode_ != TrackingMode::Momentary && !button->menu();
        if (!checkable)
            button->setChecked(false);
        button->setCheckable(checkable);
        Accessibility::setOneOfSeveral(button, mode_ == TrackingMode::SelectOne);
        // One at a time: the first chosen stays.
        if (mode_ == TrackingMode::SelectOne && button->isChecked()) {
            if (chosen)
                button->setChecked(false);
            chosen = true;
        }
    }
}

void SegmentedControl::setLabel(const QString& label, int segment) {
    if (valid(segment))
        buttons_[std::size_t(segment)]->setText(label);
}

QString SegmentedControl::label(int segment) const {
    return valid(segment) ? buttons_[std::size_t(segment)]->text() : QString();
}

void SegmentedControl::setImage(const QIcon& image, int segment) {
    if (valid(segment))
        buttons_[std::size_t(segment)]->setIcon(image);
}

void SegmentedControl::setToolTip(const QString& toolTip, int segment) {
    if (valid(segment))
        buttons_[std::size_t(segment)]->setToolTip(toolTip);
}

void SegmentedControl::setTag(int tag, int segment) {
    if (valid(segment))
        tags_[std::size_t(segment)] = tag;
}

int SegmentedControl::tag(int segment) const {
    return valid(segment) ? tags_[std::size_t(segment)] : 0;
}

int SegmentedControl::segmentWithTag(int tag) const {
    for (int segment = 0; segment < segmentCount(); ++segment)
        if (tags_[std::size_t(segment)] == tag)
            return segment;
    return -1;
}

void SegmentedControl::setSegmentEnabled(bool enabled, int segment) {
    if (valid(segment))
        buttons_[std::size_t(segment)]->setEnabled(enabled);
}

bool SegmentedControl::isSegmentEnabled(int segment) const {
    return valid(segment) && buttons_[std::size_t(segment)]->isEnabled();
}

void SegmentedControl::setMenu(QMenu* menu, int segment) {
    if (!valid(segment))
        return;
    QToolButton* button = buttons_[std::size_t(segment)];
    button->setMenu(menu);
    button->setPopupMode(menu ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    applyMode();
}

QMenu* SegmentedControl::menu(int segment) const {
    return valid(segment) ? buttons_[std::size_t(segment)]->menu() : nullptr;
}

void SegmentedControl::setSelected(bool selected, int segment) {
    if (!valid(segment) || !buttons_[std::size_t(segment)]->isCheckable())
        return;
    buttons_[std::size_t(segment)]->setChecked(selected);
}

bool SegmentedControl::isSelected(int segment) const {
    return valid(segment) && buttons_[std::size_t(segment)]->isChecked();
}

int SegmentedControl::selectedSegment() const {
    for (int segment = 0; segment < segmentCount(); ++segment)
        if (buttons_[std::size_t(segment)]->isChecked())
            return segment;
    return -1;
}

QToolButton* SegmentedControl::button(int segment) const {
    return valid(segment) ? buttons_[std::size_t(segment)] : nullptr;
}

} // namespace platform::ui
