#include "app/requestflow/TSOSSelectionViewController.h"

#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/DeviceListTableCell.h"
#include "app/requestflow/TSJoinScreenSharing.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/signin/TSUserSession.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/SessionViewImages.h"
#include "app/views/SmallWindowsAndFields.h"
#include "frameworks/networking/LTUtility.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/ui/Legibility.h"
#include "platform/Value.h"
#include "platform/ui/Accessibility.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QIcon>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessera {

namespace {

// A tile's button: no frame of its own, a ring of the colour while it has the keyboard.
QString tileButtonStyle(const QColor& ring) {
    return QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 4px; background: transparent; }"
                          "QPushButton:focus { border-color: %1; }")
        .arg(ring.name(QColor::HexArgb));
}

const char* const Function = "TSOSSelectionViewController";
namespace Keys = BastionSessionDetailsKeys;

constexpr int RowHeight = 50;
constexpr int TableHeight = 284;
constexpr int CloudIconTagBase = 9898;

// The devices of a system, as the table lists them.
bool runsOS(const Device& device, OS os) {
    switch (os) {
    case OS::iOS:
        return device.osType == QLatin1String("iOS") || device.osType == QLatin1String("iPadOS");
    case OS::macOS:
        return device.osType == QLatin1String("macOS");
    case OS::visionOS:
        return device.osType == QLatin1String("visionOS");
    }
    return false;
}

bool userSessionFlag(const char* key) {
    const QVariant value = TSUserSession::currentSession()->info().value(QLatin1String(key));
    return platform::isBool(value) && value.toBool();
}

} // namespace

TSOSSelectionViewController::TSOSSelectionViewController(std::shared_ptr<RequestFlowApplication> application, QWidget* parent)
    : QWidget(parent), application_(std::move(application)) {
    setObjectName(Identifier);
    buildInterface();
    TS_LOG_INFO_IN(Function, "TSOSSelectionViewController.cpp viewDidLoad()");
    TS_LOG_INFO_IN(Function, "getAdvisorProfile()");
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    advisorProfile_ = platform::isDictionary(profile) ? profile.toMap() : QVariantMap();

    const platform::WeakPtr<TSOSSelectionViewController> weak = weak_.weakPtr();
    // The notification may come on any thread: the flag changes on the main queue.
    unmaskObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        DoNotMaskCustomerCorvanaIDNotification, nullptr, [weak](const platform::Notification&) {
            platform::postToUnlessCurrent(weak, [](TSOSSelectionViewController& screen) { screen.maskCustomerCorvanaID_ = false; });
        });

    // The presenter calls these on the main queue.
    errors_.stopProgressIndicator = [weak] {
        if (auto* screen = weak.get())
            screen->stopProgressIndicator();
    };
    errors_.window = [weak]() -> QWidget* {
        auto* screen = weak.get();
        return screen ? screen->window() : nullptr;
    };
    errors_.showErrorSheet = [weak](const QString& title, const QString& message) {
        auto* screen = weak.get();
        if (!screen)
            return;
        platform::Alert alert;
        alert.messageText = title;
        alert.informativeText = message;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
        platform::AlertPresenter::shared()->beginSheetModal(alert, screen->window(), nullptr);
    };
    errors_.context = [weak] {
        RequestFlowErrorContext context;
        context.retailUnit = TSUserSession::currentSession()->isRetailUnit();
        if (auto* screen = weak.get()) {
            context.advisorProfile = screen->advisorProfile_;
            context.loggedInNimbraID = screen->loggedInNimbraID_;
        }
        return context;
    };
}

TSOSSelectionViewController::~TSOSSelectionViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(unmaskObserver_);
}

