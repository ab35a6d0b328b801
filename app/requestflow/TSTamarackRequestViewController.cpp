/*
 * Runs a sheet that looks up a customer, asks for consent and then shows the customer's devices,
 * one panel at a time. The constructor builds every panel, and the buttons' slots pass the chosen
 * values to the handler. Replies may arrive on another queue, so each one is queued to the main
 * queue, where it is dropped if the sheet has gone and otherwise stored, written to the widgets
 * and followed by a change of panel. Radio buttons are known by numeric tags, in the hundreds for
 * lookup type, the two hundreds for app type and the three hundreds for consent type, which the
 * slots turn into the handler's values.
 */
#include "app/requestflow/TSTamarackRequestViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/requestflow/TSTamarackHandler.h"
#include "app/views/SessionViewImages.h"
#include "app/views/TSValueTransformers.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/UniformTypes.h"
#include "platform/Value.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tessera {

namespace {

// setDeviceImage treats this type as no particular model: it still supplies the picture, but is
// recorded as an empty device type.
const QString GenericDeviceType = QStringLiteral("com.corvana.device");

// A radio group of the sheet: its buttons carry their tags as ids.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* layout, const std::vector<std::pair<int, QString>>& buttons) {
    // The group is a child of parent and is exclusive by default, so checking one button unchecks
    // the others of the same group only. That keeps the groups sharing one panel independent.
    auto* group = new QButtonGroup(parent);
    auto* row = new QHBoxLayout;
    for (const auto& [tag, title] : buttons) {
        auto* button = new QRadioButton(title, parent);
        button->setObjectName(QStringLiteral("radio%1").arg(tag));
        // The tag given here is the id that idClicked later reports and that button(tag) finds, so
        // the slots depend on these numbers and not on the order or the titles of the buttons.
        group->addButton(button, tag);
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);
    return group;
}

} // namespace

// Turns a value into a boolean in three steps: an invalid or null value gives an empty result, a
// number or boolean gives whether it differs from zero, and anything else counts as true whatever
// it holds. So 0 gives false, 1 gives true, and a missing value stays distinct from false.
QVariant TSTamarackAPPTypeTransform::transformedValue(const QVariant& value) {
    if (!value.isValid() || platform::isNull(value))
        return {};
    if (platform::isNumber(value) || platform::isBool(value))
        return platform::doubleValue(value) != 0;
    return true;
}

TSTamarackRequestViewController::TSTamarackRequestViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(Identifier);
    buildInterface();
}

TSTamarackRequestViewController::~TSTamarackRequestViewController() {
}

void TSTamarackRequestViewController::setHandlerForTesting(std::shared_ptr<TSTamarackHandler> handler) {
    handler_ = std::move(handler);
}

// Resolved at every use, so a handler set by a test takes effect from the next action, and setting
// null goes back to the shared instance.
std::shared_ptr<TSTamarackHandler> TSTamarackRequestViewController::handler() const {
    return handler_ ? handler_ : TSTamarackHandler::getInstance();
}

