#pragma once

// The console request controller's screens as widgets (the "Outpost"
// layout's "RightController"): the key panel with the launch buttons and the
// chat, e-mail and voice panels, the five-step progress screen, the error
// view and the busy overlay, stacked in one view. Each element carries its
// outlet's name as its object name.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/console/ConsoleRequestView.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tessera {

class TSOutpostScreenSharingRequestViewController;

class ConsoleRequestScreen : public console::ConsoleRequestView {
public:
    ConsoleRequestScreen();
    ~ConsoleRequestScreen() override;

    // The names asked for that no element carries (a layout out of step
    // with its controller).
    QStringList missingElements() const { return QStringList(missing_.begin(), missing_.end()); }

    // The buttons, pop-ups and the e-mail field call the controller's actions.
    void connectActions(const std::weak_ptr<TSOutpostScreenSharingRequestViewController>& controller);

    QWidget* widget() override { return root_; }
    void setShown(const QString& element, bool shown) override;
    bool isShown(const QString& element) const override;
    void setEnabled(const QString& element, bool enabled) override;
    bool isEnabled(const QString& element) const override;
    void setText(const QString& element, const QString& text) override;
    QString text(const QString& element) const override;
    void setTextColour(const QString& element, const QColor& colour) override;
    void setToolTip(const QString& element, const QString& text) override;
    void setOn(const QString& element, bool on) override;
    bool isOn(const QString& element) const override;
    void setAnimating(const QString& element, bool animating) override;
    void setEditable(const QString& element, bool editable) override;
    void focus(const QString& element) override;
    void setItems(const QString& popup, const QStringList& titles) override;
    QStringList items(const QString& popup) const override;
    void selectItem(const QString& popup, const QString& title) override;
    QString selectedItem(const QString& popup) const override;
    void attach(const QString& panel) override;
    void detach(const QString& panel) override;
    bool isAttached(const QString& panel) const override;
    void moveInto(const QString& element, const QString& container) override;
    QString containerOf(const QString& element) const override;
    void setStep(int step, const console::StepLook& look) override;
    console::StepLook step(int step) const override;
    void setErrorMark(bool marked) override;
    bool hasErrorMark() const override;
    void setErrorText(const std::vector<console::ErrorTextPart>& parts) override;
    QWidget* window() override { return root_->window(); }
    QRect windowFrame() const override;
    void setWindowFrame(const QRect& frame, bool animate) override;
    void setWindowHeight(int height, bool animate) override;
    void closeWindow() override;
    void bringWindowToFront() override;
    bool copyToClipboard(const QString& text) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QWidget* element(const QString& name) const;
    void showPanel(QWidget* panel);

    QPointer<QWidget> root_;
    mutable QSet<QString> missing_;
};

} // namespace tessera
