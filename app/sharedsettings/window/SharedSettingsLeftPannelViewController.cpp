#include "app/sharedsettings/window/SharedSettingsLeftPannelViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/TSLeftPanelViewController.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "platform/Value.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/NamedWidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

namespace tessera {
namespace {

constexpr const char* PanelModel = "SharedSettingsLeftPannelViewModel";
constexpr const char* Panel = "SharedSettingsLeftPannelViewController";

QString textEntry(const QVariantMap& map, const char* key, bool* present = nullptr) {
    const QVariant value = map.value(QLatin1String(key));
    if (present)
        *present = platform::isString(value);
    return platform::isString(value) ? value.toString() : QString();
}

void setUnmaskItemEnabled(QMenu* menu, bool enabled) {
    const QString title = localizedText("LOC_UnmaskedId");
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            action->setEnabled(enabled);
            return;
        }
    }
}

} // namespace

namespace leftpanel {
const QString& endSessionText() {
    static const QString text = localizedText("LOC_EndSession");
    return text;
}
const QString& reconnectText() {
    static const QString text = localizedText("LOC_TSReConnect");
    return text;
}
const QString& tryAgainText() {
    static const QString text = localizedText("LOC_TSTryAgain");
    return text;
}
} // namespace leftpanel

// --- the view model ---------------------------------------------------------------------------------

void SharedSettingsLeftPannelViewModel::configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest) {
    setSessionRequest(sessionRequest);
}

void SharedSettingsLeftPannelViewModel::enableUserActions(bool enable, SharedSettingsLeftPannelViewController& controller) {
    TS_LOG_INFO_IN(PanelModel, "enableUserActions(_:controller:)");
    controller.customerCorvanaID()->textField()->setEnabled(enable);
    controller.element("moreButton")->setEnabled(enable);
    setUnmaskItemEnabled(controller.unmaskMenu(), enable);
}

std::optional<QString> SharedSettingsLeftPannelViewModel::checkForQuilletAndAutopopulateCorvanaID() {
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(PanelModel, "checkForQuilletAndAutopopulateCorvanaID()Active session not found.");
        return std::nullopt;
    }
    const QVariantMap info = session->customerSessionInfo();
    // Key names only: the host's dictionary may carry a token.
    TS_LOG_INFO_IN(PanelModel, "SharedSettingsLeftPannelViewController \n %@", info.keys().join(QStringLiteral(", ")));
    bool present = false;
    if (textEntry(info, "SS_ORIGIN", &present) != QLatin1String("QUILLET") || !present)
        return std::nullopt;
    const QString id = textEntry(info, "CUSTOMER_CORVANA_ID", &present);
    return present ? std::optional<QString>(id) : std::nullopt;
}

void SharedSettingsLeftPannelViewModel::handleSigningInStatus(const QString& status, SharedSettingsLeftPannelViewController& controller) {
    if (status == rawValue(SigningInStatus::Progress)) {
        enableUserActions(false, controller);
        controller.hideLeftView();
    } else if (status == rawValue(SigningInStatus::Success)) {
        TS_LOG_INFO_IN(PanelModel, "signingSuccess(controller:)");
        enableUserActions(true, controller);
    } else if (status == rawValue(SigningInStatus::Failure)) {
        enableUserActions(false, controller);
        controller.unhideLeftView();
    }
}

void SharedSettingsLeftPannelViewModel::stopProgressIndicator(SharedSettingsLeftPannelViewController& controller) {
    controller.onMain([panel = &controller] {
        TS_LOG_INFO_IN(PanelModel, "stopProgressIndicator(controller:)");
        panel->element("progressView")->hide();
        panel->setProgressAnimating(false);
    });
}

void SharedSettingsLeftPannelViewModel::startProgressIndicator(SharedSettingsLeftPannelViewController& controller) {
    controller.onMain([panel = &controller] {
        TS_LOG_INFO_IN(PanelModel, "startProgressIndicator(controller:)");
        panel->element("progressView")->show();
        panel->setProgressAnimating(true);
    });
}