// Creates the panels in one column, with only the entry panel left visible. It must run before any
// slot or showPanel, since they use the widget pointers set here without checking them.
void TSTamarackRequestViewController::buildInterface() {
    auto* layout = new QVBoxLayout(this);

    initiate_ = new QWidget(this);
    initiate_->setObjectName(QStringLiteral("viewInitiate"));
    auto* entry = new QVBoxLayout(initiate_);
    QButtonGroup* lookupTypes = radioGroup(initiate_, entry, {{100, QStringLiteral("ANI")}, {101, QStringLiteral("Corvana ID")}, {102, QStringLiteral("ZUID")}});
    // setChecked does not emit idClicked, so onLookupType does not run for this default. The
    // member's initial value has to agree with the button: tag 100 means lookup type 0. The same
    // holds for the app type below, where tag 201 means 1.
    lookupTypes->button(100)->setChecked(true);
    auto* form = new QFormLayout;
    advisorDetailsHeader_ = new QLabel(QStringLiteral("ANI:"), initiate_);
    advisorDetails_ = new QLineEdit(initiate_);
    advisorDetails_->setObjectName(QStringLiteral("advisorDetails"));
    caseId_ = new QLineEdit(initiate_);
    caseId_->setObjectName(QStringLiteral("caseId"));
    form->addRow(advisorDetailsHeader_, advisorDetails_);
    form->addRow(localizedText(QStringLiteral("LOC_TamarackCaseID")), caseId_);
    entry->addLayout(form);
    QButtonGroup* appTypes = radioGroup(initiate_, entry,
                                        {{200, localizedText(QStringLiteral("LOC_TamarackSimulatedDevice"))},
                                         {201, localizedText(QStringLiteral("LOC_TamarackLiveDevice"))}});
    appTypes->button(201)->setChecked(true);
    auto* lookupButton = new QPushButton(localizedText(QStringLiteral("LOC_TamarackLookUp")), initiate_);
    lookupButton->setObjectName(QStringLiteral("lookupButton"));
    entry->addWidget(lookupButton, 0, Qt::AlignRight);
    layout->addWidget(initiate_);

    lookup_ = new QWidget(this);
    lookup_->setObjectName(QStringLiteral("viewLookup"));
    auto* found = new QVBoxLayout(lookup_);
    auto* customerRow = new QHBoxLayout;
    customerName_ = new QLabel(lookup_);
    consentedImage_ = new QLabel(lookup_);
    consentedImage_->setObjectName(QStringLiteral("consentedImageView"));
    customerRow->addWidget(customerName_, 1);
    customerRow->addWidget(consentedImage_);
    found->addLayout(customerRow);
    // No consent button starts checked. Until the user picks one, concentType_ keeps its initial
    // value, and onSelectConcent refuses to send a request while that is NoConsentType.
    QButtonGroup* consentTypes =
        radioGroup(lookup_, found, {{300, localizedText(QStringLiteral("LOC_TamarackConsentCheck"))},
                                    {301, localizedText(QStringLiteral("LOC_TamarackConsentForcedCheck"))},
                                    {302, localizedText(QStringLiteral("LOC_TamarackConsentRevoke"))}});
    reason_ = new QTextEdit(lookup_);
    reason_->setObjectName(QStringLiteral("reasonOfConsent"));
    // The reason is sent as plain text, so formatting in pasted text is not accepted in the first
    // place.
    reason_->setAcceptRichText(false);
    reason_->setFixedHeight(60);
    found->addWidget(reason_);
    auto* consentButton = new QPushButton(localizedText(QStringLiteral("LOC_TamarackRequestConsent")), lookup_);
    consentButton->setObjectName(QStringLiteral("consentButton"));
    found->addWidget(consentButton, 0, Qt::AlignRight);
    lookup_->hide();
    layout->addWidget(lookup_);

    consent_ = new QWidget(this);
    consent_->setObjectName(QStringLiteral("viewConsent"));
    auto* consentLayout = new QVBoxLayout(consent_);
    consentStatus_ = new QLabel(consent_);
    auto* devicesButton = new QPushButton(localizedText(QStringLiteral("LOC_TamarackDevices")), consent_);
    devicesButton->setObjectName(QStringLiteral("deviceInfoButton"));
    consentLayout->addWidget(consentStatus_);
    consentLayout->addWidget(devicesButton, 0, Qt::AlignRight);
    consent_->hide();
    layout->addWidget(consent_);

    devices_ = new QWidget(this);
    devices_->setObjectName(QStringLiteral("viewDeviceInfo"));
    auto* deviceRow = new QHBoxLayout(devices_);
    deviceImage_ = new QLabel(devices_);
    deviceImage_->setObjectName(QStringLiteral("deviceInfoImage"));
    devicePopover_ = new QComboBox(devices_);
    devicePopover_->setObjectName(QStringLiteral("deviceInfoPopover"));
    deviceRow->addWidget(deviceImage_);
    deviceRow->addWidget(devicePopover_, 1);
    devices_->hide();
    layout->addWidget(devices_);

    errorView_ = new QWidget(this);
    errorView_->setObjectName(QStringLiteral("viewError"));
    auto* errorLayout = new QVBoxLayout(errorView_);
    errorMessage_ = new QLabel(errorView_);
    errorMessage_->setWordWrap(true);
    errorLayout->addWidget(errorMessage_);
    errorView_->hide();
    layout->addWidget(errorView_);

    auto* cancelButton = new QPushButton(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(cancelButton, 0, Qt::AlignRight);

    // Passing this as the context ends the connections with the sheet, so the lambdas can capture
    // it directly. The handler's callbacks have no such tie and need the weak pointer.
    connect(lookupTypes, &QButtonGroup::idClicked, this, [this](int tag) { onLookupType(tag); });
    connect(appTypes, &QButtonGroup::idClicked, this, [this](int tag) { onAPPType(tag); });
    connect(consentTypes, &QButtonGroup::idClicked, this, [this](int tag) { onConsentType(tag); });
    connect(lookupButton, &QPushButton::clicked, this, [this] { onSelectLookup(); });
    connect(consentButton, &QPushButton::clicked, this, [this] { onSelectConcent(); });
    connect(devicesButton, &QPushButton::clicked, this, [this] { onSelectDeviceInfo(); });
    // activated is emitted for a choice by the user only, so clearing and refilling the box in
    // onSelectDeviceInfo does not call the slot halfway through the list.
    connect(devicePopover_, &QComboBox::activated, this, [this](int index) { onClickDeviceInfoPopover(index); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

// Leaves exactly the given panel visible. The entry panel is hidden in every case, so the first
// result, a failed lookup included, takes the sheet past it.
void TSTamarackRequestViewController::showPanel(Panel panel) {
    initiate_->hide();
    lookup_->setVisible(panel == Panel::Lookup);
    errorView_->setVisible(panel == Panel::Error);
    consent_->setVisible(panel == Panel::Consent);
    devices_->setVisible(panel == Panel::Devices);
}

void TSTamarackRequestViewController::onLookupType(int tag) {
    static const char* const headers[] = {"ANI:", "Corvana ID:", "ZUID:"};
    // The check also guards the array index below: tags 100 to 102 become 0 to 2, which are both
    // the handler's lookup types and the positions in headers. For example 101 gives 1, CorvanaID,
    // and the label "Corvana ID:". A new type needs a change in all three places.
    if (tag < 100 || tag > 102)
        return;
    lookupType_ = tag - 100;
    advisorDetailsHeader_->setText(QLatin1String(headers[lookupType_]));
}

// Tag 200, the simulated device, gives 0 and 201, the live device, gives 1. Other tags leave the
// choice as it was.
void TSTamarackRequestViewController::onAPPType(int tag) {
    if (tag == 200 || tag == 201)
        appType_ = tag - 200;
}

// Mapped one by one because the buttons' order differs from the enum's: 300 is Check (1), 301 is
// ForceCheck (2) and 302 is Revoke (0). Subtracting 300, as the other groups do with their base,
// would send a revocation for a check.
void TSTamarackRequestViewController::onConsentType(int tag) {
    if (tag == 300)
        concentType_ = TSTamarackHandler::Check;
    else if (tag == 301)
        concentType_ = TSTamarackHandler::ForceCheck;
    else if (tag == 302)
        concentType_ = TSTamarackHandler::Revoke;
}

void TSTamarackRequestViewController::onSelectLookup() {
    // Taken before the request starts, as the reply can come after the sheet is destroyed.
    // Capturing this alone would not show that.
    const auto alive = weak_.weakPtr();
    handler()->getCustomerLookup(lookupType_, appType_, advisorDetails_->text(), caseId_->text(),
                                 [this, alive](const std::optional<QVariantMap>& customer, const std::optional<QVariantList>& consent,
                                               const platform::OptionalError& error) {
                                     // Widgets may be touched on the main thread only. The weak
                                     // pointer is tested inside this block rather than before it,
                                     // because the sheet can still go away while the block waits
                                     // in the queue.
                                     platform::Queue::main()->async([this, alive, customer, consent, error] {
                                         if (!alive.get())
                                             return;
                                         // A customer decides success: when one is present, the
                                         // error is not looked at.
                                         if (customer) {
                                             customerInfo_ = *customer;
                                             customerName_->setText(
                                                 platform::stringValue(customer->value(QStringLiteral("firstName"))) + QLatin1Char(' ') +
                                                 platform::stringValue(customer->value(QStringLiteral("lastName"))));
                                             showPanel(Panel::Lookup);
                                             // Only the first consent entry counts. The icon is
                                             // set when its consentStatus reads as true and the
                                             // image can be found; a missing or empty list sets
                                             // nothing.
                                             if (consent && !consent->isEmpty() &&
                                                 platform::boolValue(consent->first().toMap().value(QStringLiteral("consentStatus"))))
                                                 if (const auto icon = sessionViewImageNamed(QStringLiteral("greenFilledSuccessIcon_big")))
                                                     consentedImage_->setPixmap(QPixmap::fromImage(*icon));
                                             return;
                                         }
                                         // Reached whenever there is no customer, even without an
                                         // error; the message is then empty but the error panel
                                         // still appears.
                                         error_ = error;
                                         errorMessage_->setText(
                                             error ? platform::stringValue(error->userInfo().value(QStringLiteral("Message"))) : QString());
                                         showPanel(Panel::Error);
                                     });
                                 });
}

void TSTamarackRequestViewController::onSelectConcent() {
    if (concentType_ == NoConsentType) {
        // Queued so that the click's slot returns before the modal alert takes over. The alert
        // uses no member of the sheet, so it runs even if the sheet has gone; only raising the
        // window depends on it.
        platform::Queue::main()->async([this, alive = weak_.weakPtr()] {
            // The application comes to the front with the sheet's window.
            if (alive.get() && window()) {
                window()->raise();
                window()->activateWindow();
            }
            platform::Alert alert;
            alert.alertStyle = platform::AlertStyle::Critical;
            alert.messageText = localizedText(QStringLiteral("LOC_TamarackConsentTypeMissingTitle"));
            alert.informativeText = localizedText(QStringLiteral("LOC_TamarackConsentTypeMissingMessage"));
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
            platform::AlertPresenter::shared()->runModal(alert, nullptr);
        });
        return;
    }
    const auto alive = weak_.weakPtr();
    handler()->getCustomerConsentWithType(concentType_, reason_->toPlainText(),
                                          [this, alive](const std::optional<QVariantMap>& consent, const platform::OptionalError& error) {
                                              // Tested on the reply's own queue, which is fine as
                                              // it reads only the arguments. With an error, or
                                              // without consent information, the sheet keeps its
                                              // panel and its stored consent.
                                              if (!consent || error)
                                                  return;
                                              platform::Queue::main()->async([this, alive, consent] {
                                                  if (!alive.get())
                                                      return;
                                                  consentInfo_ = *consent;
                                                  consentStatus_->setText(
                                                      platform::stringValue(consent->value(QStringLiteral("consentStatus"))));
                                                  showPanel(Panel::Consent);
                                              });
                                          });
}

void TSTamarackRequestViewController::onSelectDeviceInfo() {
    const auto alive = weak_.weakPtr();
    handler()->getDeviceInfoWithHandler([this, alive](const std::optional<QVariantList>& devices, const platform::OptionalError&) {
        // The test for an empty list is what lets first() below be called without a check of its
        // own.
        if (!devices || devices->isEmpty())
            return;
        platform::Queue::main()->async([this, alive, devices = *devices] {
            if (!alive.get())
                return;
            // Both are emptied together, so a repeated request replaces the earlier devices and
            // the rows start again at 0.
            deviceInfo_.clear();
            devicePopover_->clear();
            // The first device is selected and pictured straight away, without waiting for a
            // choice in the popover.
            selectedDeviceInfo_ = devices.first().toMap();
            setDeviceImage(platform::stringValue(selectedDeviceInfo_.value(QStringLiteral("model"))));
            for (const QVariant& entry : devices) {
                const QVariantMap device = entry.toMap();
                if (!device.contains(QStringLiteral("name")))
                    continue;
                // The device and its row are added as a pair, after entries without a name are
                // skipped, so row n of the popover is element n of deviceInfo_. With a named, an
                // unnamed and another named device, row 1 is the third entry of the reply and
                // element 1 of deviceInfo_.
                deviceInfo_.append(device);
                devicePopover_->addItem(platform::stringValue(device.value(QStringLiteral("name"))));
            }
            showPanel(Panel::Devices);
        });
    });
}

// The index counts rows of the popover and is valid for deviceInfo_ only, not for the list the
// handler returned. An index outside it, such as -1 for no row, changes nothing.
void TSTamarackRequestViewController::onClickDeviceInfoPopover(int index) {
    if (index < 0 || index >= deviceInfo_.size())
        return;
    selectedDeviceInfo_ = deviceInfo_.at(index).toMap();
    setDeviceImage(platform::stringValue(selectedDeviceInfo_.value(QStringLiteral("model"))));
}

// Finds the uniform types registered for the model code and uses the first one, both for the
// picture and for the deviceType property.
void TSTamarackRequestViewController::setDeviceImage(const QString& modelCode) {
    const QStringList types = platform::UniformTypes::typesWithTag(modelCode, platform::UniformTypes::DeviceModelCodeTagClass);
    if (types.isEmpty())
        return;
    // The generic type becomes an empty string here and is put back for the image lookup on the
    // next line. The picture is therefore the generic device, while the property stays empty to
    // tell it from a recognised model.
    const QString type = types.first() == GenericDeviceType ? QString() : types.first();
    const auto image = TSStringImageTransform::transformedValue(type.isEmpty() ? GenericDeviceType : type);
    if (image)
        deviceImage_->setPixmap(QPixmap::fromImage(*image));
    deviceImage_->setProperty("deviceType", type);
}

void TSTamarackRequestViewController::cancel() {
    // The shared handler outlives the sheet, so its lookup has to be cleared here or this
    // customer's state would still be there for the next sheet.
    handler()->reset();
    customerInfo_.clear();
    consentInfo_.clear();
    selectedDeviceInfo_.clear();
    deviceInfo_.clear();
    // window() returns the widget itself when it is top level. Embedded in another window, the
    // sheet closes that whole window and not just its own area.
    if (window() != this)
        window()->close();
    else
        close();
}

} // namespace tessera
