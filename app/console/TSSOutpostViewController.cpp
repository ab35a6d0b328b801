#include "app/console/TSSOutpostViewController.h"

#include "app/views/SmallWindowsAndFields.h"

#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/StringExtension.h"
#include "app/logging/TSApplicationLine.h"
#include "app/views/SmallWindowsAndFields.h"
#include "platform/Value.h"
#include "platform/ui/ReturnKey.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

const char* const Panel = "TSCaseIDOutpostViewController";
const char* const Container = "TSSOutpostViewController";
constexpr int MaximumCaseIdLength = 20;
constexpr int MinimumCaseIdLength = 3;

} // namespace

bool isCaseIdAdvisorEntered(bool standalone, bool standaloneAccess, bool standaloneFromHost, bool training) {
    return standalone || (standaloneAccess && standaloneFromHost) || training;
}

QString filteredCaseId(const QString& text) {
    QString digits = text;
    validateForNumeric(digits);
    return digits.left(MaximumCaseIdLength);
}

// --- the case-id panel ------------------------------------------------------------------

TSCaseIDOutpostViewController::TSCaseIDOutpostViewController(std::shared_ptr<const ConsoleApplication> application, QWidget* parent)
    : QWidget(parent), application_(std::move(application)) {
    mainQueue_.check("the case-id panel");
    setObjectName(QStringLiteral("TSCaseIDOutpostViewController"));
    TS_LOG_INFO_IN(Panel, "viewDidLoad()");
    auto* layout = new QVBoxLayout(this);
    caseIdView_ = new QWidget(this);
    caseIdView_->setObjectName(QStringLiteral("caseIdView"));
    auto* entry = new QVBoxLayout(caseIdView_);
    caseIdLabel_ = new QLabel(localizedText(QStringLiteral("LOC_TSSCaseIDLabelTitle")), caseIdView_);
    caseIdLabel_->setObjectName(QStringLiteral("caseIdLabelFiled"));
    quilletCaseId_ = new QLabel(caseIdView_);
    quilletCaseId_->setObjectName(QStringLiteral("QuilletCaseIdField"));
    quilletCaseId_->hide();
    // The case-identifier field draws the border; the text field in it none.
    auto* caseIdField = new CaseIDTextFieldView(caseIdView_);
    caseIdField->setObjectName(QStringLiteral("caseIdTextFieldView"));
    customerCaseId_ = caseIdField->textField();
    customerCaseId_->setObjectName(QStringLiteral("customerCaseId"));
    customerCaseId_->setFrame(false);
    customerCaseId_->setAccessibleName(caseIdLabel_->text());
    infoMessage_ = new QLabel(localizedText(QStringLiteral("LOC_TSSEnterCaseID")), caseIdView_);
    infoMessage_->setObjectName(QStringLiteral("infoMessageField"));
    infoMessage_->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")), caseIdView_);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSConnectTitle")), caseIdView_);
    connect_->setObjectName(QStringLiteral("connectButton"));
    connect_->setEnabled(false);
    // Return in the case field connects once a case is typed.
    platform::ui::pressOnReturnAround(connect_);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(connect_);
    entry->addWidget(caseIdLabel_);
    entry->addWidget(quilletCaseId_);
    entry->addWidget(caseIdField);
    entry->addWidget(infoMessage_);
    entry->addLayout(buttons);
    folderView_ = new QWidget(this);
    folderView_->setObjectName(QStringLiteral("folderView"));
    auto* folder = new QVBoxLayout(folderView_);
    folderLabel_ = new QLabel(folderView_);
    folderLabel_->setObjectName(QStringLiteral("folderViewCaseIdLabel"));
    folder->addWidget(folderLabel_);
    folderView_->hide();
    layout->addWidget(caseIdView_);
    layout->addWidget(folderView_);
    layout->addStretch();
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    QObject::connect(connect_, &QPushButton::clicked, this, [this] { connect(); });
    QObject::connect(customerCaseId_, &QLineEdit::textEdited, this, [this] { customerCaseIdChanged(); });
}

void TSCaseIDOutpostViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TS_LOG_INFO_IN(Panel, "viewDidAppear()");
    chooseLayout();
}

