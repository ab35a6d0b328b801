#pragma once

// One line of text centred in a view: the content of the popovers of the
// share-flow fields. The creator sets the title before the view shows; the
// label takes it each time the view appears.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace tessera {

class PopupViewController {
public:
    PopupViewController();
    ~PopupViewController();
    PopupViewController(const PopupViewController&) = delete;
    PopupViewController& operator=(const PopupViewController&) = delete;

    QString popupTitle() const { return popupTitle_; }
    void setPopupTitle(const QString& title) { popupTitle_ = title; }
    QLabel* label() const { return label_; }

    // The view, created on first use; a caller may give its own first.
    QWidget* view();
    void setView(QWidget* view);

    void viewDidLoad();
    // Puts the title into the label, centred over the view's width.
    void viewDidAppear();

    // The height the label needs for the text at the width, unbounded in
    // height; the label shows the text afterwards.
    static int requiredHeight(QLabel* label, const QString& text, int width);

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QString popupTitle_ = QStringLiteral("");
    QLabel* label_;
    std::unique_ptr<QLabel> ownedLabel_;  // until the view takes the label over
    QWidget* view_ = nullptr;
};

} // namespace tessera
