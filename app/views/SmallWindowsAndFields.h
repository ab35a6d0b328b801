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

// A window that Escape (or Ctrl+.) closes; made once by its owner and shown
// again and again.
class TSEscWindowController : public QWidget {
public:
    explicit TSEscWindowController(QWidget* parent = nullptr);
    void cancelOperation() { close(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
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