void SharedSettingsLeftPannelViewModel::showErrorInTextField(SharedSettingsLeftPannelViewController& controller) {
    stopProgressIndicator(controller);
    controller.onMain([panel = &controller] {
        TS_LOG_INFO_IN(PanelModel, "showErrorInTextField(controller:)");
        TS_LOG_INFO_IN(PanelModel, "Invalid Corvana Id Entered By Advisor");
        panel->customerCorvanaID()->showErrorBorder(Qt::red);
        if (panel->view() && panel->view()->window()->isVisible())
            panel->customerCorvanaID()->showPopover(TSUtility::getToolTipForInvalidCorvanaID());
        panel->element("imgViewRedIcon")->show();
    });
}

void SharedSettingsLeftPannelViewModel::onPanel(std::function<void(SharedSettingsLeftPannelViewController&)> work) {
    mainQueue()->async([weak = std::weak_ptr<TSBaseViewModel>(weak_from_this()), work = std::move(work)] {
        const auto self = std::static_pointer_cast<SharedSettingsLeftPannelViewModel>(weak.lock());
        if (self && self->controller_)
            work(*self->controller_);
    });
}

void SharedSettingsLeftPannelViewModel::updateSessionId() {
    TS_LOG_INFO_IN(PanelModel, "updateSessionId()");
    onPanel([](SharedSettingsLeftPannelViewController& panel) {
        const auto session = panel.viewModel_->getActiveSession();
        const auto details = session ? session->sessionInitiationDetails() : std::nullopt;
        const auto id = details && details->sessionDetails ? details->sessionDetails->sstSessionId : std::nullopt;
        panel.setSessionId(id.value_or(QString()));
    });
}

void SharedSettingsLeftPannelViewModel::updateCustomerDeviceInfo(const QVariantMap& info) {
    TS_LOG_INFO_IN(PanelModel, "updateCustomerDeviceInfo(_:)");
    onPanel([info](SharedSettingsLeftPannelViewController& panel) {
        bool serial = false, version = false, product = false;
        const QString serialNumber = textEntry(info, "SerialNumber", &serial);
        const QString software = textEntry(info, "OSVersion", &version);
        const QString productName = textEntry(info, "ProductName", &product);
        if (!serial || !version || !product)
            return;
        panel.setSerialNumber(serialNumber);
        panel.setSoftware(software);
        panel.setProductName(productName);
    });
}

void SharedSettingsLeftPannelViewModel::clearInfo() {
    TS_LOG_INFO_IN(PanelModel, "clearInfo()");
    onPanel([](SharedSettingsLeftPannelViewController& panel) {
        panel.setSessionId(QString());
        panel.setSerialNumber(QString());
        panel.setSoftware(QString());
        panel.setProductName(QString());
    });
}

// --- the panel -----------------------------------------------------------------------------------------

// Hands the field's confirmation (its verify button) to the panel.
class SharedSettingsLeftPannelViewController::FieldDelegate : public CustomTextFieldViewDelegate {
public:
    explicit FieldDelegate(SharedSettingsLeftPannelViewController* panel) : panel_(panel) {}
    void verifyInputClicked(const QString& text) override {
        if (panel_)
            panel_->verifyInputClicked(text);
    }
    SharedSettingsLeftPannelViewController* panel_;
};

SharedSettingsLeftPannelViewController::SharedSettingsLeftPannelViewController()
    : SharedSettingsScreen(Panel), viewModel_(std::make_shared<SharedSettingsLeftPannelViewModel>()) {
    build();
    fieldDelegate_ = std::make_shared<FieldDelegate>(this);
    customerCorvanaID_->setDelegate(fieldDelegate_);
}

SharedSettingsLeftPannelViewController::~SharedSettingsLeftPannelViewController() {
    statusObservation_.stop();
    viewModel_->setController(nullptr);
    fieldDelegate_->panel_ = nullptr;
    if (root_) {
        // Editing ends when the field goes: that end is not the advisor's.
        QObject::disconnect(customerCorvanaID_->textField(), nullptr, nullptr, nullptr);
        for (QMenu* menu : {moreMenu_, unmaskMenu_})
            QObject::disconnect(menu, nullptr, nullptr, nullptr);
    }
}

