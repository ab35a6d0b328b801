#pragma once

// A label in which one part of the text is styled as a link, found without
// regard to case or diacritics; the pointer over that part is a pointing
// hand, and a click on it tells the delegate.

#include <QLabel>

#include <memory>

namespace tessera {

class TSClickableTextFieldDelegate {
public:
    virtual ~TSClickableTextFieldDelegate() = default;
    virtual void didClickHyperlink() {}
};

// Where `link` stands in `text`, matched without regard to case and
// diacritics: (start, length) in UTF-16 units, or (-1, 0).
std::pair<qsizetype, qsizetype> localizedStandardRange(const QString& text, const QString& link);

class TSClickableTextField : public QLabel {
public:
    TSClickableTextField(const QString& text, const QString& hyperlink, QWidget* parent = nullptr);

    // The text without the link's styling.
    QString plainText() const { return plainText_; }
    QString hyperlink() const { return hyperlink_; }
    // Restyles the link on the main queue.
    void setHyperlink(const QString& hyperlink);
    void setClickDelegate(std::weak_ptr<TSClickableTextFieldDelegate> delegate) { clickDelegate_ = std::move(delegate); }

    // The rectangle of the link's glyphs in the label; empty without a link.
    QRect linkRect() const;
    void styleHyperlink();
    void didClick(QPoint location);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString plainText_;
    QString hyperlink_;
    std::weak_ptr<TSClickableTextFieldDelegate> clickDelegate_;
};

} // namespace tessera
