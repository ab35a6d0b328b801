#pragma once

// What the console request controller asks of its screens: elements named
// as the layout names them ("doneButton", "sessionKeyField", ...), each shown
// or hidden, enabled or not, with a text, a colour, an on state or a list of
// items; the five step buttons; the error text; the window around them. The
// application's view is a widget tree (ConsoleRequestScreen); tests read a
// plain record of the same names.

#include "app/console/ConsoleErrors.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace tessera::console {

// How a step button draws: its title (the step's number while pending), its
// state ("", "selected", "Success", "Failure") and whether it is the step shown.
struct StepLook {
    QString progressTitle;
    QString progressState;
    QString selectedState;  // "YES" or "NO"
    std::optional<QColor> titleColour;
    friend bool operator==(const StepLook&, const StepLook&) = default;
};

class ConsoleRequestView {
public:
    virtual ~ConsoleRequestView() = default;

    // The controller's view (none in tests).
    virtual QWidget* widget() = 0;

    virtual void setShown(const QString& element, bool shown) = 0;
    virtual bool isShown(const QString& element) const = 0;
    virtual void setEnabled(const QString& element, bool enabled) = 0;
    virtual bool isEnabled(const QString& element) const = 0;
    virtual void setText(const QString& element, const QString& text) = 0;
    virtual QString text(const QString& element) const = 0;
    virtual void setTextColour(const QString& element, const QColor& colour) = 0;
    virtual void setToolTip(const QString& element, const QString& text) = 0;
    // Mode buttons: the on state marks the selected one.
    virtual void setOn(const QString& element, bool on) = 0;
    virtual bool isOn(const QString& element) const = 0;
    // Spinners.
    virtual void setAnimating(const QString& element, bool animating) = 0;
    virtual void setEditable(const QString& element, bool editable) = 0;
    virtual void focus(const QString& element) = 0;

    // Pop-up buttons.
    virtual void setItems(const QString& popup, const QStringList& titles) = 0;
    virtual QStringList items(const QString& popup) const = 0;
    virtual void selectItem(const QString& popup, const QString& title) = 0;
    virtual QString selectedItem(const QString& popup) const = 0;

    // The panels that lie in the controller's view (the key panel, the
    // progress screen, the error view, the busy overlay) are put in and
    // taken out; a panel taken out is not seen, whatever its shown state.
    virtual void attach(const QString& panel) = 0;
    virtual void detach(const QString& panel) = 0;
    virtual bool isAttached(const QString& panel) const = 0;
    // The key block goes to the key panel or to the progress screen.
    virtual void moveInto(const QString& element, const QString& container) = 0;
    virtual QString containerOf(const QString& element) const = 0;

    virtual void setStep(int step, const StepLook& look) = 0;
    virtual StepLook step(int step) const = 0;
    // The console image's error sign.
    virtual void setErrorMark(bool marked) = 0;
    virtual bool hasErrorMark() const = 0;
    virtual void setErrorText(const std::vector<ErrorTextPart>& parts) = 0;

    // The window that shows the view.
    virtual QWidget* window() = 0;
    virtual QRect windowFrame() const = 0;
    virtual void setWindowFrame(const QRect& frame, bool animate) = 0;
    // Height changes keep the window's top edge.
    virtual void setWindowHeight(int height, bool animate) = 0;
    virtual void closeWindow() = 0;
    virtual void bringWindowToFront() = 0;
    // The chat text onto the clipboard; false when it cannot be written.
    virtual bool copyToClipboard(const QString& text) = 0;
};

} // namespace tessera::console
