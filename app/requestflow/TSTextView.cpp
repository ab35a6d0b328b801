#include "app/requestflow/TSTextView.h"

#include "app/logging/TSLogger.h"
#include "app/shareflows/Hyperlink.h"
#include "platform/ui/UrlOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

namespace tessera {

TSTextView::TSTextView(QWidget* parent) : QTextBrowser(parent) {
    mainQueue_.check("a linked text");
    setReadOnly(true);
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TSTextView::setConstantAttributedStringPrefix(const QString& prefix) {
    mainQueue_.check("a linked text");
    prefix_ = prefix;
    setupTextFieldUI();
}

void TSTextView::setConstantAttributedStringSuffix(const QString& suffix) {
    mainQueue_.check("a linked text");
    suffix_ = suffix;
    setupTextFieldUI();
}

void TSTextView::setHyperlink(const Link& link) {
    mainQueue_.check("a linked text");
    hyperlink_ = link;
    setupTextFieldUI();
}

void TSTextView::setupTextFieldUI() {
    mainQueue_.check("a linked text");
    TSLogger::logInfo(QStringLiteral("setupTextFieldUI()"));
    text_ = composeLinkedText(prefix_, hyperlink_.title, hyperlink_.address, suffix_);
    if (window() && window()->focusWidget() == this)
        clearFocus();
    setHtml(text_.toHtml(palette().color(QPalette::Link).name()));
    // A rebuilt text gets a new button; the earlier one goes.
    delete linkButton_.data();
    const qsizetype start = text_.string().indexOf(hyperlink_.title);
    if (hyperlink_.title.isEmpty() || start < 0)
        return;
    auto* button = new QPushButton(QStringLiteral(" "), viewport());
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(hyperlink_.title);
    button->setAccessibleDescription(QStringLiteral("link"));
    QObject::connect(button, &QPushButton::clicked, this, [this] { cpButtonClicked(); });
    linkButton_ = button;
    placeLinkButton();
    button->show();
}

void TSTextView::placeLinkButton() {
    if (!linkButton_)
        return;
    const qsizetype start = text_.string().indexOf(hyperlink_.title);
    if (start < 0)
        return;
    document()->setTextWidth(viewport()->width());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QRectF glyphs;
    // The bounding rectangle of the title's glyphs, line by line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const qsizetype blockStart = block.position();
        const qsizetype blockEnd = blockStart + block.length() - 1;
        const qsizetype from = std::max<qsizetype>(start, blockStart);
        const qsizetype to = std::min<qsizetype>(start + hyperlink_.title.size(), blockEnd);
        if (from >= to)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        QTextLayout* lines = block.layout();
        for (int index = 0; index < lines->lineCount(); ++index) {
            const QTextLine line = lines->lineAt(index);
            const qsizetype lineStart = blockStart + line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            const qsizetype a = std::max(from, lineStart);
            const qsizetype b = std::min(to, lineEnd);
            if (a >= b)
                continue;
            const double left = line.cursorToX(int(a - blockStart));
            const double right = line.cursorToX(int(b - blockStart));
            glyphs |= QRectF(origin.x() + left, origin.y() + line.y(), right - left, line.height());
        }
    }
    linkButton_->setGeometry(glyphs.toAlignedRect());
}

void TSTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    placeLinkButton();
}

void TSTextView::cpButtonClicked() {
    mainQueue_.check("a linked text");
    const QUrl address(hyperlink_.address, QUrl::StrictMode);
    if (!hyperlink_.address.isEmpty() && address.isValid())
        platform::ui::UrlOpener::open(address);
}

} // namespace tessera
