#include "app/sharedsettings/window/SharedSettingsOSSelectionViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/DeviceListTableCell.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/KeyboardAwareGroupManager.h"
#include "app/views/KeyboardAwareGroupView.h"
#include "app/views/SessionViewImages.h"
#include "platform/Value.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/NamedWidget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessera {
namespace {

constexpr const char* OSScreen = "SharedSettingsOSSelectionViewController";

bool isIOSFamily(const QString& osType) {
    return osType == QLatin1String("iOS") || osType == QLatin1String("iPadOS");
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A click anywhere on a choice's box (its picture, its texts) chooses it, as
// a click on its button does.
class ChoiceBoxClicks : public QObject {
public:
    ChoiceBoxClicks(QWidget* box, QAbstractButton* button) : QObject(box), button_(button) { box->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            button_->isEnabled()) {
            button_->click();
            return true;
        }
        return false;
    }

private:
    QAbstractButton* button_;
};

} // namespace

SharedSettingsOSSelectionViewController::SharedSettingsOSSelectionViewController(std::shared_ptr<const ApplicationMode> mode)
    : SharedSettingsScreen(OSScreen), viewModel_(std::make_shared<SharedSettingsOSSelectionViewModel>(std::move(mode))),
      keyboardAwareManagerObj_(std::make_unique<KeyboardAwareGroupManager>()) {
    mainQueue_.check("the system choice");
    build();
}

SharedSettingsOSSelectionViewController::~SharedSettingsOSSelectionViewController() {
    mainQueue_.check("the system choice");
    statusObservation_.stop();
}

void SharedSettingsOSSelectionViewController::build() {
    using platform::ui::namedWidget;
    QWidget* root = root_;
    auto* column = new QVBoxLayout(root);
    namedWidget<QLabel>(root, "lblOSSelectionTitle", column);
    auto* container = namedWidget(root, "osSelectionViewContainer", column);
    auto* containerRow = new QHBoxLayout(container);
    auto* group = namedWidget<KeyboardAwareGroupView>(container, "containerOSView", containerRow);
    auto* groupRow = new QHBoxLayout(group);
    const auto makeBox = [&](const char* box, const char* icon, const char* imageName, const char* caption, const char* button,
                             const char* count) {
        auto* view = namedWidget(group, box, groupRow);
        auto* boxColumn = new QVBoxLayout(view);
        auto* picture = namedWidget<QLabel>(view, icon, boxColumn);
        if (const auto image = sessionViewImageNamed(QLatin1String(imageName)))
            picture->setPixmap(QPixmap::fromImage(
                imageTintWithColor(*image, platform::ui::legibleOn(container->palette().color(QPalette::Window), QColor(Qt::gray)), 1.0)));
        auto* radio = new KeyboardAwareGroupViewButton(QString(), view);
        radio->setObjectName(QLatin1String(button));
        boxColumn->addWidget(radio);
        namedWidget<QLabel>(view, caption, boxColumn);
        namedWidget<QLabel>(view, count, boxColumn);
        new ChoiceBoxClicks(view, radio);
        return radio;
    };
    btniOS_ = makeBox("iOSView", "imgViewiOS", "iOSIcon_normal", "btniOSDeviceCount", "btniOS", "labeliOSDeviceCount");
    btnMacOS_ = makeBox("macOSView", "imgViewmacOS", "macOSIcon_normal", "btnMacOSDeviceCount", "btnMacOS", "labelMacOSDeviceCount");
    group->setAllButtons({btniOS_, btnMacOS_});

    auto* scroll = namedWidget<QScrollArea>(root, "scrollViewDeviceList", column);
    scroll->setWidgetResizable(true);
    auto* table = new QTableWidget(0, 1);
    table->setObjectName(QStringLiteral("deviceListTableView"));
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(RowHeight);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    scroll->setWidget(table);
    namedWidget<QLabel>(root, "lblNoDeviceList", column)->setWordWrap(true);
    namedWidget<QLabel>(root, "lblInformationMessage", column)->setWordWrap(true);
    auto* signing = namedWidget(root, "signingProgressView", column);
    auto* signingRow = new QHBoxLayout(signing);
    namedWidget<QProgressBar>(signing, "progressIndicator", signingRow)->setTextVisible(false);
    namedWidget<QLabel>(signing, "verifyingLabel", signingRow);
    signing->hide();
    auto* buttons = namedWidget(root, "bottomButtonsView", column);
    auto* buttonRow = new QHBoxLayout(buttons);
    namedWidget<QPushButton>(buttons, "btnBack", buttonRow);
    buttonRow->addStretch();
    namedWidget<QPushButton>(buttons, "btnConnect", buttonRow)->setDefault(true);
    column->addStretch();

    QObject::connect(btniOS_, &QAbstractButton::clicked, root, [this] { btniOSClicked(); });
    QObject::connect(btnMacOS_, &QAbstractButton::clicked, root, [this] { btnmacOSClicked(); });
    QObject::connect(btnBack(), &QPushButton::clicked, root, [this] { btnBackClicked(); });
    QObject::connect(btnConnect(), &QPushButton::clicked, root, [this] { btnConnectClicked(); });
}