void TSOSSelectionViewController::buildInterface() {
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(localizedText(QStringLiteral("LOC_CustomerOperatingSystemSelectionTitle")), this);
    title_->setObjectName(QStringLiteral("lblOSSelectionTitle"));
    title_->setAccessibleName(localizedText(QStringLiteral("LOC_CustomerOperatingSystemSelectionTitle")));
    layout->addWidget(title_);

    tiles_ = new QFrame(this);
    tiles_->setObjectName(QStringLiteral("osSelectionViewContainerView"));
    tiles_->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(tiles_);
    const auto makeTile = [this, row](Tile& tile, const QString& name, const QString& image) {
        tile.view = new QFrame(tiles_);
        tile.view->setObjectName(name + QStringLiteral("View"));
        tile.view->setFrameShape(QFrame::Box);
        tile.view->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(tile.view);
        tile.image = new QLabel(tile.view);
        tile.image->setObjectName(QStringLiteral("imgView") + name);
        tile.image->setProperty("imageName", image);
        tile.image->hide();
        // The tile's picture is its button: a click on it selects.
        tile.button = new QPushButton(tile.view);
        tile.button->setObjectName(name + QStringLiteral("Button"));
        tile.button->setFlat(true);
        platform::Accessibility::setOneOfSeveral(tile.button, true);
        tile.button->setCheckable(true);
        tile.button->setIconSize(QSize(48, 48));
        // No frame of its own; its ring while it has the keyboard is drawn
        // in a colour of its tile's (styleTiles).
        tile.button->setStyleSheet(tileButtonStyle(Qt::transparent));
        tile.caption = new QLabel(tile.view);
        // The requirement is a sentence: it wraps inside its tile, never cut.
        tile.caption->setWordWrap(true);
        tile.deviceCount = new QLabel(tile.view);
        column->addWidget(tile.image);
        column->addWidget(tile.button);
        column->addWidget(tile.caption);
        column->addWidget(tile.deviceCount);
        row->addWidget(tile.view);
    };
    makeTile(iOS_, QStringLiteral("iOS"), QStringLiteral("iOSIcon_normal"));
    makeTile(macOS_, QStringLiteral("macOS"), QStringLiteral("macOSIcon_normal"));
    makeTile(visionOS_, QStringLiteral("visionOS"), QStringLiteral("iOSIcon_normal"));
    connect(iOS_.button, &QPushButton::clicked, this, [this] { iOSButtonClicked(); });
    connect(macOS_.button, &QPushButton::clicked, this, [this] { macOSButtonClicked(); });
    connect(visionOS_.button, &QPushButton::clicked, this, [this] { visionOSButtonClicked(); });
    layout->addWidget(tiles_);

    table_ = new QTableWidget(0, 1, this);
    table_->setObjectName(QStringLiteral("deviceListTableView"));
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(RowHeight);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setAccessibleName(SSRAccessibility::operatingSystemString());
    layout->addWidget(table_);

    signing_ = new QWidget(this);
    signing_->setObjectName(QStringLiteral("signingProgressView"));
    auto* signingRow = new QHBoxLayout(signing_);
    progress_ = new QProgressBar(signing_);
    progress_->setObjectName(QStringLiteral("progressIndicator"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    signingRow->addWidget(progress_);
    layout->addWidget(signing_);

    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(localizedText(QStringLiteral("LOC_BackButtonTitle")), this);
    back_->setObjectName(QStringLiteral("btnBack"));
    back_->setAccessibleName(localizedText(QStringLiteral("LOC_BackButtonTitle")));
    connect_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSConnectTitle")), this);
    connect_->setObjectName(QStringLiteral("connectButton"));
    connect_->setAccessibleName(SSRAccessibility::connectButton());
    connect_->setDefault(true);
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(connect_);
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, [this] { backButtonPressed(); });
    connect(connect_, &QPushButton::clicked, this, [this] { connectButtonPressed(); });
}

const TSOSSelectionViewController::Tile& TSOSSelectionViewController::tile(OS os) const {
    switch (os) {
    case OS::iOS:
        return iOS_;
    case OS::macOS:
        return macOS_;
    case OS::visionOS:
        return visionOS_;
    }
    return iOS_;
}

QWidget* TSOSSelectionViewController::selfsureScrollView() const {
    return table_;
}

void TSOSSelectionViewController::setUpUI() {
    TS_LOG_INFO_IN(Function, "setUpUI()");
    visionOSEnabled_ = userSessionFlag("visionOSEnabled");
    macOS_.deviceCount->setText(QuarkUtil::getDeviceCountString(deviceCountForOS(corvanaIDDetail, OS::macOS)));
    iOS_.deviceCount->setText(QuarkUtil::getDeviceCountString(deviceCountForOS(corvanaIDDetail, OS::iOS)));
    visionOS_.deviceCount->setText(QuarkUtil::getDeviceCountString(deviceCountForOS(corvanaIDDetail, OS::visionOS)));
    iOS_.caption->setText(localizedText(QStringLiteral("LOC_iOSDeviceValidVersion")));
    macOS_.caption->setText(localizedText(QStringLiteral("LOC_macOSDeviceValidVersion")));
    visionOS_.caption->setText(localizedText(QStringLiteral("LOC_visionOSDeviceValidVersion")));
    for (const Tile* tile : {&macOS_, &iOS_, &visionOS_}) {
        tile->caption->setAccessibleName(tile->caption->text());
        tile->button->setAccessibleName(tile->caption->text());
    }
    visionOS_.view->setHidden(!visionOSEnabled_);
    const bool verified = corvanaIDDetail && corvanaIDDetail->isSelfsureVerified;
    showSelfsureDeviceList(verified);
    selectOS(corvanaIDDetail && corvanaIDDetail->iOSAccess ? OS::iOS : OS::macOS);
    stopProgressIndicator();
    TS_LOG_INFO_IN(Function, "Is 'Selfsure Verified'?: %@", verified ? QStringLiteral("true") : QStringLiteral("false"));
}

void TSOSSelectionViewController::selectOS(OS os) {
    visionOSEnabled_ = userSessionFlag("visionOSEnabled");
    selectedOS_ = os;
    styleTiles();
    const bool verified = corvanaIDDetail && corvanaIDDetail->isSelfsureVerified;
    for (const OS each : {OS::iOS, OS::macOS, OS::visionOS}) {
        const bool hidden = each != os || (verified && deviceCountForOS(corvanaIDDetail, each) > 0);
        tile(each).deviceCount->setHidden(hidden || visionOSEnabled_);
    }
    if (verified) {
        sortedArray_.clear();
        for (const Device& device : devices)
            if (runsOS(device, os))
                sortedArray_.push_back(device);
        TS_LOG_INFO_IN(Function, "List of devices for selected OS = %lld devices", qint64(sortedArray_.size()));
        reloadTable();
    }
    for (const OS each : {OS::iOS, OS::macOS, OS::visionOS})
        tile(each).button->setChecked(each == os);
}

void TSOSSelectionViewController::styleTiles() {
    static const char* const names[] = {"", "selectiOSView()", "selectMacOSView()", "selectVisionOSView()"};
    TS_LOG_INFO_IN(Function, "%s", names[int(selectedOS_)]);
    const QPalette palette = this->palette();
    for (const OS each : {OS::iOS, OS::macOS, OS::visionOS}) {
        const Tile& tile = this->tile(each);
        const bool selected = each == selectedOS_;
        // Texts and picture stand out of the tile, chosen or not: the chosen
        // tile is the selection's colour, darkened where white would not read on it.
        const QColor chosen = platform::ui::legibleOn(Qt::white, palette.color(QPalette::Highlight));
        const QColor under = selected ? chosen : palette.color(QPalette::Window);
        QPalette tilePalette = tile.view->palette();
        tilePalette.setColor(QPalette::Window, selected ? chosen : QColor(Qt::transparent));
        tilePalette.setColor(QPalette::WindowText, platform::ui::legibleOn(under, palette.color(QPalette::WindowText)));
        tile.view->setPalette(tilePalette);
        QPalette captionPalette = tile.caption->palette();
        captionPalette.setColor(QPalette::WindowText,
                                platform::ui::legibleOn(under, selected ? (each == OS::macOS ? QColor(Qt::white) : palette.color(QPalette::HighlightedText))
                                                                        : palette.color(QPalette::WindowText)));
        tile.caption->setPalette(captionPalette);
        // The focus ring stands out of the tile (the style's focus on a flat
        // button is barely seen): the selection's colour on a plain tile,
        // the picture's on the chosen one.
        tile.button->setStyleSheet(tileButtonStyle(selected ? platform::ui::legibleOn(under, Qt::white) : palette.color(QPalette::Highlight)));
        if (const auto image = sessionViewImageNamed(tile.image->property("imageName").toString())) {
            const QPixmap tinted =
                QPixmap::fromImage(imageTintWithColor(*image, platform::ui::legibleOn(under, selected ? QColor(Qt::white) : QColor(Qt::gray)), 1.0));
            tile.image->setPixmap(tinted);
            tile.button->setIcon(QIcon(tinted));
        }
    }
    const bool counts = corvanaIDDetail && corvanaIDDetail->devices;
    connect_->setEnabled(counts && deviceCountForOS(corvanaIDDetail, selectedOS_) > 0);
    if (const auto environment = application_->environment())
        environment->setConnectingToVisionPro(selectedOS_ == OS::visionOS);
}

void TSOSSelectionViewController::iOSButtonClicked() {
    if (selectedOS_ != OS::iOS)
        selectOS(OS::iOS);
    else
        iOS_.button->setChecked(true);
}

void TSOSSelectionViewController::macOSButtonClicked() {
    if (selectedOS_ != OS::macOS)
        selectOS(OS::macOS);
    else
        macOS_.button->setChecked(true);
}

void TSOSSelectionViewController::visionOSButtonClicked() {
    if (selectedOS_ != OS::visionOS)
        selectOS(OS::visionOS);
    else
        visionOS_.button->setChecked(true);
}

void TSOSSelectionViewController::showSelfsureDeviceList(bool shown) {
    TS_LOG_INFO_IN(Function, shown ? "showSelfsureDeviceList()" : "hideSelfsureDeviceList()");
    table_->setVisible(shown);
    table_->setFixedHeight(shown ? TableHeight : 0);
}

void TSOSSelectionViewController::reloadTable() {
    table_->setRowCount(0);
    table_->setRowCount(int(sortedArray_.size()));
    for (int row = 0; row < int(sortedArray_.size()); ++row) {
        auto* cell = new DeviceListTableCell;
        cell->setObjectName(DeviceListTableCell::Identifier);
        cell->configure(sortedArray_[std::size_t(row)]);
        cell->imgViewCloudIcon()->setProperty("tag", row + CloudIconTagBase);
        table_->setCellWidget(row, 0, cell);
    }
}

void TSOSSelectionViewController::backButtonPressed() {
    maskCustomerCorvanaID_ = true;
    if (delegate)
        delegate->didPressBack();
}

void TSOSSelectionViewController::connectButtonPressed() {
    TS_LOG_DEBUG_IN(Function, "connectButtonPressed(_:)");
    connect_->setEnabled(false);
    if (selectedOS_ == OS::visionOS) {
        showVisionOSWarningAlert();
        return;
    }
    identityAccountCheck();
}

void TSOSSelectionViewController::showVisionOSWarningAlert() {
    TS_LOG_ERROR_IN(Function, "showVisionOSWarningAlert()");
    const auto environment = application_->environment();
    if (!environment)
        return;
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    alert.messageText = localizedText(QStringLiteral("LOC_VisionOSWarning"));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSConnectTitle")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    platform::AlertPresenter::shared()->runModal(alert, [weak = weak_.weakPtr(), environment](int response) {
        auto* screen = weak.get();
        if (!screen)
            return;
        if (response != platform::AlertFirstButtonReturn) {
            environment->setConnectingToVisionPro(false);
            screen->connect_->setEnabled(true);
            return;
        }
        screen->identityAccountCheck();
        environment->setConnectingToVisionPro(true);
    });
}

