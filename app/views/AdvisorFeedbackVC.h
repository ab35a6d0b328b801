#pragma once

// The feedback the advisor gives before overriding the privacy mask: four
// reasons as check boxes, a free text for the fourth, and a submit button
// enabled while a reason is checked. Shown as a popover on the override
// button, or as a modal window while the advisor window is in full screen.
// Main thread.

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform::ui {
class Popover;
}

namespace tessera {

class AdvisorFeedbackDelegate {
public:
    virtual ~AdvisorFeedbackDelegate() = default;
    // The checked reasons' tags ("0" to "3") in tag order, and the free text.
    virtual void submitAndUnmask(const QStringList& reasons, const QString& message) = 0;
};

class AdvisorFeedbackVC {
public:
    AdvisorFeedbackVC();
    ~AdvisorFeedbackVC();
    AdvisorFeedbackVC(const AdvisorFeedbackVC&) = delete;
    AdvisorFeedbackVC& operator=(const AdvisorFeedbackVC&) = delete;

    void setDelegate(std::weak_ptr<AdvisorFeedbackDelegate> delegate) { delegate_ = std::move(delegate); }

    QWidget* view() const { return view_; }
    QLabel* selectReasonsLabel() const { return selectReasonsLabel_; }
    const QList<QCheckBox*>& optionButtons() const { return optionButtons_; }
    QPushButton* submitAndUnmaskButton() const { return submitAndUnmaskButton_; }
    QLineEdit* textField() const { return textField_; }
    bool isAllowToUnmask() const { return isAllowToUnmask_; }

    void hideOtherTextboxDisableSubmitUnmaskButton();
    void configureView();
    void optionSelected(QCheckBox* box);
    void submit();
    // Nothing while the panel is shown.
    void showAdvisorFeedbackFromButton(QWidget* button, bool asPopover);
    bool isPresented() const;
    void dismiss();

private:
    std::weak_ptr<AdvisorFeedbackDelegate> delegate_;
    QPointer<QWidget> view_;
    QLabel* selectReasonsLabel_ = nullptr;
    QList<QCheckBox*> optionButtons_;
    QPushButton* submitAndUnmaskButton_ = nullptr;
    QLineEdit* textField_ = nullptr;
    bool isAllowToUnmask_ = false;
    QPointer<platform::ui::Popover> popover_;
    QPointer<QDialog> window_;
};

} // namespace tessera