void SharedSettingsLeftPannelViewController::build() {
    using platform::ui::namedWidget;
    QWidget* root = root_;
    auto* column = new QVBoxLayout(root);
    namedWidget<QLabel>(root, "lblConnectTo", column)->setText(localizedText("LOC_TSSEnterCorvanaCustomerId"));

    auto* selfsureView = namedWidget(root, "selfsureView", column);
    auto* entry = new QVBoxLayout(selfsureView);
    auto* verifyLabel = namedWidget<QLabel>(selfsureView, "verifyLabel", entry);
    verifyLabel->setText(localizedText("LOC_VerifyUserInput"));
    QFont font = verifyLabel->font();
    font.setPointSize(13);
    verifyLabel->setFont(font);
    auto* fieldRow = new QHBoxLayout;
    entry->addLayout(fieldRow);
    customerCorvanaID_ = namedWidget<CustomTextFieldView>(selfsureView, "customerCorvanaID", fieldRow);
    auto* redIcon = namedWidget<QLabel>(selfsureView, "imgViewRedIcon", fieldRow);
    redIcon->setPixmap(root->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(14, 14));
    // "Verified" and its menu show only for a verified customer.
    auto* verifiedLabel = namedWidget<QLabel>(selfsureView, "selfsureVerifiedLabel", entry);
    verifiedLabel->setText(SSTAccessiblities::SelfsureVerifiedLabelText());
    verifiedLabel->hide();
    auto* moreButtonView = namedWidget(selfsureView, "moreButtonView", entry);
    moreButtonView->hide();
    auto* moreRow = new QHBoxLayout(moreButtonView);
    moreRow->addStretch();
    auto* moreButton = namedWidget<QToolButton>(moreButtonView, "moreButton", moreRow);
    moreButton->setText(QStringLiteral("…"));
    moreButton->setPopupMode(QToolButton::InstantPopup);
    moreMenu_ = new QMenu(moreButton);
    moreMenu_->addAction(localizedText("LOC_UnmaskedId"));
    moreButton->setMenu(moreMenu_);

    auto* nonEditableView = namedWidget(root, "nonEditableView", column);
    auto* readOnly = new QHBoxLayout(nonEditableView);
    namedWidget<QLabel>(nonEditableView, "nonEditableCorvanaID", readOnly);
    auto* unmaskButton = namedWidget<QToolButton>(nonEditableView, "unmaskIdButton", readOnly);
    unmaskButton->setText(QStringLiteral("…"));
    unmaskButton->setPopupMode(QToolButton::InstantPopup);
    unmaskMenu_ = new QMenu(unmaskButton);
    unmaskMenu_->addAction(localizedText("LOC_UnmaskedId"));
    unmaskButton->setMenu(unmaskMenu_);
    nonEditableView->hide();

    auto* progressView = namedWidget(root, "progressView", column);
    auto* progressRow = new QHBoxLayout(progressView);
    namedWidget<QProgressBar>(progressView, "progressIndicator", progressRow)->setTextVisible(false);
    namedWidget<QLabel>(progressView, "progressLabel", progressRow)->setText(SharedSettingsLocalizations::VerifyingProgress());
    setProgressAnimating(false);
    progressView->hide();

    // Each value beside its whole caption, or below it where the panel is too
    // narrow for both; the device's values beside theirs always, a long one
    // (the product's name) wrapping in its column. The rows of the values the
    // panel sets itself show once they have one.
    const auto captioned = [](QWidget* parent, QFormLayout* form, const char* name, const char* captionKey) {
        auto* value = namedWidget<QLabel>(parent, name, nullptr);
        if (form->rowWrapPolicy() == QFormLayout::DontWrapRows)
            value->setWordWrap(true);
        auto* caption = new QLabel(localizedText(QLatin1String(captionKey)), parent);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
        caption->setMinimumWidth(caption->sizeHint().width());
        caption->setBuddy(value);
        form->addRow(caption, value);
        const bool setByThePanel = qstrcmp(name, "lblCustomerCorvanaId") != 0 && qstrcmp(name, "lblCustomerOS") != 0;
        form->setRowVisible(value, !setByThePanel);
    };
    auto* details = namedWidget(root, "customerSessionDetailsView", column);
    auto* detailColumn = new QVBoxLayout(details);
    auto* detailForm = new QFormLayout;
    detailForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    detailColumn->addLayout(detailForm);
    const std::pair<const char*, const char*> detailRows[] = {{"lblSessionId", "LOC_SharedSettingsSessionCaption"},
                                                              {"lblCaseId", "LOC_TSSCaseIDLabelTitle"},
                                                              {"lblCustomerCorvanaId", "LOC_SharedSettingsCustomerCaption"},
                                                              {"lblCustomerOS", "LOC_DeviceTitle"}};
    for (const auto& [name, caption] : detailRows)
        captioned(details, detailForm, name, caption);
    auto* marks = new QHBoxLayout;
    detailColumn->addLayout(marks);
    for (const char* name : {"selfsureImageView", "nonSelfsureImageView", "nonSelfsureResultView"})
        namedWidget<QLabel>(details, name, marks);
    auto* sessionView = namedWidget(root, "customerSessionView", column);
    auto* sessionColumn = new QVBoxLayout(sessionView);
    auto* sessionForm = new QFormLayout;
    sessionForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
    sessionColumn->addLayout(sessionForm);
    const std::pair<const char*, const char*> sessionRows[] = {{"lblSerialNumber", "LOC_SharedSettingsSerialNumberCaption"},
                                                               {"lblSoftware", "LOC_SharedSettingsSoftwareCaption"},
                                                               {"lblProductName", "LOC_SharedSettingsProductCaption"}};
    for (const auto& [name, caption] : sessionRows)
        captioned(sessionView, sessionForm, name, caption);
    for (const char* name : {"lblIssueKey", "lblIssues"})
        namedWidget<QLabel>(sessionView, name, sessionColumn);
    auto* visualizerRow = new QHBoxLayout;
    sessionColumn->addLayout(visualizerRow);
    namedWidget<QPushButton>(sessionView, "btnOpenVisualizer", visualizerRow)->setFlat(true);
    namedWidget<QLabel>(sessionView, "lblOpenVisualizer", visualizerRow);
    namedWidget<QLabel>(sessionView, "imgViewArrow", visualizerRow)->setText(QStringLiteral("→"));
    details->hide();
    sessionView->hide();
    column->addStretch();

    QLineEdit* text = customerCorvanaID_->textField();
    QObject::connect(text, &QLineEdit::textEdited, root, [this] { controlTextDidChange(); });
    QObject::connect(text, &QLineEdit::editingFinished, root, [this] { controlTextDidEndEditing(); });
    QObject::connect(text, &QLineEdit::returnPressed, root, [this] { insertNewline(); });
    for (QMenu* menu : {moreMenu_, unmaskMenu_}) {
        QObject::connect(menu, &QMenu::aboutToShow, root, [this] { menuWillOpen(); });
        QObject::connect(menu, &QMenu::aboutToHide, root, [this] { menuDidClose(); });
        QObject::connect(menu, &QMenu::triggered, root, [this, menu](QAction* action) { moreButtonPressed(menu, int(menu->actions().indexOf(action))); });
    }
    QObject::connect(qobject_cast<QPushButton*>(element("btnOpenVisualizer")), &QPushButton::clicked, root,
                     [this] { btnVisualizerClicked(); });
}

