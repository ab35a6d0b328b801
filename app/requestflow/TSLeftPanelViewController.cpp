#include "app/requestflow/TSLeftPanelViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

const char* const PanelFunction = "TSLeftPanelViewController";

// The text without blanks and line breaks at either end, lower-cased.
QString candidateOf(const QString& text) {
    return text.trimmed().toLower();
}

// The status image of a verified customer ("selfsureIcon-small"): a check
// mark on a green badge.
QImage selfsureIcon() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x34, 0xa8, 0x53));
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
    return image;
}

void setUnmaskItemEnabled(QMenu* menu, bool enabled) {
    if (!menu->actions().isEmpty())
        menu->actions().first()->setEnabled(enabled);
}

} // namespace

// Hands the field's confirmation (its button, or Return) to the panel.
class TSLeftPanelViewController::FieldDelegate : public CustomTextFieldViewDelegate {
public:
    explicit FieldDelegate(TSLeftPanelViewController* panel) : panel_(panel) {}
    void verifyInputClicked(const QString&) override {
        if (panel_)
            panel_->returnPressed();
    }
    TSLeftPanelViewController* panel_;
};

TSLeftPanelViewController::TSLeftPanelViewController(QWidget* parent)
    : QWidget(parent), announcementQueue_(platform::Queue::main()) {
    setObjectName(Identifier);
    TS_LOG_INFO_IN(PanelFunction, "viewDidLoad()");
    buildInterface();
    fieldDelegate_ = std::make_shared<FieldDelegate>(this);
    field_->setDelegate(fieldDelegate_);
    field_->textField()->setFocus();
    makeUIEnable(false);
}

TSLeftPanelViewController::~TSLeftPanelViewController() {
    // The field loses the focus while it goes: that end of editing is not
    // the advisor's and reaches no part of the panel.
    disconnect(field_->textField(), nullptr, this, nullptr);
    for (QMenu* menu : {moreMenu_, unmaskMenu_})
        disconnect(menu, nullptr, this, nullptr);
    fieldDelegate_->panel_ = nullptr;
}

void TSLeftPanelViewController::setAnnouncementQueueForTesting(platform::QueuePtr queue) {
    announcementQueue_ = std::move(queue);
}

