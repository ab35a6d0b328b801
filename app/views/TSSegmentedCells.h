#pragma once

// The looks of the advisor window's segmented controls: the display
// selector, whose segments picture the customer's screen arrangement, and
// the annotation control, whose first segment sits on a backdrop while
// annotation is on. Each is attached to its control and redraws with it.
// Main thread.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <utility>

class QToolButton;

namespace platform::ui {
class SegmentedControl;
}

namespace tessera {

class TSSSegmentedCell : public QObject {
public:
    // Reads the control's "rectArray" (display rectangles in their string
    // form) each time the control paints.
    explicit TSSSegmentedCell(platform::ui::SegmentedControl* control);

    QStringList rectArray() const;
    int oldSelectedSegmant() const { return oldSelectedSegmant_; }
    const QList<QImage>& imageData() const { return imageData_; }
    // How often the pictures were rebuilt (once per change of selection).
    int rebuilds() const { return rebuilds_; }

    void drawSegment(int segment);
    // The picture of a segment: every display outlined, that segment's
    // display filled (none filled for the last segment).
    static QImage segmentImage(const QList<QRectF>& displays, int segment);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::ui::SegmentedControl* control_;
    int oldSelectedSegmant_ = -1;
    QList<QImage> imageData_;
    int rebuilds_ = 0;
};

class TSAnnotationSegmentedCell : public QObject {
public:
    // Reads the control's "annotationSelectedState" ("YES" while on).
    explicit TSAnnotationSegmentedCell(platform::ui::SegmentedControl* control);

    // The filled rectangle and the rounded one of the backdrop, by the
    // interface's language.
    static std::pair<QRectF, QRectF> backdropRects(const QString& language);
    // The first language of the bundle's localizations the system prefers.
    static QString preferredLocalization();
    // The backdrop of segment 0 in its colour.
    static QImage backdrop(const QColor& colour, const QString& language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::ui::SegmentedControl* control_;
    // The backdrop the first segment has now.
    QPointer<QToolButton> drawnOn_;
    bool drawnSelected_ = false;
    QString drawnLanguage_;
};

// A view that fills itself with its colour.
class TSPlaceholderView : public QWidget {
public:
    using QWidget::QWidget;
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& colour) {
        backgroundColor_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColor_ = Qt::transparent;
};

} // namespace tessera