bool SharedSettingsLeftPannelViewController::isProgressAnimating() const {
    const auto* bar = qobject_cast<QProgressBar*>(element("progressIndicator"));
    return bar && bar->maximum() == 0;
}

void SharedSettingsLeftPannelViewController::setProgressAnimating(bool animating) {
    if (auto* bar = qobject_cast<QProgressBar*>(element("progressIndicator")))
        bar->setRange(0, animating ? 0 : 1);
}

// --- bound labels ---------------------------------------------------------------------------------------

namespace {

// A captioned value the panel sets shows with its caption only when there is one.
void showRowWithValue(QLabel* value) {
    if (auto* form = qobject_cast<QFormLayout*>(value->parentWidget()->layout()->itemAt(0)->layout());
        form && form->indexOf(value) >= 0)
        form->setRowVisible(value, !value->text().isEmpty());
}

} // namespace

void SharedSettingsLeftPannelViewController::setBoundLabel(const char* name, QString& field, const QString& text) {
    field = text;
    QLabel* shown = label(name);
    shown->setText(text);
    shown->setAccessibleName(text);
    showRowWithValue(shown);
}

void SharedSettingsLeftPannelViewController::setCaseId(const QString& text) {
    caseId_ = text;
    QLabel* shown = label("lblCaseId");
    shown->setText(text);
    showRowWithValue(shown);
    // An empty case id is no element of the screen reader's.
    shown->setAccessibleName(text);
    shown->setProperty("accessibilityElement", !text.isEmpty());
}