void TSLeftPanelViewController::buildInterface() {
    auto* layout = new QVBoxLayout(this);
    lblConnectTo_ = new QLabel(localizedText(QStringLiteral("LOC_TSSEnterCorvanaCustomerId")), this);
    lblConnectTo_->setObjectName(QStringLiteral("lblConnectTo"));
    layout->addWidget(lblConnectTo_);

    selfsureView_ = new QWidget(this);
    selfsureView_->setObjectName(QStringLiteral("selfsureView"));
    auto* entry = new QVBoxLayout(selfsureView_);
    entry->setContentsMargins(0, entry->contentsMargins().top(), 0, entry->contentsMargins().bottom());
    verifyLabel_ = new QLabel(localizedText(QStringLiteral("LOC_VerifyUserInput")), selfsureView_);
    verifyLabel_->setObjectName(QStringLiteral("verifyLabel"));
    verifyLabel_->setAccessibleName(localizedText(QStringLiteral("LOC_VerifyUserInput")));
    // The hint reads as the heading above it does, in its size and from its edge.
    verifyLabel_->setWordWrap(true);
    field_ = new CustomTextFieldView(selfsureView_);
    field_->setObjectName(QStringLiteral("customerCorvanaID"));
    field_->setToolTip(localizedText(QStringLiteral("LOC_CorvanaIDOrPhone")));
    field_->textField()->setAccessibleName(localizedText(QStringLiteral("LOC_ConnectTo")));
    field_->textField()->setPlaceholderText(localizedText(QStringLiteral("LOC_CorvanaIDOrPhone")));
    field_->verifyButton()->setAccessibleName(localizedText(QStringLiteral("LOC_Verify")));
    redIcon_ = new QLabel(selfsureView_);
    redIcon_->setObjectName(QStringLiteral("imgViewRedIcon"));
    redIcon_->setAccessibleName(localizedText(QStringLiteral("LOC_IconInvalidId")));
    redIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(14, 14));
    redIcon_->hide();
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(redIcon_);
    verifiedLabel_ = new QLabel(SSTAccessiblities::SelfsureVerifiedLabelText(), selfsureView_);
    verifiedLabel_->setObjectName(QStringLiteral("selfsureVerifiedLabel"));
    verifiedLabel_->setAccessibleName(SSTAccessiblities::SelfsureVerifiedLabelText());
    entry->addWidget(verifyLabel_);
    entry->addLayout(fieldRow);
    entry->addWidget(verifiedLabel_);

    moreButtonView_ = new QWidget(selfsureView_);
    moreButtonView_->setObjectName(QStringLiteral("moreButtonView"));
    auto* moreRow = new QHBoxLayout(moreButtonView_);
    moreButton_ = new QToolButton(moreButtonView_);
    moreButton_->setObjectName(QStringLiteral("moreButton"));
    moreButton_->setText(QStringLiteral("…"));
    moreButton_->setAccessibleName(localizedText(QStringLiteral("LOC_MaskOrUnmaskIdName")));
    moreButton_->setToolTip(localizedText(QStringLiteral("LOC_MaskOrUnmaskIdToolTip")));
    moreButton_->setPopupMode(QToolButton::InstantPopup);
    moreMenu_ = new QMenu(moreButton_);
    moreMenu_->addAction(localizedText(QStringLiteral("LOC_UnmaskedId")));
    moreButton_->setMenu(moreMenu_);
    moreRow->addStretch();
    moreRow->addWidget(moreButton_);
    entry->addWidget(moreButtonView_);
    layout->addWidget(selfsureView_);

    nonEditableView_ = new QWidget(this);
    nonEditableView_->setObjectName(QStringLiteral("nonEditableView"));
    auto* readOnly = new QHBoxLayout(nonEditableView_);
    nonEditableId_ = new QLabel(nonEditableView_);
    nonEditableId_->setObjectName(QStringLiteral("nonEditableCorvanaID"));
    unmaskButton_ = new QToolButton(nonEditableView_);
    unmaskButton_->setObjectName(QStringLiteral("unmaskIdButton"));
    unmaskButton_->setText(QStringLiteral("…"));
    unmaskButton_->setAccessibleName(SSTAccessiblities::Actions());
    unmaskButton_->setToolTip(SSTAccessiblities::Actions());
    unmaskButton_->setPopupMode(QToolButton::InstantPopup);
    unmaskMenu_ = new QMenu(unmaskButton_);
    unmaskMenu_->addAction(localizedText(QStringLiteral("LOC_UnmaskedId")));
    unmaskButton_->setMenu(unmaskMenu_);
    readOnly->addWidget(nonEditableId_, 1);
    readOnly->addWidget(unmaskButton_);
    nonEditableView_->hide();
    layout->addWidget(nonEditableView_);

    progressView_ = new QWidget(this);
    progressView_->setObjectName(QStringLiteral("progressView"));
    auto* progressRow = new QHBoxLayout(progressView_);
    progressIndicator_ = new QProgressBar(progressView_);
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setTextVisible(false);
    progressRow->addWidget(progressIndicator_);
    progressView_->hide();
    layout->addWidget(progressView_);
    layout->addStretch();

    connect(field_->textField(), &QLineEdit::textEdited, this, [this] { textDidChange(); });
    connect(field_->textField(), &QLineEdit::editingFinished, this, [this] { textDidEndEditing(); });
    for (QMenu* menu : {moreMenu_, unmaskMenu_}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
        connect(menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
        connect(menu, &QMenu::triggered, this, [this, menu](QAction* action) { moreButtonPressed(int(menu->actions().indexOf(action))); });
    }
}

void TSLeftPanelViewController::onMain(std::function<void()> work) {
    // On the main thread the change is made at once, so that a window shown
    // right after it is never drawn with the panel as it was.
    platform::Queue::main()->asyncUnlessCurrent([alive = weak_.weakPtr(), work = std::move(work)] {
        if (alive.get())
            work();
    });
}

QString TSLeftPanelViewController::cutToMaximumLength(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == MaximumLength)
            return text.left(graphemes.position());
    }
    return text;
}

// --- what the request window calls ----------------------------------------

void TSLeftPanelViewController::showUnValidatedView() {
    TS_LOG_INFO_IN(PanelFunction, "showUnValidatedView()");
    onMain([this] {
        selfsureView_->show();
        showNonSelfsureView();
        nonEditableView_->hide();
    });
}

void TSLeftPanelViewController::makeUIEnable(bool enable) {
    TS_LOG_INFO_IN(PanelFunction, "makeUIEnable(_:)");
    onMain([this, enable] {
        field_->textField()->setEnabled(enable);
        moreButton_->setEnabled(enable);
    });
}

