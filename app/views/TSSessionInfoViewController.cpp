#include "app/views/TSSessionInfoViewController.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/signin/SignInNeighbours.h"
#include "app/views/ViewNeighbours.h"
#include "platform/Value.h"
#include "platform/ui/Popover.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessera {

namespace {

// The request's fields the popover shows, by the key of their label.
const std::pair<const char*, const char*> RequestFields[] = {{"LOC_SessionInfoSessionType", "ssType"},
                                                             {"LOC_SessionInfoInteraction", "interactionId"},
                                                             {"LOC_SessionInfoCase", "caseId"},
                                                             {"LOC_SessionInfoSession", "lsid"},
                                                             {"LOC_SessionInfoMode", "mode"}};

// The codes a session's type, mode and origin carry, in words; a code not listed
// shows as it is.
const std::pair<const char*, const char*> CodeTexts[] = {{"TS", "LOC_SessionInfoTypeScreenSharing"},
                                                         {"RA", "LOC_SessionInfoTypeConsole"},
                                                         {"STANDALONE", "LOC_SessionInfoOriginStandalone"},
                                                         {"BASTION", "LOC_SessionInfoOriginBastion"},
                                                         {"LUMENOR", "LOC_SessionInfoOriginLumenor"},
                                                         {"NORMAL", "LOC_SessionInfoModeNormal"},
                                                         {"TRANSFER", "LOC_SessionInfoModeTransfer"},
                                                         {"CONSULT", "LOC_SessionInfoModeConsult"}};

QString inWords(const QString& code) {
    for (const auto& [each, key] : CodeTexts)
        if (code == QLatin1String(each))
            return localizedText(QLatin1String(key));
    return code;
}

} // namespace

TSSessionInfoViewController::TSSessionInfoViewController()
    : popover_(std::make_unique<platform::ui::Popover>()), advisorLabel_(new QLabel(localizedText(QStringLiteral("LOC_SessionInfoAdvisor")))), form_(nullptr) {
    auto* content = new QWidget;
    content->setObjectName(NibName);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(advisorLabel_);
    form_ = new QFormLayout;
    layout->addLayout(form_);
    popover_->setContentWidget(content);
    // The advisor label is decided once, when the view loads.
    if (ViewNeighbours::current().liveMonitoring->isLiveMonitoringInProgress())
        advisorLabel_->setText(localizedText(QStringLiteral("LOC_LMManager")));
    refresh();
}

TSSessionInfoViewController::~TSSessionInfoViewController() = default;

void TSSessionInfoViewController::setActiveRequest(std::shared_ptr<TSScreenSharingRequest> request) {
    activeRequest_ = std::move(request);
    refresh();
}

std::optional<QString> TSSessionInfoViewController::origination() {
    const QString origin = ViewNeighbours::current().mode->origin();
    return origin.isEmpty() ? std::nullopt : std::optional<QString>(origin);
}

void TSSessionInfoViewController::refresh() {
    while (form_->rowCount() > 0)
        form_->removeRow(0);
    const QVariantMap info = activeRequest_ ? activeRequest_->userInfo() : QVariantMap();
    // Only what the request holds: a field it lacks leaves no empty row.
    const auto add = [this](const QString& label, const QString& value) {
        if (!value.isEmpty())
            form_->addRow(label, new QLabel(value));
    };
    for (const auto& [label, key] : RequestFields) {
        const QString value = platform::stringValue(info.value(QLatin1String(key)));
        add(localizedText(QLatin1String(label)), qstrcmp(key, "ssType") == 0 || qstrcmp(key, "mode") == 0 ? inWords(value) : value);
    }
    add(localizedText(QStringLiteral("LOC_SessionInfoOrigin")), inWords(origination().value_or(QString())));
}

QList<std::pair<QString, QString>> TSSessionInfoViewController::details() const {
    QList<std::pair<QString, QString>> rows;
    for (int row = 0; row < form_->rowCount(); ++row) {
        const auto* label = qobject_cast<QLabel*>(form_->itemAt(row, QFormLayout::LabelRole)->widget());
        const auto* value = qobject_cast<QLabel*>(form_->itemAt(row, QFormLayout::FieldRole)->widget());
        rows.append({label ? label->text() : QString(), value ? value->text() : QString()});
    }
    return rows;
}

bool TSSessionInfoViewController::isPresented() const {
    return popover_->isShown();
}

void TSSessionInfoViewController::showPopoverFromSender(QWidget* sender) {
    if (isPresented() || !sender)
        return;
    popover_->showRelativeTo(sender, platform::ui::Popover::Edge::Bottom);
}

} // namespace tessera