void SharedSettingsLeftPannelViewController::setSessionId(const QString& text) {
    setBoundLabel("lblSessionId", sessionId_, text);
}

void SharedSettingsLeftPannelViewController::setSerialNumber(const QString& text) {
    setBoundLabel("lblSerialNumber", serialNumber_, text);
}

void SharedSettingsLeftPannelViewController::setSoftware(const QString& text) {
    setBoundLabel("lblSoftware", software_, text);
}

void SharedSettingsLeftPannelViewController::setProductName(const QString& text) {
    setBoundLabel("lblProductName", productName_, text);
}

void SharedSettingsLeftPannelViewController::setIssueName(const QString& text) {
    setBoundLabel("lblIssues", issueName_, text);
}

std::optional<CorvanaIDDetail> SharedSettingsLeftPannelViewController::corvanaIDDetail() const {
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Panel, "corvanaIDDetailActive session not found.");
        return std::nullopt;
    }
    return session->corvanaIDDetail();
}

void SharedSettingsLeftPannelViewController::updateSessionDetail(const std::function<void(CorvanaIDDetail&)>& change) {
    if (const auto session = viewModel_->getActiveSession()) {
        CorvanaIDDetail detail = session->corvanaIDDetail();
        change(detail);
        session->setCorvanaIDDetail(detail);
    }
}

// --- life cycle -------------------------------------------------------------------------------------------

void SharedSettingsLeftPannelViewController::viewDidLoad() {
    TS_LOG_INFO_IN(Panel, "SharedSettingsLeftPannelViewController.cpp viewDidLoad()");
    for (const char* name : {"lblIssueKey", "btnOpenVisualizer", "imgViewArrow", "lblOpenVisualizer"})
        element(name)->hide();
    viewModel_->setController(this);
    QLineEdit* text = customerCorvanaID_->textField();
    text->setFocus();
    text->setAccessibleName(localizedText("LOC_ConnectTo"));
    text->setPlaceholderText(localizedText("LOC_CorvanaIDOrPhone"));
    customerCorvanaID_->verifyButton()->setAccessibleName(SSTAccessiblities::SelectOSSubmit());
    customerCorvanaID_->setToolTip(localizedText("LOC_CorvanaIDOrPhone"));
    for (const char* name : {"unmaskIdButton", "moreButton"}) {
        QWidget* button = element(name);
        button->setAccessibleName(SSTAccessiblities::Actions());
        button->setToolTip(SSTAccessiblities::Actions());
        button->setAccessibleDescription(QString());
    }
    viewModel_->enableUserActions(false, *this);
    label("selfsureVerifiedLabel")->setText(SSTAccessiblities::SelfsureVerifiedLabelText());
    label("selfsureVerifiedLabel")->setAccessibleName(SSTAccessiblities::SelfsureVerifiedLabelText());
    label("verifyLabel")->setText(localizedText("LOC_VerifyUserInput"));
    label("lblConnectTo")->setText(localizedText("LOC_TSSEnterCorvanaCustomerId"));
    element("imgViewRedIcon")->hide();
    element("progressView")->setAccessibleName(SharedSettingsLocalizations::VerifyingProgress());
    element("selfsureImageView")->show();
    element("selfsureImageView")->setAccessibleName(SSTAccessiblities::SelfsureVerifiedLabelText());
    element("nonSelfsureResultView")->hide();
    label("lblOpenVisualizer")->setText(SharedSettingsLocalizations::SSTVisualizer());

    statusObservation_.observe(viewModel_->sessionRequest(), SharedSettingsLeftPannelViewModel::workQueue(),
                               [this](const QString& status) { viewModel_->handleSigningInStatus(status, *this); });
}

