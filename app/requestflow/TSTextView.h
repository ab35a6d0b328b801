#pragma once

// A read-only text of a prefix, one link and a suffix: the link takes the
// place of the prefix's first "XXXX" (or follows the prefix between two
// blanks), blue and underlined, and a transparent button over its glyphs
// opens its address. Any change of the three parts rebuilds the text.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/AttributedString.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QTextBrowser>

class QPushButton;

namespace tessera {

class TSTextView : public QTextBrowser {
public:
    struct Link {
        QString title;
        QString address;
        friend bool operator==(const Link&, const Link&) = default;
    };

    explicit TSTextView(QWidget* parent = nullptr);

    QString constantAttributedStringPrefix() const { return prefix_; }
    void setConstantAttributedStringPrefix(const QString& prefix);
    QString constantAttributedStringSuffix() const { return suffix_; }
    void setConstantAttributedStringSuffix(const QString& suffix);
    Link hyperlink() const { return hyperlink_; }
    void setHyperlink(const Link& link);

    // The text as last built.
    const platform::AttributedString& attributedText() const { return text_; }
    // The button over the link; none without a link.
    QPushButton* linkButton() const { return linkButton_; }

    void setupTextFieldUI();
    // Opens the link's address when it parses.
    void cpButtonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void placeLinkButton();

    QString prefix_;
    QString suffix_;
    Link hyperlink_;
    platform::AttributedString text_;
    QPointer<QPushButton> linkButton_;
};

} // namespace tessera