void TSOSSelectionViewController::identityAccountCheck() {
    if (delegate)
        delegate->startScreenSharingSession(selectedOS_);
    platform::OptionalError error;
    const std::optional<QString> accounts = TSUserSession::currentSession()->loggedInNimbraID(&error);
    if (!accounts) {
        TS_LOG_ERROR_IN(Function, "Failed to get Logged In Nimbra Id: %@",
                        error ? platform::description(*error) : QStringLiteral("no account"));
        connect_->setEnabled(true);
        // No account could be read: none is signed in now, which the alert of
        // error 1015 tells the advisor, and nothing older is checked in its place.
        loggedInNimbraID_ = QString();
        errors_.displayError(platform::Error(QStringLiteral("com.corvana.Halyard"), 1015), std::nullopt);
        return;
    }
    loggedInNimbraID_ = accounts;
    if (!loggedInNimbraID_->isEmpty()) {
        TS_LOG_INFO_IN(Function, "connectButtonPressed(_:)");
        if (checkNimbraIdExistIsValid(loggedInNimbraID_, advisorProfile_)) {
            verifyConnectionParametersAndCreateSession();
            return;
        }
        TS_LOG_ERROR_IN(Function, "Nimbra Id doesn't exist in valid Nimbra Id's list");
        connect_->setEnabled(true);
        errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")));
        return;
    }
    connect_->setEnabled(true);
    TS_LOG_INFO_IN(Function, "Error=Tessera sign in failure.");
    errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")));
}

