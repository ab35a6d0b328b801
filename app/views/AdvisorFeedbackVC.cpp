/*
 * Builds one feedback view and lends it to either a popover or a modal dialog, so check marks and
 * text live in the same widgets whichever way it is shown. A click on a box runs optionSelected,
 * which calls configureView to bring the text field, the button and isAllowToUnmask_ in line with
 * the boxes. The submit button hands the checked tags and the text to the delegate, then closes
 * the panel. The popover and the dialog are made on first use and kept for later showings.
 */
#include "app/views/AdvisorFeedbackVC.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSLogger.h"
#include "app/views/AppKitExtensions.h"
#include "platform/ui/Popover.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

// The position in this array is the tag of the box, and submit sends that tag to the delegate, so
// reordering the keys changes what the delegate receives.
const char* const OptionKeys[] = {"LOC_AdvisorUnmaskingFeedbackOptionOne", "LOC_AdvisorUnmaskingFeedbackOptionTwo",
                                  "LOC_AdvisorUnmaskingFeedbackOptionThree", "LOC_AdvisorUnmaskingFeedbackOptionFour"};
// Index of the box that opens the text field, both in OptionKeys and in optionButtons_; it must
// follow that key if the order changes.
constexpr int OtherTag = 3;

} // namespace

// The "AdvisorFeedbackVC" builder and viewDidLoad in one.
AdvisorFeedbackVC::AdvisorFeedbackVC() : view_(new QWidget()) {
    view_->setObjectName(QStringLiteral("AdvisorFeedbackVC"));
    auto* layout = new QVBoxLayout(view_);
    selectReasonsLabel_ = new QLabel(localizedText(QStringLiteral("LOC_SessionOverrideConfirmationMessage")), view_);
    selectReasonsLabel_->setWordWrap(true);
    layout->addWidget(selectReasonsLabel_);
    for (int tag = 0; tag < 4; ++tag) {
        auto* box = new QCheckBox(localizedText(QString::fromLatin1(OptionKeys[tag])), view_);
        box->setProperty("tag", tag);
        // Qt emits clicked for a click but not for setChecked, so the code that unchecks boxes in
        // a loop does not run configureView each time. With view_ as context the connection ends
        // when the view is destroyed.
        QObject::connect(box, &QCheckBox::clicked, view_, [this, box] { optionSelected(box); });
        layout->addWidget(box);
        optionButtons_.append(box);
    }
    textField_ = new QLineEdit(view_);
    layout->addWidget(textField_);
    submitAndUnmaskButton_ = new QPushButton(view_);
    QObject::connect(submitAndUnmaskButton_, &QPushButton::clicked, view_, [this] { submit(); });
    layout->addWidget(submitAndUnmaskButton_);
    hideOtherTextboxDisableSubmitUnmaskButton();
    swallowModifierKeys(view_, QStringLiteral("to avoid TSSAdvisorWindowController FlagChanges to get called"));
}

// Qt deletes children with their parent, so view_ may already be gone once its host is deleted.
// The QPointer is null by then and the last delete does nothing.
AdvisorFeedbackVC::~AdvisorFeedbackVC() {
    delete window_.data();
    delete popover_.data();
    delete view_.data();
}

// Changes only the button and the text field; the check marks and isAllowToUnmask_ stay as they
// are.
void AdvisorFeedbackVC::hideOtherTextboxDisableSubmitUnmaskButton() {
    submitAndUnmaskButton_->setEnabled(false);
    submitAndUnmaskButton_->setPalette(QPalette());
    submitAndUnmaskButton_->setText(localizedText(QStringLiteral("LOC_OverrideToUnMask")));
    textField_->setVisible(false);
    textField_->setEnabled(false);
    textField_->setPlaceholderText(localizedText(QStringLiteral("LOC_AdvisorFeedbackTextFieldPlaceholder")));
}

// Derives everything from the boxes. With only box 1 checked the button is enabled and the text
// field hidden; with only box 3 checked both are available.
void AdvisorFeedbackVC::configureView() {
    isAllowToUnmask_ = std::any_of(optionButtons_.begin(), optionButtons_.end(), [](QCheckBox* box) { return box->isChecked(); });
    const bool other = optionButtons_.at(OtherTag)->isChecked();
    textField_->setVisible(other);
    textField_->setEnabled(other);
    submitAndUnmaskButton_->setEnabled(isAllowToUnmask_);
    QPalette palette;
    if (isAllowToUnmask_)
        palette.setColor(QPalette::Button, palette.color(QPalette::Active, QPalette::Highlight));
    submitAndUnmaskButton_->setPalette(palette);
}

void AdvisorFeedbackVC::optionSelected(QCheckBox* box) {
    // Runs on checking and on unchecking, so text typed earlier is not sent after the box is
    // cleared.
    if (box && box->property("tag").toInt() == OtherTag)
        textField_->clear();
    configureView();
}

void AdvisorFeedbackVC::submit() {
    QStringList reasons;
    // Tags are collected while the boxes are unchecked: boxes 0 and 3 give "0", "3".
    // isAllowToUnmask_ keeps the value from the last configureView, so the test below still sees
    // the state before the unchecking.
    for (QCheckBox* box : optionButtons_) {
        if (box->isChecked())
            reasons.append(QString::number(box->property("tag").toInt()));
        box->setChecked(false);
    }
    if (!isAllowToUnmask_)
        return;
    const QString message = textField_->text();
    // The delegate is held weakly; if it is gone, nothing is sent but the panel still clears and
    // closes.
    if (const auto delegate = delegate_.lock())
        delegate->submitAndUnmask(reasons, message);
    textField_->clear();
    dismiss();
}

bool AdvisorFeedbackVC::isPresented() const {
    return (popover_ && popover_->isShown()) || (window_ && window_->isVisible());
}

void AdvisorFeedbackVC::dismiss() {
    if (popover_)
        popover_->closePopover();
    if (window_)
        window_->close();
}

void AdvisorFeedbackVC::showAdvisorFeedbackFromButton(QWidget* button, bool asPopover) {
    if (isPresented())
        return;
    if (asPopover) {
        if (!popover_)
            popover_ = new platform::ui::Popover();
        // The dialog path moves view_ into its own layout, so the parent is compared as well as
        // the content widget before the popover is taken to hold the view.
        if (popover_->contentWidget() != view_ || view_->parentWidget() != popover_)
            popover_->setContentWidget(view_);
        configureView();
        if (button)
            popover_->showRelativeTo(button, platform::ui::Popover::Edge::Bottom);
        for (QCheckBox* box : optionButtons_)
            box->setChecked(false);
        textField_->clear();
        hideOtherTextboxDisableSubmitUnmaskButton();
        TSLogger::logInfo(QStringLiteral("Uncheck each checkbox and disable submit and unmask button"));
        return;
    }
    if (!window_) {
        window_ = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the view to this layout also reparents it, which takes it out of the popover.
    if (view_->parentWidget() != window_)
        window_->layout()->addWidget(view_);
    window_->setWindowTitle(localizedText(QStringLiteral("LOC_Feedback")));
    configureView();
    // Modality has to be set before show to take effect, and show returns at once, so the result
    // arrives through submit.
    window_->setModal(true);
    window_->show();
}

} // namespace tessera
