#include "app/views/TSClickableTextField.h"

#include "platform/Queue.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTextLayout>

namespace tessera {

namespace {

// The text folded for a search that ignores case and diacritics, with the
// position in the original of each folded unit.
QString folded(const QString& text, QList<qsizetype>* origins) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString decomposed = QString(text.at(i)).normalized(QString::NormalizationForm_KD);
        for (const QChar c : decomposed) {
            if (c.category() == QChar::Mark_NonSpacing)
                continue;
            result.append(c.toCaseFolded());
            if (origins)
                origins->append(i);
        }
    }
    if (origins)
        origins->append(text.size());
    return result;
}

} // namespace

std::pair<qsizetype, qsizetype> localizedStandardRange(const QString& text, const QString& link) {
    QList<qsizetype> origins;
    const QString haystack = folded(text, &origins);
    const QString needle = folded(link, nullptr);
    if (needle.isEmpty())
        return {-1, 0};
    const qsizetype at = haystack.indexOf(needle);
    if (at < 0)
        return {-1, 0};
    const qsizetype start = origins.at(at);
    const qsizetype end = origins.at(at + needle.size() - 1) + 1;
    return {start, end - start};
}

TSClickableTextField::TSClickableTextField(const QString& text, const QString& hyperlink, QWidget* parent)
    : QLabel(text, parent), plainText_(text), hyperlink_(hyperlink) {
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
}

void TSClickableTextField::setHyperlink(const QString& hyperlink) {
    hyperlink_ = hyperlink;
    platform::Queue::main()->async([field = QPointer<TSClickableTextField>(this)] {
        if (field)
            field->styleHyperlink();
    });
}

void TSClickableTextField::styleHyperlink() {
    const QString plain = plainText_;
    const auto [start, length] = localizedStandardRange(plain, hyperlink_);
    if (start < 0) {
        setTextFormat(Qt::PlainText);
        QLabel::setText(plain);
        return;
    }
    const QString link = palette().color(QPalette::Link).name();
    setTextFormat(Qt::RichText);
    QLabel::setText(plain.left(start).toHtmlEscaped() + QStringLiteral("<span style=\"color:%1; text-decoration:underline\">").arg(link) +
                    plain.mid(start, length).toHtmlEscaped() + QStringLiteral("</span>") + plain.mid(start + length).toHtmlEscaped());
    update();
}

QRect TSClickableTextField::linkRect() const {
    const QString plain = plainText_;
    const auto [start, length] = localizedStandardRange(plain, hyperlink_);
    if (start < 0)
        return {};
    QTextLayout layout(plain, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1 << 20);
    layout.endLayout();
    const QRect content = contentsRect();
    const double left = line.cursorToX(int(start));
    const double right = line.cursorToX(int(start + length));
    const int x = content.left() + indent() + margin();
    const int y = content.top() + (content.height() - int(line.height())) / 2;
    return QRectF(x + left, y, right - left, line.height()).toAlignedRect();
}

void TSClickableTextField::didClick(QPoint location) {
    const auto delegate = clickDelegate_.lock();
    if (delegate && linkRect().contains(location))
        delegate->didClickHyperlink();
}

void TSClickableTextField::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    if (linkRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TSClickableTextField::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        didClick(event->position().toPoint());
}

} // namespace tessera