QPushButton* SharedSettingsOSSelectionViewController::btnConnect() const {
    mainQueue_.check("the system choice");
    return qobject_cast<QPushButton*>(element("btnConnect"));
}

QPushButton* SharedSettingsOSSelectionViewController::btnBack() const {
    mainQueue_.check("the system choice");
    return qobject_cast<QPushButton*>(element("btnBack"));
}

bool SharedSettingsOSSelectionViewController::isDeviceListLaidOut() const {
    mainQueue_.check("the system choice");
    return !element("scrollViewDeviceList")->isHidden();
}

bool SharedSettingsOSSelectionViewController::isProgressAnimating() const {
    mainQueue_.check("the system choice");
    const auto* bar = qobject_cast<QProgressBar*>(element("progressIndicator"));
    return bar && bar->maximum() == 0 && !element("signingProgressView")->isHidden();
}

std::optional<CorvanaIDDetail> SharedSettingsOSSelectionViewController::corvanaIDDetail() const {
    mainQueue_.check("the system choice");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "corvanaIDDetailActive session not found.");
        return std::nullopt;
    }
    return session->corvanaIDDetail();
}

QList<Device> SharedSettingsOSSelectionViewController::getDevices(OS os) const {
    mainQueue_.check("the system choice");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "getDevices(os:)Active session not found.");
        return {};
    }
    QList<Device> devices;
    for (const Device& device : session->devices()) {
        if (os == OS::macOS ? device.osType == QLatin1String("macOS") : isIOSFamily(device.osType))
            devices.append(device);
    }
    return devices;
}

bool SharedSettingsOSSelectionViewController::readVisionOSEnabled() const {
    const QVariant flag = TSUserSession::currentSession()->info().value(QStringLiteral("visionOSEnabled"));
    return platform::isBool(flag) && flag.toBool();
}

// --- life cycle ---------------------------------------------------------------------------------------

void SharedSettingsOSSelectionViewController::viewDidLoad() {
    mainQueue_.check("the system choice");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "viewDidLoad()Active session not found.");
        return;
    }
    // Key names only: the host's dictionary may carry a token.
    TS_LOG_INFO_IN(OSScreen, "viewDidLoad()SharedSettingsOSSelectionViewController \n=%@",
                   session->customerSessionInfo().keys().join(QStringLiteral(", ")));
    statusObservation_.observe(viewModel_->sessionRequest(), SharedSettingsOSSelectionViewModel::workQueue(),
                               [this](const QString& status) { viewModel_->handleSigningInStatus(status); });
    element("osSelectionViewContainer")->setStyleSheet(QStringLiteral("#osSelectionViewContainer { border: 1px solid palette(mid); border-radius: 4px; }"));
    const bool verified = corvanaIDDetail() && corvanaIDDetail()->isSelfsureVerified;
    if (verified)
        showDeviceListLayout();
    else
        hideDeviceListLayout();
    label("lblOSSelectionTitle")->setText(verified ? SSTAccessiblities::OperatingSystemSELFSURE_SST() : SSTAccessiblities::OperatingSystemString_SST());
}

