#pragma once

// Small user-interface types the request screens build on: the request
// window's close rule, a window that closes on Escape, the case-identifier
// field and the accessibility texts of the request screens. Main thread.

#include "app/shareflows/CustomTextFieldView.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tessera {

// The screen-sharing request window: a close (button or shortcut) asks its
// delegate's windowShouldClose, else the window's own, which agrees.
class TSScreenSharingRequestWindow : public QWidget {
public:
    using QWidget::QWidget;
    std::function<bool()> windowShouldCloseDelegate;
    bool canBecomeKeyWindow() const { return true; }
    bool windowShouldClose() const { return true; }
    // Closes when the answer is yes; stays open otherwise.
    void performClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The controller of a window that Escape (or Ctrl+.) closes, wherever the
// keyboard is in it. Made once by the window's owner for the window, whose
// child it is: it lives as long as the window, shown again and again.
class TSEscWindowController : public QObject {
public:
    explicit TSEscWindowController(QWidget* window);
    QWidget* window() const { return window_; }
    // Shows the window in front, with the keyboard.
    void showWindow();
    void cancelOperation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

// The case-identifier field of the case panels: no placeholder, a one-point
// border in the grid colour, the text 5 points inside the leading edge and
// up to the trailing edge.
class CaseIDTextFieldView : public CustomTextFieldView {
public:
    explicit CaseIDTextFieldView(QWidget* parent = nullptr);
    static constexpr int TextFieldLeading = 5;
    int textFieldTrailing() const { return 0; }
};

// The accessibility texts of the request screens, each read once; those the
// shared-settings screens share are their holder's (SSTAccessiblities).
struct SSRAccessibility {
    static QString customerGroup();
    static QString requestGroup();
    static QString progressConnecting();
    static QString progressStep();
    static QString progressStepCompleted();
    static QString progressStepCurrent();
    static QString progressView();
    static QString connectButton();
    static QString operatingSystemString();
    static QString selectOSSelected();
    static QString selectOSSubmit();
    static QString actions();
};

} // namespace tessera