void SharedSettingsLeftPannelViewController::viewDidAppear() {
    setUpUI();
}

void SharedSettingsLeftPannelViewController::setUpUI() {
    TS_LOG_DEBUG_IN(Panel, "setUpUI()");
    const auto detail = corvanaIDDetail();
    if (!detail) {
        TS_LOG_INFO_IN(Panel, "setUpUI()Active session not found.");
        return;
    }
    TS_LOG_INFO_IN(Panel, "Is Selfsure Verified Status=%@", detail->isSelfsureVerified ? QStringLiteral("true") : QStringLiteral("false"));
    if (detail->isSelfsureVerified)
        showSelfsureView();
    else
        showNonSelfsureView();
}

void SharedSettingsLeftPannelViewController::showUnValidatedView() {
    onMain([this] {
        TS_LOG_DEBUG_IN(Panel, "showUnValidatedView()");
        element("selfsureView")->show();
        showNonSelfsureView();
        element("nonEditableView")->hide();
    });
}

void SharedSettingsLeftPannelViewController::showProgressUI() {
    TS_LOG_DEBUG_IN(Panel, "showProgressUI()");
    element("selfsureView")->hide();
    element("nonEditableView")->hide();
    element("customerSessionDetailsView")->show();
    element("customerSessionView")->show();
    const auto detail = corvanaIDDetail();
    const bool verified = detail && detail->isSelfsureVerified;
    element("selfsureImageView")->setVisible(verified);
    element("nonSelfsureResultView")->setVisible(!verified);
}

void SharedSettingsLeftPannelViewController::hideLeftView() {
    onMain([this] {
        TS_LOG_DEBUG_IN(Panel, "hideLeftView()");
        element("nonEditableView")->hide();
        element("selfsureView")->hide();
    });
}

void SharedSettingsLeftPannelViewController::unhideLeftView() {
    onMain([this] {
        TS_LOG_DEBUG_IN(Panel, "unhideLeftView()");
        element("nonEditableView")->hide();
        element("selfsureView")->show();
    });
}

void SharedSettingsLeftPannelViewController::showSelfsureView() {
    onMain([this] {
        TS_LOG_INFO_IN(Panel, "showSelfsureView()");
        const auto detail = corvanaIDDetail();
        if (!detail) {
            TS_LOG_INFO_IN(Panel, "showSelfsureView()Active session not found.");
            return;
        }
        QLineEdit* text = customerCorvanaID_->textField();
        text->setText(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(detail->customerCorvanaId));
        text->setAccessibleDescription(SSTAccessiblities::SelfsureVerifiedLabelText());
        element("moreButtonView")->show();
        element("selfsureVerifiedLabel")->show();
        element("verifyLabel")->hide();
        customerCorvanaID_->setProperty("statusImageName", QStringLiteral("selfsureIcon-small"));
        verifyInputClicked(detail->customerCorvanaId);
    });
}

void SharedSettingsLeftPannelViewController::showNonSelfsureView() {
    onMain(
        [this] {
            TS_LOG_INFO_IN(Panel, "showNonSelfsureView()");
            const auto detail = corvanaIDDetail();
            if (!detail) {
                TS_LOG_INFO_IN(Panel, "showNonSelfsureView()Active session not found.");
                return;
            }
            QLineEdit* text = customerCorvanaID_->textField();
            text->setText(detail->customerCorvanaId);
            element("moreButtonView")->hide();
            element("selfsureVerifiedLabel")->hide();
            element("verifyLabel")->show();
            formatCheck();
            if (!text->hasFocus() && text->window()->isVisible())
                text->setFocus();
        },
        NonSelfsureDelay);
}

// --- the customer id -----------------------------------------------------------------------------------------

void SharedSettingsLeftPannelViewController::formatCheck() {
    viewModel_->validateEmail(customerCorvanaID_);
}