void TSOSSelectionViewController::verifyConnectionParametersAndCreateSession() {
    TS_LOG_INFO_IN(Function, "verifyConnectionParametersAndCreateSession()");
    const std::optional<QString> identifier = formattedCorvanaId(corvanaIDDetail);
    if (!identifier || !TSUtility::validateCorvanaId(*identifier)) {
        TS_LOG_ERROR_IN(Function, "Customer's Corvana ID is either not found or invalid");
        return;
    }
    startProgressIndicator();
    const OS os = selectedOS_;
    // The check runs on the pool; only its outcome comes back to the screen.
    platform::Queue::global()->async([weak = weak_.weakPtr(), identifier = *identifier, os] {
        TSUtility::validateCorvanaID(identifier, [weak, identifier, os](qint64 mac, qint64 mobile, bool status) {
            TS_LOG_DEBUG_IN(Function, "macOS Response Code=%lld, iOSResponse Code=%lld, validation status=%@", mac, mobile,
                            status ? QStringLiteral("true") : QStringLiteral("false"));
            const qint64 code = os == OS::macOS ? mac : mobile;
            TS_LOG_INFO_IN(Function, "Response Code=%lld", code);
            TS_LOG_INFO_IN(Function, "iOS Response Code=%lld", mobile);
            if (code == ResponseCodes::valid) {
                platform::postToUnlessCurrent(weak, [](TSOSSelectionViewController& screen) { screen.accountValid(); });
                return;
            }
            if (code == 2) {
                TS_LOG_ERROR_IN(Function, "Verify Corvana ID error=Unknown Error");
                TSEventManager::logEventWithEventId(3040, identifier);
            } else if (code == ResponseCodes::notValid) {
                TS_LOG_ERROR_IN(Function, "Verify Corvana ID error=Corvana ID is not valid.");
                TSEventManager::logEventWithEventId(3039, identifier);
            }
            // The alert's presenter stops the progress first.
            platform::postToUnlessCurrent(weak, [](TSOSSelectionViewController& screen) {
                screen.errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_CorvanaIdInvalidMessage")));
            });
        });
    });
}

