#pragma once

// A segmented control: a row of segments, each a checkable tool button of one
// button group, with its label or image, tool tip, tag, enabled state and, if
// given, a menu of its own that a click opens. How clicks select follows the
// tracking mode: one segment at a time, any number, or none (momentary, a
// row of push buttons).

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace platform::ui {

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    enum class TrackingMode { SelectOne, SelectAny, Momentary };

    explicit SegmentedControl(QWidget* parent = nullptr);
    ~SegmentedControl() override;

    void setSegmentCount(int count);
    int segmentCount() const { return int(buttons_.size()); }
    void setTrackingMode(TrackingMode mode);
    TrackingMode trackingMode() const { return mode_; }

    void setLabel(const QString& label, int segment);
    QString label(int segment) const;
    void setImage(const QIcon& image, int segment);
    void setToolTip(const QString& toolTip, int segment);
    void setTag(int tag, int segment);
    int tag(int segment) const;
    // The segment with the tag; -1 when none has it.
    int segmentWithTag(int tag) const;
    void setSegmentEnabled(bool enabled, int segment);
    bool isSegmentEnabled(int segment) const;
    // A menu that a click on the segment opens instead of selecting it. The
    // control does not take the menu over.
    void setMenu(QMenu* menu, int segment);
    QMenu* menu(int segment) const;

    void setSelected(bool selected, int segment);
    bool isSelected(int segment) const;
    // The first selected segment; -1 when none is.
    int selectedSegment() const;

    // The button of a segment (object name "segment<N>"), for tests and layout.
    QToolButton* button(int segment) const;

    // Called with the segment after a click has changed the selection (or, in
    // momentary mode, after any click of a segment without a menu).
    std::function<void(int segment)> onAction;

protected:
    // Left and Right move between the segments, as in a row of buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool valid(int segment) const { return segment >= 0 && segment < segmentCount(); }
    void applyMode();

    QHBoxLayout* layout_ = nullptr;
    std::vector<QToolButton*> buttons_;
    std::vector<int> tags_;
    TrackingMode mode_ = TrackingMode::SelectOne;
};

} // namespace platform::ui