void SharedSettingsOSSelectionViewController::viewWillAppear() {
    mainQueue_.check("the system choice");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "viewWillAppear()Active session not found.");
        return;
    }
    visionOSEnabled_ = readVisionOSEnabled();
    const auto detail = session->corvanaIDDetail();
    qint64 iOSCount = 0;
    qint64 macOSCount = 0;
    if (detail.isSelfsureVerified) {
        for (const Device& device : session->devices()) {
            if (isIOSFamily(device.osType))
                ++iOSCount;
            else if (device.osType == QLatin1String("macOS"))
                ++macOSCount;
        }
    } else if (detail.devices) {
        iOSCount = detail.devices->iOS;
        macOSCount = detail.devices->macOS;
    }
    label("labeliOSDeviceCount")->setText(QuarkUtil::getDeviceCountString(iOSCount));
    label("labelMacOSDeviceCount")->setText(QuarkUtil::getDeviceCountString(macOSCount));
    label("lblInformationMessage")->setText(SharedSettingsLocalizations::SelfsureSSTInformationMessage());
    const auto caption = [this](QString text, qint64 count) {
        if (!visionOSEnabled_)
            text += QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
        return text;
    };
    label("btniOSDeviceCount")->setText(caption(SharedSettingsLocalizations::SharedSettingsiOSDeviceValidVersion(), iOSCount));
    label("btnMacOSDeviceCount")->setText(caption(SharedSettingsLocalizations::SharedSettingsmacOSDeviceValidVersion(), macOSCount));
    btnConnect()->setText(localizedText("LOC_TSSConnectTitle"));
    btnBack()->setText(localizedText("LOC_BackButtonTitle"));

    element("deviceListTableView")->setAccessibleName(SSTAccessiblities::OperatingSystemString());
    element("containerOSView")->setAccessibleName(SSTAccessiblities::OperatingSystemString_SST());
    btniOS_->setAccessibleName(label("btniOSDeviceCount")->text());
    btnMacOS_->setAccessibleName(label("btnMacOSDeviceCount")->text());

    auto* group = static_cast<KeyboardAwareGroupView*>(element("containerOSView"));
    // Each appearance registers the same group and buttons: once is enough.
    keyboardAwareManagerObj_->parentView = root_;
    if (!keyboardAwareManagerObj_->allAwareGroupArray.contains(group))
        keyboardAwareManagerObj_->allAwareGroupArray.append(group);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(btnBack()), static_cast<QAbstractButton*>(btnConnect())}) {
        if (!keyboardAwareManagerObj_->allOtherButtons.contains(button))
            keyboardAwareManagerObj_->allOtherButtons.append(button);
    }

    // iOS first, unless only the Mac has a device to connect to.
    performSelectOS(iOSCount == 0 && macOSCount > 0 ? OS::macOS : OS::iOS);
    if (detail.isSelfsureVerified)
        showDeviceListLayout();
    else
        hideDeviceListLayout();
}

void SharedSettingsOSSelectionViewController::viewDidAppear() {
    mainQueue_.check("the system choice");
    const auto window = windowController.lock();
    if (window && window->isBackButtonClickedOnOSSelectionScreen())
        window->setIsBackButtonClickedOnOSSelectionScreen(false);
    viewModel_->validateMandatoryParametersAndInitializeView({root_, element("macOSView"), element("iOSView")});
}

// --- the choice -------------------------------------------------------------------------------------------