void TSLeftPanelViewController::applySelfsureState() {
    TS_LOG_INFO_IN(PanelFunction, "Is Selfsure Verified Status=%@", corvanaIDDetail.isSelfsureVerified ? QStringLiteral("true") : QStringLiteral("false"));
    if (corvanaIDDetail.isSelfsureVerified)
        showSelfsureView();
    else
        showNonSelfsureView();
}

void TSLeftPanelViewController::hideLeftView() {
    TS_LOG_INFO_IN(PanelFunction, "hideLeftView()");
    // The heading asks for the customer's identifier: it goes with the field.
    onMain([this] {
        lblConnectTo_->hide();
        nonEditableView_->hide();
        selfsureView_->hide();
    });
}

void TSLeftPanelViewController::unhideLeftView() {
    TS_LOG_INFO_IN(PanelFunction, "unhideLeftView()");
    onMain([this] {
        lblConnectTo_->show();
        nonEditableView_->hide();
        selfsureView_->show();
    });
}

void TSLeftPanelViewController::showSelfsureView() {
    TS_LOG_INFO_IN(PanelFunction, "showSelfsureView()");
    onMain([this] {
        field_->textField()->setText(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(corvanaIDDetail.customerCorvanaId));
        field_->textField()->setAccessibleDescription(SSTAccessiblities::SelfsureVerifiedLabelText());
        moreButtonView_->show();
        verifiedLabel_->show();
        verifyLabel_->hide();
        field_->setImage(selfsureIcon());
        field_->setProperty("statusImageName", QStringLiteral("selfsureIcon-small"));
        verifyInputClicked();
    });
}

void TSLeftPanelViewController::showNonSelfsureView() {
    TS_LOG_INFO_IN(PanelFunction, "showNonSelfsureView()");
    onMain([this] {
        field_->textField()->setText(corvanaIDDetail.customerCorvanaId);
        moreButtonView_->hide();
        verifiedLabel_->hide();
        verifyLabel_->show();
        field_->setProperty("statusImageName", QVariant());
        updateVerifyButton();
        if (!field_->textField()->hasFocus())
            field_->textField()->setFocus();
    });
}

void TSLeftPanelViewController::updateVerifyButton() {
    if (field_->textField()->text().isEmpty())
        field_->disableVerifyButton();
    else
        field_->enableVerifyButton();
}

// --- the field --------------------------------------------------------------

void TSLeftPanelViewController::textDidChange() {
    QLineEdit* text = field_->textField();
    const QString cut = cutToMaximumLength(text->text());
    if (cut != text->text())
        text->setText(cut);
    corvanaIDDetail.customerCorvanaId = trimmingSpacesAndTabs(text->text());
    if (corvanaIDDetail.isSelfsureVerified) {
        corvanaIDDetail.isSelfsureVerified = false;
        applySelfsureState();
        if (delegate) {
            delegate->setCustomerDetail(corvanaIDDetail);
            delegate->showInitialView();
        }
    }
    if (TSUtility::validateCorvanaId(candidateOf(text->text())))
        field_->enableVerifyButton();
    else
        field_->disableVerifyButton();
    field_->closePopover();
    field_->resetBorder();
    redIcon_->hide();
}

void TSLeftPanelViewController::textDidEndEditing() {
    QLineEdit* text = field_->textField();
    text->setText(NSStringTSString::stringByReplacingControlCharacters(trimmingSpacesAndTabs(text->text())));
}

void TSLeftPanelViewController::returnPressed() {
    if (!field_->verifyButton()->isEnabled()) {
        // An identifier of no form the field takes: its hint says which.
        if (!candidateOf(field_->textField()->text()).isEmpty()) {
            field_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
            showErrorInTextField();
        }
        return;
    }
    verifyInputClicked();
    if (delegate)
        delegate->setCustomerDetail(corvanaIDDetail);
}