void TSOSSelectionViewController::accountValid() {
    TS_LOG_DEBUG_IN(Function, "Valid Corvana ID Entered");
    const QString identifier = formattedCorvanaId(corvanaIDDetail).value_or(QString());
    TSEventManager::logEventWithEventId(3038, identifier);
    QVariantMap details = detailsForScreenSharingRequest(deviceCountForOS(corvanaIDDetail, selectedOS_));
    const QVariant caseId = details.value(Keys::caseId);
    if (!platform::isString(caseId) || caseId.toString().isEmpty())
        details.insert(Keys::caseId, caseIDForRequest(TSUserSession::currentSession()->isRetailUnit(), corvanaIDDetail));

    const QVariantMap host = readRequestWindowFacts(requestWindow).hostRequest;
    if (platform::stringValue(host.value(Keys::joinSsFlag)) == QLatin1String("YES") &&
        platform::isString(host.value(Keys::ssType)) && host.value(Keys::ssType).toString() == StandaloneDetails::ts) {
        if (!identifier.isEmpty()) {
            TS_LOG_INFO_IN(Function, "Joining screensharing session");
            QVariantMap join = host;
            join.insert(Keys::customerCorvanaId, identifier);
            join.insert(Keys::iOSSession, selectedOS_ == OS::macOS ? QStringLiteral("NO") : QStringLiteral("YES"));
            application_->joins()->joinScreenSharingWithDictionary(join);
            closeWindow();
        }
        return;
    }
    validateHelmswayCustomer(details);
}

QVariantMap TSOSSelectionViewController::detailsForScreenSharingRequest(qint64 deviceCount) {
    RequestDetailsInputs inputs;
    inputs.identifier = formattedCorvanaId(corvanaIDDetail);
    inputs.window = readRequestWindowFacts(requestWindow);
    inputs.standalone = application_->mode()->isStandalone();
    inputs.standaloneAccess = application_->isAdvisorHasStandaloneAccess();
    inputs.retailUnit = TSUserSession::currentSession()->isRetailUnit();
    inputs.detail = corvanaIDDetail;
    inputs.selectedOS = selectedOS_;
    inputs.deviceCount = deviceCount;
    inputs.phoneNumberAccess = TSUtility::isPhoneNumberAccessEnabledForAdvisor().value_or(false);
    inputs.phoneNumber = [](const QString& identifier) { return LTUtility::sharedUtility().getPhoneNumberCorvanaIDFromIXSAPI(identifier); };
    return tessera::detailsForScreenSharingRequest(inputs);
}

