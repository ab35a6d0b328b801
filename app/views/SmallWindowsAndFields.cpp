#include "app/views/SmallWindowsAndFields.h"

#include "app/foundation/LocalizedText.h"

#include <QCloseEvent>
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

TSEscWindowController::TSEscWindowController(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TSEscWindowController::keyPressEvent(QKeyEvent* event) {
    const bool commandPeriod = event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || commandPeriod) {
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

CaseIDTextFieldView::CaseIDTextFieldView(QWidget* parent) : CustomTextFieldView(parent) {
    textField()->setPlaceholderText(QString());
    setBorderWidth(1);
    setBorderColor(gridColor());
    textField()->setTextMargins(TextFieldLeading, 0, 0, 0);
}

namespace {

QString once(const char* key) {
    return localizedText(QLatin1String(key));
}

} // namespace

#define TS_ACCESSIBILITY_TEXT(member, key)      \
    QString SSRAccessibility::member() {        \
        static const QString text = once(key);  \
        return text;                            \
    }
TS_ACCESSIBILITY_TEXT(customerGroup, "LOC_CustomerGroup")
TS_ACCESSIBILITY_TEXT(requestGroup, "LOC_RequestGroup")
TS_ACCESSIBILITY_TEXT(progressConnecting, "LOC_ProgressConnecting")
TS_ACCESSIBILITY_TEXT(progressStep, "LOC_ProgressStep")
TS_ACCESSIBILITY_TEXT(progressStepCompleted, "LOC_ProgressStepCompleted")
TS_ACCESSIBILITY_TEXT(progressStepCurrent, "LOC_ProgressStepCurrent")
TS_ACCESSIBILITY_TEXT(progressView, "LOC_ProgressView")
TS_ACCESSIBILITY_TEXT(connectButton, "LOC_ConnectButton")
TS_ACCESSIBILITY_TEXT(operatingSystemString, "LOC_OperatingSystemString")
TS_ACCESSIBILITY_TEXT(selectOSSelected, "LOC_SelectOSSelected")
TS_ACCESSIBILITY_TEXT(selectOSSubmit, "LOC_SelectOSSubmit")
TS_ACCESSIBILITY_TEXT(actions, "LOC_Actions")
#undef TS_ACCESSIBILITY_TEXT

} // namespace tessera