void TSLeftPanelViewController::verifyInputClicked() {
    TS_LOG_DEBUG_IN(PanelFunction, "verifyInputClicked(_:)");
    showProgress();
    const QString candidate = candidateOf(corvanaIDDetail.customerCorvanaId);
    if (!isValidEmail(candidate) && !NSStringTSString::isPhoneNumberString(candidate)) {
        field_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
        TS_LOG_DEBUG_IN(PanelFunction, "Email id/phone number is invalid");
        showErrorInTextField();
        return;
    }
    field_->setButtonImage(std::nullopt);
    const auto alive = weak_.weakPtr();
    platform::Queue::global()->async([this, alive, candidate] {
        TSUtility::validateCorvanaID(candidate, [this, alive, candidate](qint64 mac, qint64 mobile, bool) {
            TS_LOG_INFO_IN(PanelFunction, "Response Code=%lld", mac);
            TS_LOG_INFO_IN(PanelFunction, "iOS Response Code=%lld", mobile);
            TS_LOG_INFO_IN(PanelFunction, "visionOS Response Code =%lld", mobile);
            platform::Queue::main()->async([this, alive, candidate, mac, mobile] {
                if (!alive.get())
                    return;
                corvanaIDDetail.verifiedOS = VerifiedOS{mobile == 0, mac == 0, mobile == 0};
                const VerifiedOS& verified = *corvanaIDDetail.verifiedOS;
                if (!verified.isKnown() || !(*verified.iOS || *verified.macOS || *verified.visionOS)) {
                    TS_LOG_DEBUG_IN(PanelFunction, "Email id/phone number is invalid=%@", description(corvanaIDDetail.verifiedOS));
                    field_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
                    showErrorInTextField();
                    return;
                }
                redIcon_->hide();
                TSUtility::getLoggedInMacIOSdevice(candidate, [this, alive](const QList<QByteArray>& macs, const QList<QByteArray>& mobiles) {
                    TS_LOG_DEBUG_IN(PanelFunction, "verifyInputClicked(_:)macOS_Device_Count=%lld iOS_Device_Count=%lld visionOS_Device_Count=%lld",
                                    qint64(macs.size()), qint64(mobiles.size()), qint64(mobiles.size()));
                    const Devices counts{mobiles.size(), macs.size(), mobiles.size()};
                    platform::Queue::main()->async([this, alive, counts] {
                        if (!alive.get())
                            return;
                        corvanaIDDetail.devices = counts;
                        if (delegate)
                            delegate->setCustomerDetail(corvanaIDDetail);
                        hideProgress();
                        corvanaIDValidateSuccessfully();
                    });
                });
            });
        });
    });
}

void TSLeftPanelViewController::corvanaIDValidateSuccessfully() {
    TS_LOG_INFO_IN(PanelFunction, "corvanaIDValidateSuccessfully()");
    if (delegate)
        delegate->corvanaIDValidated(corvanaIDDetail);
    onMain([this] {
        if (corvanaIDDetail.isSelfsureVerified) {
            setUnmaskItemEnabled(moreMenu_, true);
        } else {
            nonEditableId_->setText(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(corvanaIDDetail.customerCorvanaId));
            selfsureView_->hide();
            nonEditableView_->show();
            setUnmaskItemEnabled(unmaskMenu_, true);
            unmaskButton_->setFocus();
        }
        platform::Accessibility::layoutChanged(unmaskButton_);
        announcementQueue_->after(AnnouncementDelay, [alive = weak_.weakPtr()] {
            if (alive.get())
                platform::Accessibility::announce(SSTAccessiblities::CustomerGroup(), platform::Accessibility::Priority::High);
        });
    });
}

void TSLeftPanelViewController::showErrorInTextField() {
    TS_LOG_INFO_IN(PanelFunction, "showErrorInTextField()");
    TS_LOG_INFO_IN(PanelFunction, "Invalid Corvana Id Entered By Advisor");
    hideProgress();
    onMain([this] {
        field_->showErrorBorder(Qt::red);
        if (window())
            field_->showPopover(TSUtility::getToolTipForInvalidCorvanaID());
        redIcon_->show();
    });
}

void TSLeftPanelViewController::showProgress() {
    onMain([this] { progressView_->show(); });
}

void TSLeftPanelViewController::hideProgress() {
    onMain([this] { progressView_->hide(); });
}

// --- the menus --------------------------------------------------------------

void TSLeftPanelViewController::moreButtonPressed(int selectedIndex) {
    TS_LOG_INFO_IN(PanelFunction, "moreButtonPressed(_:)");
    if (selectedIndex != 0)
        return;
    setUnmaskItemEnabled(moreMenu_, false);
    setUnmaskItemEnabled(unmaskMenu_, false);
    field_->textField()->setText(corvanaIDDetail.customerCorvanaId);
    nonEditableId_->setText(corvanaIDDetail.customerCorvanaId);
    platform::NotificationCenter::defaultCenter().post(DoNotMaskCustomerCorvanaIDNotification, nullptr);
}

void TSLeftPanelViewController::menuWillOpen() {
    if (delegate)
        delegate->setIsMenuOpen(true);
}

void TSLeftPanelViewController::menuDidClose() {
    if (delegate)
        delegate->setIsMenuOpen(false);
}

} // namespace tessera
