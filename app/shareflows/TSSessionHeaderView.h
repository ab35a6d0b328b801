#pragma once

// The header of a session tab: a rounded body in an accent colour, with a
// small arrow hanging from the middle of its bottom edge while the tab is
// selected. Interface builders place it and may set its properties.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace tessera {

class TSSessionHeaderView : public QWidget {
public:
    static constexpr double cornerRadius = 10;
    static constexpr double arrowHeight = 12;
    static constexpr double arrowWidth = 24;

    explicit TSSessionHeaderView(QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    // Redraws.
    void setIsSelected(bool selected);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& colour) { borderColor_ = colour; }
    QColor selectedColor() const { return selectedColor_; }
    void setSelectedColor(const QColor& colour) { selectedColor_ = colour; }
    QColor unselectedColor() const { return unselectedColor_; }
    // The body's colour as it shows over what lies under it (its fill is
    // three quarters opaque): what the text on it stands against.
    QColor shownColor(const QColor& under) const;
    void setUnselectedColor(const QColor& colour) { unselectedColor_ = colour; }

    // The selected shape: the body less a 12-point strip at the bottom, with
    // the arrow's tip on the bottom edge.
    QPainterPath arrowPath() const;
    // The body alone, as an unselected header draws it.
    QPainterPath bodyPath() const;

    // The system's colours again, whatever was set.
    void viewDidChangeEffectiveAppearance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void takeSystemColors();

    bool isSelected_ = true;
    double borderWidth_ = 0;
    QColor borderColor_;
    QColor selectedColor_;
    QColor unselectedColor_;
};

// A white panel with a thin rounded border in its border colour; the border
// appears once a colour has been assigned.
class TSRoundedView : public QWidget {
public:
    explicit TSRoundedView(QWidget* parent = nullptr);

    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& colour);
    bool hasLayerStyle() const { return layerStyled_; }
    static constexpr double layerBorderWidth = 1.5;
    static constexpr double layerCornerRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLayer();

    QColor borderColor_ = QColor(Qt::lightGray);
    bool layerStyled_ = false;
};

} // namespace tessera
