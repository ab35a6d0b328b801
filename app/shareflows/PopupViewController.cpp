#include "app/shareflows/PopupViewController.h"

#include "app/foundation/Fonts.h"
#include "app/logging/TSLogger.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace tessera {

namespace {

// Runs the controller's appearance when its view is shown.
class AppearanceFilter : public QObject {
public:
    AppearanceFilter(PopupViewController* controller, QObject* parent) : QObject(parent), controller_(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            controller_->viewDidAppear();
        return QObject::eventFilter(watched, event);
    }

private:
    PopupViewController* controller_;
};

} // namespace

PopupViewController::PopupViewController() : ownedLabel_(std::make_unique<QLabel>()) {
    mainQueue_.check("a field's popover");
    label_ = ownedLabel_.get();
    label_->setFont(Fonts::system());
}

PopupViewController::~PopupViewController() {
    mainQueue_.check("a field's popover");
    if (view_ && !view_->parent())
        delete view_;
}

QWidget* PopupViewController::view() {
    mainQueue_.check("a field's popover");
    if (!view_)
        setView(new QWidget());
    return view_;
}

void PopupViewController::setView(QWidget* view) {
    mainQueue_.check("a field's popover");
    view_ = view;
    view_->installEventFilter(new AppearanceFilter(this, view_));
    viewDidLoad();
}

void PopupViewController::viewDidLoad() {
    mainQueue_.check("a field's popover");
    TSLogger::logInfo(QStringLiteral("PopupViewController viewDidLoad()"));
}

void PopupViewController::viewDidAppear() {
    mainQueue_.check("a field's popover");
    TSLogger::logInfo(QStringLiteral("viewDidAppear()"));
    label_->setText(popupTitle_);
    label_->setAutoFillBackground(false);
    label_->setFrameShape(QFrame::NoFrame);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->adjustSize();
    const QRect bounds = view_->rect();
    label_->setGeometry(bounds.x(), -5, bounds.width(), bounds.height());
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(Fonts::system());
    if (label_->parentWidget() != view_) {
        label_->setParent(view_);
        ownedLabel_.release();  // the view owns it now
    }
    label_->show();
}

int PopupViewController::requiredHeight(QLabel* label, const QString& text, int width) {
    if (!label)
        return 0;
    label->setText(text);
    label->setWordWrap(true);
    return label->fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

} // namespace tessera