void SharedSettingsLeftPannelViewController::controlTextDidChange() {
    QLineEdit* text = customerCorvanaID_->textField();
    const QString cut = TSLeftPanelViewController::cutToMaximumLength(text->text());
    if (cut != text->text())
        text->setText(cut);
    const auto detail = corvanaIDDetail();
    if (!detail || !viewModel_->getActiveSession()) {
        TS_LOG_INFO_IN(Panel, "controlTextDidChange(_:)Active session not found.");
        return;
    }
    if (detail->isSelfsureVerified) {
        updateSessionDetail([](CorvanaIDDetail& changed) { changed.isSelfsureVerified = false; });
        showNonSelfsureView();
        if (const auto window = windowController.lock())
            window->showLaunchViewInRightContainer();
    }
    const QString stored = text->text().trimmed().toLower();
    updateSessionDetail([&stored](CorvanaIDDetail& changed) { changed.customerCorvanaId = stored; });
    formatCheck();
    customerCorvanaID_->closePopover();
    customerCorvanaID_->resetBorder();
    element("imgViewRedIcon")->hide();
}

void SharedSettingsLeftPannelViewController::controlTextDidEndEditing() {
    QLineEdit* text = customerCorvanaID_->textField();
    text->setText(NSStringTSString::stringByReplacingControlCharacters(text->text().trimmed()));
}

bool SharedSettingsLeftPannelViewController::insertNewline() {
    const auto detail = corvanaIDDetail();
    if (!detail) {
        TS_LOG_INFO_IN(Panel, "control(_:textView:doCommandBy:)Active session not found.");
        return false;
    }
    if (customerCorvanaID_->verifyButton()->isEnabled()) {
        verifyInputClicked(detail->customerCorvanaId);
    } else if (!detail->customerCorvanaId.trimmed().isEmpty()) {
        // An identifier of no form the field takes: its hint says which.
        customerCorvanaID_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
        viewModel_->showErrorInTextField(*this);
    }
    return true;
}

void SharedSettingsLeftPannelViewController::verifyInputClicked(const QString& input) {
    TS_LOG_DEBUG_IN(Panel, "verifyInputClicked(_:)");
    isCorvanaIDValid_ = false;
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Panel, "verifyInputClicked(_:)Active session not found.");
        return;
    }
    viewModel_->startProgressIndicator(*this);
    onMain([this] { announce(SharedSettingsLocalizations::VerifyingProgress()); }, AnnouncementDelay);
    const QString text = input.trimmed();
    if (!isValidEmail(text) && !NSStringTSString::isPhoneNumberString(text)) {
        customerCorvanaID_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
        viewModel_->showErrorInTextField(*this);
        TS_LOG_DEBUG_IN(Panel, "Email id/phone number is invalid");
        return;
    }
    session->setCustomerSessionInfoValue(QStringLiteral("CUSTOMER_CORVANA_ID"), text);
    customerCorvanaID_->setButtonImage(std::nullopt);
    const auto alive = weak_.weakPtr();
    const auto queue = SharedSettingsLeftPannelViewModel::workQueue();
    platform::Queue::global()->async([this, alive, queue, text] {
        TSUtility::validateCorvanaID(text, [this, alive, queue, text](qint64 mac, qint64 mobile, bool) {
            queue->async([this, alive, text, mac, mobile] {
                if (alive.get())
                    handleValidation(text, mac, mobile);
            });
        });
    });
}