void SharedSettingsOSSelectionViewController::performSelectOS(OS os) {
    mainQueue_.check("the system choice");
    TS_LOG_DEBUG_IN(OSScreen, "performSelectOS(os:)");
    visionOSEnabled_ = readVisionOSEnabled();
    const bool iOS = os == OS::iOS;
    btniOS_->setChecked(iOS);
    btnMacOS_->setChecked(!iOS);
    btniOS_->setProperty("accessibilityValue", iOS ? 1 : 0);
    btnMacOS_->setProperty("accessibilityValue", iOS ? 0 : 1);
    selectOSView(os);
    label(iOS ? "btniOSDeviceCount" : "btnMacOSDeviceCount")->setProperty("tint", QStringLiteral("white"));
    label(iOS ? "btnMacOSDeviceCount" : "btniOSDeviceCount")->setProperty("tint", QStringLiteral("gray"));
    // The chosen box's texts stand out of its colour (the selection's,
    // darkened where white would not read on it), the other's of the window's.
    const QColor chosenBox = platform::ui::legibleOn(Qt::white, root_->palette().color(QPalette::Highlight));
    const QColor onChosen = platform::ui::legibleOn(chosenBox, Qt::white);
    const QColor onOther = platform::ui::legibleOn(root_->palette().color(QPalette::Window), root_->palette().color(QPalette::WindowText));
    setTextColour(label(iOS ? "btniOSDeviceCount" : "btnMacOSDeviceCount"), onChosen);
    setTextColour(label(iOS ? "labeliOSDeviceCount" : "labelMacOSDeviceCount"), onChosen);
    setTextColour(label(iOS ? "btnMacOSDeviceCount" : "btniOSDeviceCount"), onOther);
    setTextColour(label(iOS ? "labelMacOSDeviceCount" : "labeliOSDeviceCount"), onOther);
    const auto tint = [&](bool chosen, const char* picture, const char* imageName) {
        if (const auto image = sessionViewImageNamed(QLatin1String(imageName)))
            label(picture)->setPixmap(QPixmap::fromImage(imageTintWithColor(
                *image, chosen ? onChosen : platform::ui::legibleOn(root_->palette().color(QPalette::Window), QColor(Qt::gray)), 1.0)));
    };
    tint(iOS, "imgViewiOS", "iOSIcon_normal");
    tint(!iOS, "imgViewmacOS", "macOSIcon_normal");

    sortedArray_.clear();
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "performSelectOS(os:)Active session not found.");
        return;
    }
    element("lblNoDeviceList")->hide();
    element("lblInformationMessage")->hide();
    const CorvanaIDDetail detail = session->corvanaIDDetail();
    qint64 count = 0;
    if (detail.isSelfsureVerified) {
        sortedArray_ = getDevices(os);
        if (!session->devices().isEmpty()) {
            reloadTable();
            count = sortedArray_.size();
            listViewHeight_ = DeviceListHeight;
            element("labeliOSDeviceCount")->setHidden(count != 0 || !iOS);
            element("labelMacOSDeviceCount")->setHidden(count != 0 || iOS);
            element("lblInformationMessage")->show();
        } else {
            showNoDeviceListView();
        }
    } else {
        if (detail.devices)
            count = iOS ? detail.devices->iOS : detail.devices->macOS;
        listViewHeight_ = 0;
        element("labeliOSDeviceCount")->setHidden(!iOS);
        element("labelMacOSDeviceCount")->setHidden(iOS);
        element("deviceListTableView")->hide();
    }
    if (visionOSEnabled_) {
        element("labeliOSDeviceCount")->hide();
        element("labelMacOSDeviceCount")->hide();
    }
    if (const auto progress = session->progressViewDetailsModel())
        progress->setDeviceCount(QString::number(count));
    btnConnect()->setEnabled(count > 0);
    TS_LOG_INFO_IN(OSScreen, "performSelectOS(os:)%@ Device List Count = %lld", iOS ? QStringLiteral("iOS/iPadOS") : QStringLiteral("macOS"), count);
}

void SharedSettingsOSSelectionViewController::reloadTable() {
    auto* table = qobject_cast<QTableWidget*>(element("deviceListTableView"));
    table->setRowCount(0);
    table->setRowCount(int(sortedArray_.size()));
    for (int row = 0; row < int(sortedArray_.size()); ++row) {
        auto* cell = new DeviceListTableCell;
        cell->configure(sortedArray_[row]);
        cell->imgViewCloudIcon()->setProperty("tag", row + CloudIconTagBase);
        table->setCellWidget(row, 0, cell);
    }
    table->show();
}

void SharedSettingsOSSelectionViewController::showNoDeviceListView() {
    mainQueue_.check("the system choice");
    const bool empty = sortedArray_.isEmpty();
    btnBack()->setEnabled(empty);
    label("lblNoDeviceList")->setVisible(empty);
    label("lblNoDeviceList")->setText(SharedSettingsLocalizations::SSTNoDeviceListMessage());
    for (const char* name : {"deviceListTableView", "labelMacOSDeviceCount", "labeliOSDeviceCount", "signingProgressView",
                             "progressIndicator", "verifyingLabel", "scrollViewDeviceList", "lblOSSelectionTitle", "btniOSDeviceCount",
                             "btnMacOSDeviceCount", "imgViewiOS", "imgViewmacOS", "osSelectionViewContainer", "iOSView", "macOSView",
                             "containerOSView", "btniOS", "btnMacOS"})
        element(name)->setHidden(empty);
}

void SharedSettingsOSSelectionViewController::btniOSClicked() {
    mainQueue_.check("the system choice");
    TS_LOG_DEBUG_IN(OSScreen, "btniOSClicked(_:)");
    performSelectOS(OS::iOS);
}