void TSOSSelectionViewController::validateHelmswayCustomer(const QVariantMap& details) {
    TS_LOG_INFO_IN(Function, "validateHelmswayCustomer(with:)");
    platform::OptionalError error;
    if (!TSUtility::validateForTesseraMandatoryFields(details, &error)) {
        TS_LOG_INFO_IN(Function, "Helmsway Customre Validation Status=Failed");
        TS_LOG_ERROR_IN(Function, "Error in verification of mandatory parameters=%@",
                        error ? platform::description(*error) : QString());
        stopProgressIndicator();
        return;
    }
    TS_LOG_INFO_IN(Function, "Helmsway Customer Validation Status=true");
    if (selectedOS_ == OS::macOS)
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SessionType.macOS_Session"), Identifier,
                                                         QStringLiteral("macOS Session"));
    else
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SessionType.iOS_Session"), Identifier,
                                                         QStringLiteral("iOS Session"));
    TS_LOG_INFO_IN(Function, "Input parameters are valid, initiating SSR request");
    initiateTSStartOperation(details);
}

void TSOSSelectionViewController::initiateTSStartOperation(const QVariantMap& details) {
    TS_LOG_DEBUG_IN(Function, "initiateTSStartOperation(paramsDictionary:)");
    const auto operation = TSOperation::operationWithID(QStringLiteral("1000"), details);
    if (!operation) {
        // Nothing can start the session: the spinner ends with the alert of
        // a failed session creation.
        errors_.displayError(platform::Error(QStringLiteral("TWSResponse"), 1000), std::nullopt);
        return;
    }
    // The start's outcome is handled on the main queue, where the screen lives.
    operation->excecuteWithCompletionHandler([weak = weak_.weakPtr(), details](const QVariant& result, const platform::OptionalError& error) {
        platform::postToUnlessCurrent(weak, [result, error, details](TSOSSelectionViewController& screen) {
            screen.startOperationCompleted(result, error, details);
        });
    });
}

void TSOSSelectionViewController::startOperationCompleted(const QVariant& result, const platform::OptionalError& error,
                                                          const QVariantMap& details) {
    stopProgressIndicator();
    if (error) {
        TS_LOG_ERROR_IN(Function, "SSR initiation error code=%lld", error->code());
        TS_LOG_ERROR_IN(Function, "SSR initiation error domain=%@", error->domain());
        TS_LOG_ERROR_IN(Function, "SSR initiation error message=%@", error->localizedDescription());
        if (error->code() == 1106) {
            TSUtility::showInfoSecAlert();
            return;
        }
        if (error->domain() == QLatin1String("TWSResponse") && error->code() == -1) {
            errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_CorvanaIdInvalidMessage")));
            return;
        }
        errors_.displayError(error, std::nullopt);
        return;
    }
    const QVariantMap reply = platform::isDictionary(result) ? result.toMap() : QVariantMap();
    const QVariant codeValue = reply.value(QStringLiteral("responseCode"));
    if (!platform::isInteger(codeValue)) {
        TS_LOG_ERROR_IN(Function, "SSR initiation Error=Could not parse response");
        return;
    }
    const qint64 code = platform::integerValue(codeValue);
    TS_LOG_INFO_IN(Function, "SSR initiation response code=%lld", code);
    if (code == 1092) {
        TS_LOG_ERROR_IN(Function, "SSR initiation error=Invalid_Phone_Number_Error");
        errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_InvalidPhoneNumberMessage")));
    } else if (code == 1091) {
        TS_LOG_ERROR_IN(Function, "SSR initiation error=Invalid_Country_Code");
        errors_.displayError(std::nullopt, localizedText(QStringLiteral("LOC_InvalidCountryCodeMessage")));
    } else if (code == 0) {
        platform::postToUnlessCurrent(weak_.weakPtr(), [reply, details](TSOSSelectionViewController& screen) {
            screen.addScreenSharingRequest(reply, details);
        });
    } else {
        const QVariant message = reply.value(QStringLiteral("responseMessage"));
        TS_LOG_ERROR_IN(Function, "SSR initiation error=%@", platform::description(message));
        if (message.isValid()) {
            const platform::Error error(QStringLiteral("TWSResponse"), code, platform::stringValue(message));
            TS_LOG_ERROR_IN(Function, "Add Session=%@ initiateTSStartOperation(paramsDictionary:)",
                            platform::description(QVariant(error.userInfo())));
            errors_.displayError(error, std::nullopt);
        } else {
            errors_.displayError(std::nullopt, std::nullopt);
        }
    }
}