bool TSCaseIDOutpostViewController::advisorEntered(bool standaloneFromHost, bool training) const {
    return isCaseIdAdvisorEntered(application_->mode()->isStandalone(), application_->isAdvisorHasStandaloneAccess(), standaloneFromHost,
                                  training);
}

void TSCaseIDOutpostViewController::chooseLayout() {
    mainQueue_.check("the case-id panel");
    if (!requestWindow)
        return;
    const RequestWindowFacts facts = readRequestWindowFacts(requestWindow);
    if (advisorEntered(facts.standaloneSessionFromQuillet, facts.trainingSessionInitiated)) {
        buttonHeight_ = AdvisorEnteredHeight;
        return;
    }
    const QVariant caseId = facts.hostRequest.value(QStringLiteral("CASEID"));
    if (facts.hostRequest.isEmpty() || !platform::isString(caseId)) {
        connect_->setEnabled(false);
        return;
    }
    quilletCaseId_->show();
    quilletCaseId_->setText(caseId.toString());
    buttonHeight_ = HostSuppliedHeight;
    customerCaseId_->setText(caseId.toString());
    customerCaseId_->hide();
    connect_->setEnabled(false);
}

void TSCaseIDOutpostViewController::cancel() {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "cancel(_:)");
    if (caseIdDelegate)
        caseIdDelegate->cancelSession();
}

void TSCaseIDOutpostViewController::connect() {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "connect(_:)");
    connect_->setEnabled(false);
    customerCaseId_->setEnabled(false);
    if (caseIdDelegate)
        caseIdDelegate->connectSession();
}

void TSCaseIDOutpostViewController::hideQuilletCaseId(bool hidden) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "hideQuilletCaseId(isHiden:)");
    quilletCaseId_->setHidden(hidden);
}

void TSCaseIDOutpostViewController::updateCaseIdField(const QString& value) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "updateCaseIdField(value:)");
    quilletCaseId_->setText(value);
}

void TSCaseIDOutpostViewController::hideInfoMessage(bool hidden) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "hideInfoMessage(isHidden:)");
    infoMessage_->setHidden(hidden);
}

void TSCaseIDOutpostViewController::enableConectButton(bool enabled) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "enableConectButton(isEnabled:)");
    connect_->setEnabled(enabled);
}

void TSCaseIDOutpostViewController::hideCustomerCaseId(bool hidden) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "hideCustomerCaseId(isHidden:)");
    customerCaseId_->setHidden(hidden);
}

void TSCaseIDOutpostViewController::updateCustomerCaseID(const QString& value) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "updateCustomerCaseID(value:)");
    customerCaseId_->setText(value);
}

void TSCaseIDOutpostViewController::makeCustomerCaseFirstResponder() {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "makeCustomerCaseFirstResponder()");
    customerCaseId_->setFocus();
}

void TSCaseIDOutpostViewController::hideCaseIdField(bool hidden) {
    mainQueue_.check("the case-id panel");
    TS_LOG_INFO_IN(Panel, "hideCaseIdField(isHidden:)");
    caseIdLabel_->setHidden(hidden);
}

QString TSCaseIDOutpostViewController::getCustomerCaseId() const {
    mainQueue_.check("the case-id panel");
    return customerCaseId_->text();
}

void TSCaseIDOutpostViewController::showFolderView(bool shown) {
    mainQueue_.check("the case-id panel");
    if (shown)
        folderLabel_->setText(!customerCaseId_->text().isEmpty() ? customerCaseId_->text() : quilletCaseId_->text());
    caseIdView_->setHidden(shown);
    folderView_->setHidden(!shown);
}

void TSCaseIDOutpostViewController::customerCaseIdChanged() {
    mainQueue_.check("the case-id panel");
    const QString filtered = filteredCaseId(customerCaseId_->text());
    if (filtered != customerCaseId_->text())
        customerCaseId_->setText(filtered);
    const bool fromHost = caseIdDelegate && caseIdDelegate->isStandaloneAccessFromQUILLET();
    const bool training = caseIdDelegate && caseIdDelegate->isTrainingSessionInitiated();
    if (!advisorEntered(fromHost, training)) {
        connect_->setEnabled(true);
        return;
    }
    connect_->setEnabled(filtered.size() >= MinimumCaseIdLength && application_->isReachable());
}

