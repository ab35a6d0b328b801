#include "app/views/TSSegmentedCells.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/RectString.h"
#include "platform/ui/SegmentedControl.h"

#include <QDir>
#include <QEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace tessera {

namespace {

const QColor DarkGrey(85, 85, 85);

QList<QRectF> displaysOf(const QStringList& strings) {
    QList<QRectF> displays;
    for (const QString& text : strings)
        if (const auto rect = platform::rectFromString(text))
            displays.append(*rect);
    return displays;
}

} // namespace

// --- the display selector --------------------------------------------------------------------------------------------

TSSSegmentedCell::TSSSegmentedCell(platform::ui::SegmentedControl* control) : QObject(control), control_(control) {
    control->installEventFilter(this);
}

QStringList TSSSegmentedCell::rectArray() const {
    return control_->property("rectArray").toStringList();
}

bool TSSSegmentedCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::Paint)
        for (int segment = 0; segment < control_->segmentCount(); ++segment)
            drawSegment(segment);
    return QObject::eventFilter(watched, event);
}

QImage TSSSegmentedCell::segmentImage(const QList<QRectF>& displays, int segment) {
    double width = 0;
    double height = 0;
    for (const QRectF& display : displays) {
        width += display.width();
        height = std::max(height, display.height());
    }
    QImage image(QSize(int(width * 1.5), int(height * 1.5)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    double x = 0.18 * image.width();
    const double y = 0.15 * image.height();
    for (int index = 0; index < displays.size(); ++index) {
        const QRectF rect(x, y, displays[index].width(), displays[index].height());
        if (index == segment)
            painter.fillRect(rect, DarkGrey);
        painter.setPen(QPen(Qt::black, 0.07 * rect.width()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        x = rect.right() + 20;
    }
    return image;
}

void TSSSegmentedCell::drawSegment(int segment) {
    if (control_->objectName() == QLatin1String("annotationSegment"))
        return;
    const QStringList strings = rectArray();
    if (strings.size() <= 1) {
        oldSelectedSegmant_ = 1;
        return;
    }
    const int selected = control_->selectedSegment();
    if (oldSelectedSegmant_ == selected)
        return;
    const int last = control_->segmentCount() - 1;
    if (segment == last) {
        oldSelectedSegmant_ = selected;
        ++rebuilds_;
    }
    imageData_.clear();
    const QList<QRectF> displays = displaysOf(strings);
    const QImage image = segmentImage(displays, segment);
    if (segment == selected)
        imageData_.append(image);
    control_->setImage(QIcon(QPixmap::fromImage(image)), segment);
    if (segment == last) {
        control_->setToolTip(localizedText(QStringLiteral("LOC_TSViewAllDisplays")) + QStringLiteral(" - ") +
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText),
                             segment);
    } else if (segment <= 2 && segment < displays.size()) {
        // The format's two integer conversions: the width, then the height.
        control_->setToolTip(localizedFormat(QStringLiteral("LOC_TSViewDisplay"), qint64(displays[segment].width()),
                                             qint64(displays[segment].height())) +
                                 QStringLiteral(" - ") + QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + segment)).toString(QKeySequence::NativeText),
                             segment);
    } else {
        control_->setToolTip(QString(), segment);
    }
}

// --- the annotation control ------------------------------------------------------------------------------------------

TSAnnotationSegmentedCell::TSAnnotationSegmentedCell(platform::ui::SegmentedControl* control) : QObject(control), control_(control) {
    control->installEventFilter(this);
}

std::pair<QRectF, QRectF> TSAnnotationSegmentedCell::backdropRects(const QString& language) {
    if (language == QLatin1String("en") || language == QLatin1String("fr"))
        return {QRectF(4, 2, 40, 22), QRectF(1, 2, 40, 22)};
    return {QRectF(4, 2, 38, 22), QRectF(1, 2, 30, 22)};
}

QString TSAnnotationSegmentedCell::preferredLocalization() {
    return platform::Bundle::main().preferredLocalization();
}

QImage TSAnnotationSegmentedCell::backdrop(const QColor& colour, const QString& language) {
    QImage image(48, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.save();
    const auto [filled, rounded] = backdropRects(language);
    painter.fillRect(filled, colour);
    QPainterPath path;
    path.addRoundedRect(rounded, 4, 4);
    QLinearGradient gradient(rounded.topRight(), rounded.topLeft());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour);
    painter.fillPath(path, gradient);
    painter.restore();
    return image;
}

bool TSAnnotationSegmentedCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::Paint && control_->segmentCount() > 0) {
        const bool on = control_->property("annotationSelectedState").toString() == QLatin1String("YES");
        const QString language = preferredLocalization();
        QToolButton* first = control_->button(0);
        // A new palette repaints the button, and with it the control: it is
        // set only when the backdrop changes, or each paint would ask for
        // the next one.
        if (first && (first != drawnOn_ || on != drawnSelected_ || language != drawnLanguage_)) {
            // Off, the segment is a button as the others are. A style that
            // fills a button with its brush's colour takes a picture's brush
            // for black: the brush carries the backdrop's colour too.
            QPalette palette = first->palette();
            palette.setBrush(QPalette::Button, on ? QBrush(DarkGrey, QPixmap::fromImage(backdrop(DarkGrey, language)))
                                                  : control_->palette().brush(QPalette::Button));
            first->setPalette(palette);
            drawnOn_ = first;
            drawnSelected_ = on;
            drawnLanguage_ = language;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- the placeholder -------------------------------------------------------------------------------------------------

void TSPlaceholderView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter(this).fillRect(rect(), backgroundColor_);
}

} // namespace tessera
