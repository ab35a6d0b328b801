#include "app/views/SmallWindowsAndFields.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSTAccessiblities.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessera {

void TSScreenSharingRequestWindow::performClose() {
    close();
}

void TSScreenSharingRequestWindow::closeEvent(QCloseEvent* event) {
    const bool agreed = windowShouldCloseDelegate ? windowShouldCloseDelegate() : windowShouldClose();
    if (agreed)
        event->accept();
    else
        event->ignore();
}

TSEscWindowController::TSEscWindowController(QWidget* window) : QObject(window), window_(window) {
    // The focused widget gets a key first: the application's events are
    // watched for those of this window.
    QCoreApplication::instance()->installEventFilter(this);
}

void TSEscWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TSEscWindowController::cancelOperation() {
    window_->close();
}

bool TSEscWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool commandPeriod = key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier);
    if (key->key() != Qt::Key_Escape && !commandPeriod)
        return false;
    cancelOperation();
    return true;
}

CaseIDTextFieldView::CaseIDTextFieldView(QWidget* parent) : CustomTextFieldView(parent) {
    textField()->setPlaceholderText(QString());
    setBorderWidth(1);
    setBorderColor(gridColor());
    textField()->setTextMargins(TextFieldLeading, 0, 0, 0);
    pinTextFieldToTrailingEdge();
}

// The texts the shared-settings screens share come from their one holder;
// the request screens' own are each read once here.
QString SSRAccessibility::customerGroup() { return SSTAccessiblities::CustomerGroup(); }
QString SSRAccessibility::requestGroup() { return SSTAccessiblities::RequestGroup(); }
QString SSRAccessibility::progressConnecting() { return SSTAccessiblities::ProgressConnecting(); }
QString SSRAccessibility::progressStep() { return SSTAccessiblities::ProgressStep(); }
QString SSRAccessibility::progressView() { return SSTAccessiblities::ProgressView(); }
QString SSRAccessibility::operatingSystemString() { return SSTAccessiblities::OperatingSystemString(); }
QString SSRAccessibility::selectOSSubmit() { return SSTAccessiblities::SelectOSSubmit(); }
QString SSRAccessibility::actions() { return SSTAccessiblities::Actions(); }

namespace {

struct RequestScreenTexts {
    TS_LOCALIZED_TEXT(ProgressStepCompleted, "LOC_ProgressStepCompleted")
    TS_LOCALIZED_TEXT(ProgressStepCurrent, "LOC_ProgressStepCurrent")
    TS_LOCALIZED_TEXT(ConnectButton, "LOC_ConnectButton")
    TS_LOCALIZED_TEXT(SelectOSSelected, "LOC_SelectOSSelected")
};

} // namespace

QString SSRAccessibility::progressStepCompleted() { return RequestScreenTexts::ProgressStepCompleted(); }
QString SSRAccessibility::progressStepCurrent() { return RequestScreenTexts::ProgressStepCurrent(); }
QString SSRAccessibility::connectButton() { return RequestScreenTexts::ConnectButton(); }
QString SSRAccessibility::selectOSSelected() { return RequestScreenTexts::SelectOSSelected(); }

} // namespace tessera