// --- the container ----------------------------------------------------------------------

TSSOutpostViewController::TSSOutpostViewController(std::shared_ptr<const ConsoleApplication> application, QWidget* parent)
    : QWidget(parent) {
    mainQueue_.check("the console request's container");
    setObjectName(Identifier);
    TS_LOG_INFO_IN(Container, "viewDidLoad()");
    auto* layout = new QHBoxLayout(this);
    left_ = new TSCaseIDOutpostViewController(std::move(application), this);
    left_->setObjectName(QStringLiteral("LeftController"));
    left_->caseIdDelegate = this;
    left_->setFixedWidth(260);
    rightContainer_ = new QWidget(this);
    rightContainer_->setObjectName(QStringLiteral("outpostRightContainer"));
    new QVBoxLayout(rightContainer_);
    layout->addWidget(left_);
    layout->addWidget(rightContainer_, 1);
}

void TSSOutpostViewController::setOutpostRequestViewController(OutpostRequestController* controller) {
    mainQueue_.check("the console request's container");
    right_ = controller;
    if (!right_)
        return;
    right_->setOutpostRequestDelegate(this);
    if (QWidget* view = right_->view()) {
        view->setObjectName(QStringLiteral("RightController"));
        rightContainer_->layout()->addWidget(view);
    }
}

void TSSOutpostViewController::showOutpostScreenSharingRequestView(const QString& caseId) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "showOutpostScreenSharingRequestView(caseId:)");
    TS_LOG_INFO_IN(Container, "Outpost Case Id=%@", caseId);
    if (right_)
        right_->showOutpostScreenSharingRequestView(caseId);
}

void TSSOutpostViewController::hideQuilletCaseId(bool hidden) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "hideQuilletCaseId(_:)");
    left_->hideQuilletCaseId(hidden);
}

void TSSOutpostViewController::updateCaseIdField(const QString& text) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "updateCaseIdField(_:)");
    left_->updateCaseIdField(text);
}

void TSSOutpostViewController::hideCaseIdField(bool hidden) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "hideCaseIdField(_:)");
    left_->hideCaseIdField(hidden);
}

void TSSOutpostViewController::enableConnectButton(bool enabled) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "enableConnectButton(_:)");
    left_->enableConectButton(enabled);
}

void TSSOutpostViewController::hideCustomerCaseId(bool hidden) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "hideCustomerCaseId(_:)");
    left_->hideCustomerCaseId(hidden);
}

void TSSOutpostViewController::updateCustomerCaseId(const QString& text) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "updateCustomerCaseId(_:)");
    left_->updateCustomerCaseID(text);
}

void TSSOutpostViewController::hideInfoMessage(bool hidden) {
    mainQueue_.check("the console request's container");
    TS_LOG_INFO_IN(Container, "hideInfoMessage(_:)");
    left_->hideInfoMessage(hidden);
}

std::optional<QString> TSSOutpostViewController::getCustomerCaseId() {
    mainQueue_.check("the console request's container");
    return left_->getCustomerCaseId();
}

void TSSOutpostViewController::showFolderViewOnLeftSide(bool shown) {
    mainQueue_.check("the console request's container");
    left_->showFolderView(shown);
}

void TSSOutpostViewController::connectSession() {
    mainQueue_.check("the console request's container");
    if (right_)
        right_->connectOutpostSession();
}

void TSSOutpostViewController::cancelSession() {
    mainQueue_.check("the console request's container");
    if (right_)
        right_->cancelSession();
}

bool TSSOutpostViewController::isStandaloneAccessFromQUILLET() {
    mainQueue_.check("the console request's container");
    return right_ && right_->isStandaloneSessionFromQuillet();
}

bool TSSOutpostViewController::isTrainingSessionInitiated() {
    mainQueue_.check("the console request's container");
    return right_ && right_->isTrainingSessionInitiated();
}

} // namespace tessera
