#pragma once

// The shared-settings progress screen as widgets: the tracker of five steps
// with their labels, the device search message, the spinner and the error
// area with its help link and two buttons. Each element carries its outlet's
// name as its object name.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/sharedsettings/engine/SharedSettingsProgressViewController.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace tessera {

class SharedSettingsProgressScreen : public SharedSettingsProgressView {
public:
    SharedSettingsProgressScreen();
    ~SharedSettingsProgressScreen() override;

    QWidget* widget() const { return root_; }
    // The error buttons and the help link call the controller.
    void connectActions(const std::weak_ptr<SharedSettingsProgressViewController>& controller);
    // Names asked for that no element carries.
    QStringList missingElements() const { return QStringList(missing_.begin(), missing_.end()); }

    std::shared_ptr<SharedSettingsSessionView> makeSessionView() override;
    void setStepState(int step, const QString& progressState) override;
    QString stepState(int step) const override;
    void setStepLabelDone(int step, bool done) override;
    void setText(const QString& element, const QString& text) override;
    QString text(const QString& element) const override;
    void setShown(const QString& element, bool shown) override;
    bool isShown(const QString& element) const override;
    void setEnabled(const QString& element, bool enabled) override;
    bool isEnabled(const QString& element) const override;
    void setButton(const QString& element, const QString& title, int tag) override;
    int buttonTag(const QString& element) const override;
    void setDefaultButton(const QString& element) override;
    void setAnimating(bool animating) override;
    void setAccessibilityLabel(const QString& element, const QString& label) override;
    void announce(const QString& text) override;
    bool hasWindow() const override;
    void setWindowSize(int width, int height) override;
    void closeWindow() override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QWidget* element(const QString& name) const;

    QPointer<QWidget> root_;
    mutable QSet<QString> missing_;
};

} // namespace tessera