void SharedSettingsOSSelectionViewController::btnmacOSClicked() {
    mainQueue_.check("the system choice");
    TS_LOG_DEBUG_IN(OSScreen, "btnmacOSClicked(_:)");
    performSelectOS(OS::macOS);
}

void SharedSettingsOSSelectionViewController::showDeviceListLayout() {
    mainQueue_.check("the system choice");
    element("scrollViewDeviceList")->show();
}

void SharedSettingsOSSelectionViewController::hideDeviceListLayout() {
    mainQueue_.check("the system choice");
    element("scrollViewDeviceList")->hide();
}

void SharedSettingsOSSelectionViewController::selectOSView(OS os) {
    mainQueue_.check("the system choice");
    if (os == OS::iOS)
        viewModel_->selectiOSView(element("macOSView"), element("iOSView"));
    else
        viewModel_->selectMacOSView(element("macOSView"), element("iOSView"));
}

void SharedSettingsOSSelectionViewController::startProgressIndicator() {
    mainQueue_.check("the system choice");
    TS_LOG_INFO_IN(OSScreen, "startProgressIndicator()");
    onMain([this] {
        element("signingProgressView")->show();
        qobject_cast<QProgressBar*>(element("progressIndicator"))->setRange(0, 0);
    });
}

void SharedSettingsOSSelectionViewController::stopProgressIndicator() {
    mainQueue_.check("the system choice");
    TS_LOG_INFO_IN(OSScreen, "stopProgressIndicator()");
    onMain([this] {
        element("signingProgressView")->hide();
        qobject_cast<QProgressBar*>(element("progressIndicator"))->setRange(0, 1);
    });
}

// --- back and connect --------------------------------------------------------------------------------------

void SharedSettingsOSSelectionViewController::btnBackClicked() {
    mainQueue_.check("the system choice");
    TS_LOG_DEBUG_IN(OSScreen, "btnBackClicked(_:)");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "btnBackClicked(_:)Active session not found.");
        return;
    }
    const auto window = windowController.lock();
    if (!window)
        return;
    if (!window->isMenuOpen()) {
        CorvanaIDDetail detail = session->corvanaIDDetail();
        detail.isSelfsureVerified = false;
        session->setCorvanaIDDetail(detail);
        if (const auto screenDelegate = delegate.lock())
            screenDelegate->backClicked();
    }
    window->setIsBackButtonClickedOnOSSelectionScreen(true);
    window->setIsMenuOpen(false);
}

void SharedSettingsOSSelectionViewController::btnConnectClicked() {
    mainQueue_.check("the system choice");
    TS_LOG_DEBUG_IN(OSScreen, "btnConnectClicked(_:)");
    startProgressIndicator();
    SharedSettingsEventManager::shared()->logSessionEvent(
        viewModel_->getEventPayload(SessionInitiatedEvent, QStringLiteral("Shared Settings Session Initiated"), EventType::session),
        [](const QVariant&, const platform::OptionalError& error) {
            if (error)
                TS_LOG_ERROR_IN(OSScreen, "Error in 7010 Log Event=%@", platform::description(*error));
        });
    const auto queue = SharedSettingsOSSelectionViewModel::workQueue();
    viewModel_->executeInitiateSessionAPI(
        [this, queue, alive = weak_.weakPtr()](const std::optional<QVariantMap>& reply, const platform::OptionalError& error) {
            queue->async([this, alive, reply, error] {
                if (alive.get())
                    handleInitiateReply(reply, error);
            });
        });
}

void SharedSettingsOSSelectionViewController::handleInitiateReply(const std::optional<QVariantMap>& reply, const platform::OptionalError& error) {
    stopProgressIndicator();
    if (error) {
        TS_LOG_ERROR_IN(OSScreen, "Shared Settings Session Creation Failed with Error=%@", platform::description(*error));
        viewModel_->showErrorInSheet(localizedText("LOC_SessionCreationFailedTitle"), std::nullopt, root_);
        return;
    }
    const auto info = SharedSettingsUtility::shared()->decode<SessionInfo>(reply.value_or(QVariantMap()));
    if (!info)
        return;
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSScreen, "btnConnectClicked(_:)Active session not found.");
        return;
    }
    session->setSessionInitiationDetails(info);
    if (const auto screenDelegate = delegate.lock()) {
        screenDelegate->sessionInit();
        screenDelegate->connectClicked();
    }
}

} // namespace tessera