void TSOSSelectionViewController::addScreenSharingRequest(const QVariantMap& response, const QVariantMap& details) {
    const QVariant merge = response.value(QStringLiteral("mergeParams"));
    std::optional<QVariantMap> info;
    if (platform::isDictionary(merge)) {
        info = merge.toMap();
        if (details.contains(Keys::iOSSession))
            info->insert(Keys::iOSSession, details.value(Keys::iOSSession));
        else
            info->remove(Keys::iOSSession);
    }
    const RequestWindowFacts facts = readRequestWindowFacts(requestWindow);
    if (!application_->mode()->isStandalone() && application_->isAdvisorHasStandaloneAccess() && facts.standaloneSessionFromQuillet) {
        TS_LOG_INFO_IN(Function, "Session initiated from Quillet");
        if (info)
            info->insert(QStringLiteral("isStandAloneSesionFromQuillet"), true);
    }
    if (facts.trainingSessionInitiated) {
        TS_LOG_INFO_IN(Function, "This is a training session");
        if (platform::isDictionary(facts.trainingSessionInfo)) {
            if (info) {
                const QVariantMap training = facts.trainingSessionInfo.toMap();
                if (training.contains(Keys::isTrainingSession))
                    info->insert(Keys::isTrainingSession, training.value(Keys::isTrainingSession));
                else
                    info->remove(Keys::isTrainingSession);
            }
        } else {
            TS_LOG_ERROR_IN(Function, "Training session Error=Could not find session information");
        }
    }
    const QVariant returnParams = response.value(QStringLiteral("returnParams"));
    if (platform::isDictionary(returnParams))
        processDetailsForSelfsure(returnParams.toMap());

    if (const auto window = application_->activeWindowController()) {
        if (corvanaIDDetail && corvanaIDDetail->isSelfsureVerified) {
            TS_LOG_INFO_IN(Function, "Masking Corvana ID in UI");
            window->setMaskCorvanaID();
        } else {
            const QVariant sessionId = returnParams.toMap().value(QStringLiteral("sessionId"));
            window->assignWindowIDForSession(platform::isString(sessionId) ? sessionId.toString() : QString());
        }
    }
    TS_LOG_INFO_IN(Function, "Adding SS request");
    if (const auto request = TSScreenSharingRequest::requestWithInfo(info.value_or(QVariantMap()))) {
        request->addSessionWithInfo(info.value_or(QVariantMap()));
        application_->windows()->addScreenSharingRequest(request);
    }
    closeWindow();
}

void TSOSSelectionViewController::processDetailsForSelfsure(const QVariantMap& returnParams) {
    const QVariantMap details = selfsureDetails(returnParams, corvanaIDDetail, maskCustomerCorvanaID_);
    const QString windowIdentifier = readRequestWindowFacts(requestWindow).windowIdentifier;
    if (windowIdentifier.isEmpty())
        return;
    TSUserSession::currentSession()->changeInfoValue(SelfsureKeys::windowList, [&](const QVariant& current) -> std::optional<QVariant> {
        return windowListWithEntry(current, windowIdentifier, details);
    });
}

void TSOSSelectionViewController::startProgressIndicator() {
    TS_LOG_INFO_IN(Function, "startProgressIndicator()");
    // At once on the screen's queue: the tiles set in the same turn are never
    // drawn beside a bar that has already stopped.
    platform::postToUnlessCurrent(weak_.weakPtr(), [](TSOSSelectionViewController& screen) {
        screen.progress_->show();
        screen.signing_->show();
    });
}

void TSOSSelectionViewController::stopProgressIndicator() {
    TS_LOG_INFO_IN(Function, "stopProgressIndicator()");
    platform::postToUnlessCurrent(weak_.weakPtr(), [](TSOSSelectionViewController& screen) {
        screen.progress_->hide();
        screen.signing_->hide();
    });
}

void TSOSSelectionViewController::closeWindow() {
    TS_LOG_INFO_IN(Function, "closeWindow()");
    platform::postTo(weak_.weakPtr(), [](TSOSSelectionViewController& screen) { screen.window()->close(); });
}

} // namespace tessera