void SharedSettingsLeftPannelViewController::handleValidation(const QString& text, qint64 mac, qint64 mobile) {
    TS_LOG_INFO_IN(Panel, "Response Code=%lld", mac);
    TS_LOG_INFO_IN(Panel, "iOS Response Code=%lld", mobile);
    const VerifiedOS verified{mobile == 0, mac == 0, std::nullopt};
    updateSessionDetail([&verified](CorvanaIDDetail& changed) { changed.verifiedOS = verified; });
    if (*verified.iOS || *verified.macOS) {
        isCorvanaIDValid_ = true;
        customerCorvanaID_->closePopover();
        customerCorvanaID_->resetBorder();
        element("imgViewRedIcon")->hide();
        const auto alive = weak_.weakPtr();
        const auto queue = SharedSettingsLeftPannelViewModel::workQueue();
        TSUtility::getLoggedInMacIOSdevice(text, [this, alive, queue](const QList<QByteArray>& macs, const QList<QByteArray>& mobiles) {
            const Devices counts{mobiles.size(), macs.size(), 0};
            queue->async([this, alive, counts] {
                if (!alive.get())
                    return;
                updateSessionDetail([&counts](CorvanaIDDetail& changed) { changed.devices = counts; });
                viewModel_->stopProgressIndicator(*this);
                corvanaIDValidateSuccessfully();
            });
        });
        return;
    }
    // A later check that found the id valid withholds this error.
    onMain(
        [this, verified] {
            if (isCorvanaIDValid_)
                return;
            customerCorvanaID_->textField()->setAccessibleDescription(SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber());
            TS_LOG_DEBUG_IN(Panel, "Email id/phone number is invalid=%@", description(std::optional<VerifiedOS>(verified)));
            viewModel_->showErrorInTextField(*this);
        },
        InvalidIdDelay);
}

void SharedSettingsLeftPannelViewController::corvanaIDValidateSuccessfully() {
    TS_LOG_DEBUG_IN(Panel, "corvanaIDValidateSuccessfully()");
    const auto detail = corvanaIDDetail();
    if (!detail) {
        TS_LOG_INFO_IN(Panel, "corvanaIDValidateSuccessfully()Active session not found.");
        return;
    }
    onMain([this, detail = *detail] {
        if (const auto panelDelegate = delegate.lock())
            panelDelegate->corvanaIDValidatedSuccessfully(detail);
        if (detail.isSelfsureVerified) {
            customerCorvanaID_->textField()->setAccessibleDescription(SSTAccessiblities::SelfsureVerifiedLabelText());
            setUnmaskItemEnabled(moreMenu_, true);
        } else {
            label("nonEditableCorvanaID")->setText(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(detail.customerCorvanaId));
            element("selfsureView")->hide();
            element("nonEditableView")->show();
            setUnmaskItemEnabled(unmaskMenu_, true);
            element("unmaskIdButton")->setFocus();
        }
    });
    announceAfterLayoutChange(SSTAccessiblities::CustomerGroup(), element("unmaskIdButton"));
}

// --- menus, visualizer, accessibility ---------------------------------------------------------------------

void SharedSettingsLeftPannelViewController::moreButtonPressed(QMenu* menu, int chosenIndex) {
    TS_LOG_DEBUG_IN(Panel, "moreButtonPressed(_:)");
    const auto detail = corvanaIDDetail();
    if (!detail) {
        TS_LOG_INFO_IN(Panel, "moreButtonPressed(_:)Active session not found.");
        return;
    }
    if (chosenIndex != 0 || !menu || menu->actions().isEmpty())
        return;
    menu->actions().first()->setEnabled(false);
    customerCorvanaID_->textField()->setText(detail->customerCorvanaId);
    label("nonEditableCorvanaID")->setText(detail->customerCorvanaId);
}

void SharedSettingsLeftPannelViewController::menuWillOpen() {
    if (const auto window = windowController.lock())
        window->setIsMenuOpen(true);
}

void SharedSettingsLeftPannelViewController::menuDidClose() {
    if (platform::Accessibility::isScreenReaderRunning())
        return;
    if (const auto window = windowController.lock())
        window->setIsMenuOpen(false);
}

void SharedSettingsLeftPannelViewController::btnVisualizerClicked() {
    TS_LOG_DEBUG_IN(Panel, "btnVisualizerClicked(_:)");
    if (const auto visualizer = openVisualizerDelegate.lock())
        visualizer->openVisualizer();
}

void SharedSettingsLeftPannelViewController::announce(const QString& text) {
    platform::Accessibility::announce(text, platform::Accessibility::Priority::High);
}

void SharedSettingsLeftPannelViewController::announceAfterLayoutChange(const QString& text, QWidget* focusing) {
    if (focusing)
        platform::Accessibility::layoutChanged(focusing);
    onMain([this, text] { announce(text); }, AnnouncementDelay);
}

} // namespace tessera
