/*
 * Works on images by value and on widgets through their palettes. Both trimming functions share
 * contentMargins, which scans the pixels once with a test for content and turns the outermost hits
 * into margins; they differ only in that test and in what they do with the cut image. Tinting and
 * rotating paint into a new transparent image and leave the source as it was. The modifier-key
 * part installs an application-wide event filter that lives as long as the view it serves.
 */
#include "app/views/AppKitExtensions.h"

#include "app/logging/TSLogger.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>
#include <functional>

namespace tessera {

namespace {

// The margins of the rows and columns in which no pixel is content.
QMargins contentMargins(const QImage& image, const std::function<bool(QRgb)>& isContent) {
    // In this format each pixel is one QRgb with its alpha not multiplied in, which the cast of
    // the scan line below relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<int> rows(height, 0);
    std::vector<int> columns(width, 0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (isContent(line[x])) {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    // Index of the first row or column with a hit, or -1 when there is none.
    const auto first = [](const std::vector<int>& counts) {
        for (std::size_t i = 0; i < counts.size(); ++i)
            if (counts[i] > 0)
                return int(i);
        return -1;
    };
    const auto last = [](const std::vector<int>& counts) {
        // Counts down from size to 1 and reads i - 1, because an unsigned index could not go below
        // 0 to end the loop.
        for (std::size_t i = counts.size(); i > 0; --i)
            if (counts[i - 1] > 0)
                return int(i - 1);
        return -1;
    };
    const int top = first(rows);
    // One content pixel marks both a row and a column, so checking the rows is enough to know that
    // the columns have a hit too.
    if (top < 0)
        return {};
    // For a width of 10 with content in columns 2 to 6, left is 2 and right is 10 - 1 - 6 = 3.
    return QMargins(first(columns), top, width - 1 - last(columns), height - 1 - last(rows));
}

} // namespace

QMargins transparencyInsets(const QImage& image, bool requiringFullOpacity) {
    return contentMargins(image, [requiringFullOpacity](QRgb pixel) {
        return requiringFullOpacity ? qAlpha(pixel) == 255 : qAlpha(pixel) > 0;
    });
}

QImage imageByTrimmingTransparentPixels(const QImage& image, bool requiringFullOpacity) {
    if (image.width() < 2 || image.height() < 2)
        return image;
    const QMargins insets = transparencyInsets(image, requiringFullOpacity);
    // Null margins mean either that content touches all four sides or that there is no content at
    // all; in both cases the image comes back whole.
    if (insets.isNull())
        return image;
    return image.copy(image.rect().marginsRemoved(insets));
}

QMargins transparencyInsetsByCuttingWhitespace(const QImage& image, quint8 tolerance) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // A tolerance of 10 gives 245: grey 245 is content, 246 is margin. A tolerance of 0 gives 255,
    // so every pixel is content and nothing is trimmed.
    const int limit = 255 - tolerance;
    // A grey pixel as content: at most 255 minus the tolerance.
    QImage asColour = grey.convertToFormat(QImage::Format_ARGB32);
    return contentMargins(asColour, [limit](QRgb pixel) { return qGray(pixel) <= limit; });
}

QImage imageByTrimmingWhitePixels(const QImage& image, quint8 tolerance) {
    if (image.width() < 2 || image.height() < 2)
        return image;
    const QMargins insets = transparencyInsetsByCuttingWhitespace(image, tolerance);
    if (insets.isNull())
        return image;
    return image.copy(image.rect().marginsRemoved(insets)).scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage imageTintWithColor(const QImage& image, const QColor& colour, double alpha) {
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    // Source copies the image with its alpha. SourceAtop then paints only where the image has
    // coverage and keeps that alpha, so the shape and its soft edges survive the fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor fill = colour;
    // Replaces any alpha the colour brought along; 1.0 hides the original colours completely,
    // lower values let them show through.
    fill.setAlphaF(float(alpha));
    painter.fillRect(tinted.rect(), fill);
    return tinted;
}

QImage imageTintWithBlueColor(const QImage& image) {
    return imageTintWithColor(image, QColor(0, 129, 253), 1.0);
}

QImage imageRotated(const QImage& image, double degrees) {
    // fmod keeps the sign, so -450 becomes -90 and 720 becomes 0. The comparisons below therefore
    // use the absolute value.
    const double angle = std::fmod(degrees, 360.0);
    if (angle == 0)
        return image;
    const int width = image.width();
    const int height = image.height();
    QSize canvas;
    if (std::fabs(angle) == 90 || std::fabs(angle) == 270)
        canvas = QSize(height, width);
    else if (std::fabs(angle) == 180)
        canvas = QSize(width, height);
    else
        canvas = QSize(std::max(width, height) + 20, std::max(width, height) + 20);
    QImage rotated(canvas, QImage::Format_ARGB32_Premultiplied);
    rotated.fill(Qt::transparent);
    QPainter painter(&rotated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the canvas centre before the turn, and the image is drawn from minus
    // half its size, so it turns about its own centre.
    painter.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    painter.rotate(angle);
    painter.drawImage(QPointF(-width / 2.0, -height / 2.0), image);
    return rotated;
}

void setBackgroundColor(QWidget* view, const QColor& colour) {
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    // A child widget does not paint its Window colour by default; without this the new colour
    // would not show.
    view->setAutoFillBackground(true);
}

namespace {

// Watches the application's key events (the focused field gets them first)
// and keeps the modifier keys of the view's widgets.
class ModifierKeysSwallower : public QObject {
public:
    // The view is the parent, so the filter is deleted with it, and Qt then drops it from the
    // application.
    ModifierKeysSwallower(QWidget* view, QString debugLine) : QObject(view), view_(view), debugLine_(std::move(debugLine)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta && key != Qt::Key_AltGr)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Key events also pass through objects that are not widgets, such as the native window;
        // those go on untouched. isAncestorOf covers only widgets in the same window as the view.
        if (!widget || (widget != view_ && !view_->isAncestorOf(widget)))
            return false;
        TSLogger::logDebug(debugLine_);
        // Returning true ends delivery, so neither the widget nor its parents see the key.
        return true;
    }

private:
    QWidget* view_;
    QString debugLine_;
};

} // namespace

void swallowModifierKeys(QWidget* view, const QString& debugLine) {
    if (view && QCoreApplication::instance())
        new ModifierKeysSwallower(view, debugLine);
}

QWidget* insertVibrancyView(QWidget*) {
    return nullptr;
}

QColor titleColor(const QAbstractButton* button) {
    return button->palette().color(QPalette::ButtonText);
}

// Sets the colour for the active, inactive and disabled states alike. The button is dereferenced
// unchecked, so it must not be null.
void setTitleColor(QAbstractButton* button, const QColor& colour) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
}

} // namespace tessera
