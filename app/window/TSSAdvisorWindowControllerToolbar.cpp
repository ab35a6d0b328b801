// The advisor window's toolbar: one for sessions with a computer and one for
// handheld devices, their items built by identifier from the window's
// controls, and their enabling as the selected session connects, pauses and
// resumes.
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/views/TSSegmentedCells.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/window/AdvisorToolbarModel.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/SessionViewImages.h"
#include "app/views/TSSAdvisorViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/ui/Icons.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/SegmentedControl.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSlider>

namespace tessera {

namespace {

using namespace toolbar;

QIcon symbol(const char* name) {
    return platform::ui::icon(QString::fromLatin1(name));
}

// A toolbar item's view: a container whose first child is its control.
template <typename Control>
Control* controlIn(QWidget* parent, QWidget** view, const char* name) {
    *view = new QWidget(parent);
    (*view)->setObjectName(QString::fromLatin1(name) + QStringLiteral("View"));
    auto* row = new QHBoxLayout(*view);
    row->setContentsMargins(0, 0, 0, 0);
    auto* control = new Control(*view);
    control->setObjectName(QString::fromLatin1(name));
    row->addWidget(control);
    (*view)->hide();
    return control;
}

// The Device item's picture: the kind of device of the session, in the
// window's text colour, at the toolbar's icon size.
void showDevicePicture(QLabel* view, bool handheld) {
    if (!view)
        return;
    const auto image = sessionViewImageNamed(handheld ? QStringLiteral("iOSIcon_normal") : QStringLiteral("macOSIcon_normal"));
    if (!image)
        return;
    const QColor colour = platform::ui::legibleOn(view->palette().color(QPalette::Window), view->palette().color(QPalette::WindowText));
    view->setPixmap(QPixmap::fromImage(imageTintWithColor(*image, colour, 1.0)).scaledToHeight(20, Qt::SmoothTransformation));
    view->setAlignment(Qt::AlignCenter);
    view->setAccessibleName(localizedText(QStringLiteral("LOC_DeviceTitle")));
}

QWidget* emptyView(QWidget* parent, const char* name) {
    auto* view = new QLabel(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->hide();
    return view;
}

toolbar::Profile profileOf(const TSSAdvisorWindowController::Impl& d, bool handheld) {
    const QVariantMap info = TSUserSession::currentSession()->info();
    const QVariantMap screenSharing = info.value(QStringLiteral("screenSharingProfile")).toMap();
    toolbar::Profile profile;
    profile.messageAccess = platform::boolValue(info.value(QStringLiteral("tesseraProfile")).toMap().value(QStringLiteral("messageAccess")));
    profile.ocrAccess = advisorHasOcrAccess();
    profile.manualMaskingEnabled = platform::boolValue(screenSharing.value(QStringLiteral("kelvaneManualMaskingEnabled")));
    profile.pointerColorDirectionEnabled = d.toolbarState.pointerColorDirectionEnabled();
    profile.handheldToolbar = handheld;
    return profile;
}

} // namespace

void TSSAdvisorWindowController::setUpToolbars() {
    Impl& d = ui();
    QWidget* window = d.window.get();
    d.navigationInfoButton = controlIn<QToolButton>(window, &d.toolBarProductsView, "navigationInfoButton");
    d.arrowAnnotationButtonForOlderOSThanKestrel =
        controlIn<QToolButton>(window, &d.toolBarItemForOlderOSThanKestrelCustomView, "arrowAnnotationButtonForOlderOSThanKestrel");
    d.annotationButton = controlIn<QToolButton>(window, &d.toolBarItemAnnotationCustomView, "annotationButton");
    d.toolBarItemCustomView = emptyView(window, "toolBarItemCustomView");
    d.toolBarStatusImageView = emptyView(window, "toolBarStatusImageView");
    d.pauseResumeButton = controlIn<QToolButton>(window, &d.toolBarItemPauseResumeCustomView, "pauseResumeButton");
    d.manualMaskingButton = controlIn<QToolButton>(window, &d.toolBarItemManualMaskingCustomView, "manualMaskingButton");
    // The session actions: the customer's screenshot and the pasteboard both ways.
    d.getRemoteScreenshot = controlIn<QToolButton>(window, &d.toolBarItemSessionActionsCustomView, "getRemoteScreenshot");
    d.getRemoteClipboard = new QToolButton(d.toolBarItemSessionActionsCustomView);
    d.getRemoteClipboard->setObjectName(QStringLiteral("getRemoteClipboard"));
    d.toolBarItemSessionActionsCustomView->layout()->addWidget(d.getRemoteClipboard);
    d.sendLocalClipboard = new QToolButton(d.toolBarItemSessionActionsCustomView);
    d.sendLocalClipboard->setObjectName(QStringLiteral("sendLocalClipboard"));
    d.toolBarItemSessionActionsCustomView->layout()->addWidget(d.sendLocalClipboard);
    d.getRemoteScreenshot->setToolTip(localizedText(QStringLiteral("LOC_TSSGetRemoteScreenshotTitle")));
    d.getRemoteClipboard->setToolTip(localizedText(QStringLiteral("LOC_TSSGetRemoteClipboardTitle")));
    d.sendLocalClipboard->setToolTip(localizedText(QStringLiteral("LOC_TSSSendLocalClipboardTitle")));
    QObject::connect(d.getRemoteClipboard, &QToolButton::clicked, window, [this] { getRemotePasteboard(d_->getRemoteClipboard); });
    QObject::connect(d.sendLocalClipboard, &QToolButton::clicked, window, [this] { sendLocalPasteboard(d_->sendLocalClipboard); });
    d.zoomSegment = controlIn<QToolButton>(window, &d.toolBarItemZoomInZoomOutCustomView, "zoomSegment");
    d.displaysControl = controlIn<platform::ui::SegmentedControl>(window, &d.toolBarMultipleDisplays, "displaysControl");
    d.displaysControl->setAccessibleName(localizedText(QStringLiteral("LOC_CustomersDisplaysName")));
    d.displaysControl->onAction = [this](int) { selectFromMultipleDisplay(); };
    // The segments picture the customer's displays.
    new TSSSegmentedCell(d.displaysControl);
    d.leftSliderButton = controlIn<QToolButton>(window, &d.toolBarItemSlideBarCustomView, "leftSliderButton");
    d.screenQualityModeSlidebar = new QSlider(Qt::Horizontal, d.toolBarItemSlideBarCustomView);
    d.screenQualityModeSlidebar->setObjectName(QStringLiteral("screenQualityModeSlidebar"));
    d.screenQualityModeSlidebar->setRange(0, 3);
    d.screenQualityModeSlidebar->setTickPosition(QSlider::TicksBelow);
    d.screenQualityModeSlidebar->setValue(d.toolbarState.qualityPosition);
    d.toolBarItemSlideBarCustomView->layout()->addWidget(d.screenQualityModeSlidebar);
    d.rightSliderButton = new QToolButton(d.toolBarItemSlideBarCustomView);
    d.rightSliderButton->setObjectName(QStringLiteral("rightSliderButton"));
    d.toolBarItemSlideBarCustomView->layout()->addWidget(d.rightSliderButton);
    // The slider's two ends are heard apart from it and from each other.
    d.leftSliderButton->setToolTip(localizedText(QStringLiteral("LOC_TSSQualityLowerToolTip")));
    d.rightSliderButton->setToolTip(localizedText(QStringLiteral("LOC_TSSQualityHigherToolTip")));
    d.screenShotSegment = controlIn<QToolButton>(window, &d.toolBarItemScreenShotCustomView, "screenShotSegment");
    d.composeBtn = controlIn<QToolButton>(window, &d.toolBarItemMessageView, "composeBtn");
    d.toolBarItemAddNewDeviceView = emptyView(window, "toolBarItemAddNewDeviceView");
    d.toolBarSpaceImageView = emptyView(window, "toolBarSpaceImageView");
    d.annotationSegmentsBtn = controlIn<platform::ui::SegmentedControl>(window, &d.toolBarItemDrawingAnnotation, "annotationSegmentsBtn");
    d.annotationSegmentsBtn->setAccessibleName(localizedText(QStringLiteral("LOC_PointerName")));
    new TSAnnotationSegmentedCell(d.annotationSegmentsBtn);
    QObject::connect(d.manualMaskingButton, &QToolButton::clicked, window, [this] { d_->masking->enableManualMasking(); });
    QObject::connect(d.screenShotSegment, &QToolButton::clicked, window, [this] { captureScreenShot(); });
    QObject::connect(d.leftSliderButton, &QToolButton::clicked, window, [this] { changeScreenQualityMode(100); });
    QObject::connect(d.rightSliderButton, &QToolButton::clicked, window, [this] { changeScreenQualityMode(200); });
    QObject::connect(d.screenQualityModeSlidebar, &QSlider::valueChanged, window, [this] {
        if (d_->toolbarState.isSliderMovedByAdvisor())
            sliderDidMove();
    });
    d.zoomSegment->setCheckable(true);
    QObject::connect(d.zoomSegment, &QToolButton::clicked, window, [this] { zoomAction(); });
    QObject::connect(d.navigationInfoButton, &QToolButton::clicked, window, [this] { toggleLeftDrawer(); });
    QObject::connect(d.pauseResumeButton, &QToolButton::clicked, window, [this] { pauseResumeAction(); });

    d.toolbarState.toolbarNumber = QRandomGenerator::global()->bounded(1, 1 << 30);
    d.toolbarDelegate = std::make_unique<ToolbarDelegate>(*this);
    const auto make = [&](const char* prefix) {
        auto toolbar =
            std::make_unique<TSSToolbar>(AdvisorToolbarState::toolbarIdentifier(QLatin1String(prefix), d.toolbarState.toolbarNumber));
        toolbar->setAllowsUserCustomization(true);
        toolbar->setAutosavesConfiguration(true);
        toolbar->setDelegate(d.toolbarDelegate.get());
        toolbar->hide();
        return toolbar;
    };
    d.macDeviceSessionToolbar = make("macOSDeviceSessionToobarIdentifier");
    d.iOSDeviceSessionToolbar = make("iOSDeviceSessionToobarIdentifier");
}

TSSToolbar* TSSAdvisorWindowController::windowToolbar() const {
    return d_->windowToolbar;
}

TSSToolbar* TSSAdvisorWindowController::macDeviceSessionToolbar() const {
    return d_->macDeviceSessionToolbar.get();
}

TSSToolbar* TSSAdvisorWindowController::iOSDeviceSessionToolbar() const {
    return d_->iOSDeviceSessionToolbar.get();
}

bool TSSAdvisorWindowController::isWindowToolbarForHandhelds() const {
    return d_->windowToolbar && d_->toolbarState.isHandheldToolbar(d_->windowToolbar->identifier());
}

QStringList TSSAdvisorWindowController::toolbarDefaultItemIdentifiers(const TSSToolbar& toolbar) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController toolbarDefaultItemIdentifiers:]");
    const toolbar::Profile profile = profileOf(*d_, &toolbar == d_->iOSDeviceSessionToolbar.get());
    d_->masking->setIsOCREnabled(profile.ocrAccess);
    d_->toolbarState.manualMaskingSupported = profile.manualMaskingEnabled;
    TS_LOG_INFO(profile.pointerColorDirectionEnabled ? "iOS - Pointer color direction is enabled based on TWS response"
                                                     : "iOS - Pointer color direction is not enabled based on TWS response");
    TS_LOG_INFO(profile.messageAccess ? "iOS - Message option is supported" : "iOS - Message feature is not supported");
    return toolbar::defaultItemIdentifiers(profile);
}

QStringList TSSAdvisorWindowController::toolbarAllowedItemIdentifiers(const TSSToolbar& toolbar) {
    const toolbar::Profile profile = profileOf(*d_, &toolbar == d_->iOSDeviceSessionToolbar.get());
    d_->toolbarState.manualMaskingSupported = profile.manualMaskingEnabled;
    return toolbar::allowedItemIdentifiers({profile.messageAccess, d_->masking->isOCREnabled(), profile.manualMaskingEnabled,
                                            profile.pointerColorDirectionEnabled, profile.handheldToolbar});
}

TSSToolbarItemPtr TSSAdvisorWindowController::toolbarItemForItemIdentifier(const QString& identifier) {
    Impl& d = ui();
    struct Row {
        const QString& identifier;
        const char* label;
        QWidget* view;
    };
    const Row rows[] = {{ProductsItem, "LOC_TSSProductsLabelTitle", d.toolBarProductsView},
                        {AnnotationWithoutOptionsItem, "LOC_TSSAnnotationLabelTitle", d.toolBarItemForOlderOSThanKestrelCustomView},
                        {AnnotationItem, "LOC_TSSAnnotationLabelTitle", d.toolBarItemAnnotationCustomView},
                        {CustomItem, "", d.toolBarItemCustomView},
                        {StatusImageItem, "", d.toolBarStatusImageView},
                        {PauseResumeItem, "LOC_PauseTitle", d.toolBarItemPauseResumeCustomView},
                        {ManualMaskingItem, "LOC_KelvaneManualMaskingTooltip", d.toolBarItemManualMaskingCustomView},
                        {SessionActionsItem, "", d.toolBarItemSessionActionsCustomView},
                        {ZoomItem, "LOC_TSSScalingLabelTitle", d.toolBarItemZoomInZoomOutCustomView},
                        {DisplaysItem, "", d.toolBarMultipleDisplays},
                        {QualityItem, "LOC_TSSQualityLabelTitle", d.toolBarItemSlideBarCustomView},
                        {ScreenShotItem, "LOC_TSSScreenShotLabelTitle", d.toolBarItemScreenShotCustomView},
                        {MessageItem, "LOC_TSSMessageLabelTitle", d.toolBarItemMessageView},
                        {AddNewDeviceItem, "LOC_DeviceTitle", d.toolBarItemAddNewDeviceView},
                        {SpaceItem, "", d.toolBarSpaceImageView},
                        {DrawingAnnotationItem, "LOC_AnnotationTitle", d.toolBarItemDrawingAnnotation}};
    for (const Row& row : rows) {
        if (row.identifier != identifier)
            continue;
        if (identifier == ProductsItem)
            d.navigationInfoButton->setIcon(symbol("sidebar.left"));
        else if (identifier == AnnotationItem)
            d.annotationButton->setIcon(symbol("scribble"));
        else if (identifier == ManualMaskingItem) {
            d.manualMaskingButton->setIcon(symbol("manualMaskingIcon"));
            d.manualMaskingButton->setToolTip(localizedText(QStringLiteral("LOC_KelvaneManualMaskingTooltip")));
        } else if (identifier == ZoomItem)
            d.zoomSegment->setIcon(imageForZoomTool(d.toolbarState.scalePressed));
        else if (identifier == QualityItem) {
            d.leftSliderButton->setIcon(symbol("checkerboard.rectangle"));
            d.rightSliderButton->setIcon(symbol("photo"));
        } else if (identifier == ScreenShotItem)
            d.screenShotSegment->setIcon(symbol("camera"));
        else if (identifier == MessageItem)
            d.composeBtn->setIcon(symbol("square.and.pencil"));
        else if (identifier == DrawingAnnotationItem)
            d.annotationSegmentsBtn->setImage(symbol("arrow.right"), 0);
        else if (identifier == AddNewDeviceItem)
            showDevicePicture(qobject_cast<QLabel*>(d.toolBarItemAddNewDeviceView), d.tabState.isIOSSession());
        else if (identifier == PauseResumeItem)
            // Until the session names its image (pause or play), the button pauses.
            d.pauseResumeButton->setIcon(symbol("pause.fill"));
        const QString label = *row.label ? localizedText(QString::fromLatin1(row.label)) : QString();
        return toolbarItemWithIdentifier(identifier, label, row.view);
    }
    return nullptr;
}

TSSToolbarItemPtr TSSAdvisorWindowController::toolbarItemWithIdentifier(const QString& identifier, const QString& label,
                                                                        QWidget* content) {
    TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController toolbarItemWithIdentifier:]", "identifier: %s", qUtf8Printable(identifier));
    auto item = std::make_shared<TSSToolbarItem>(identifier);
    item->setLabel(label);
    TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController toolbarItemWithIdentifier:]", "Item Label - %s", qUtf8Printable(label));
    item->setView(content);
    item->bindEnabledToFirstControl();
    return item;
}

TSSToolbarItemPtr TSSAdvisorWindowController::toolBarItemWithIdenifier(const QString& identifier) const {
    if (!d_->windowToolbar)
        return nullptr;
    for (const TSSToolbarItemPtr& item : d_->windowToolbar->items())
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

bool TSSAdvisorWindowController::isiOSSession(const std::optional<QVariantMap>& userInfo) {
    return !userInfo || platform::boolValue(userInfo->value(SessionInfoKey::iOSSession));
}

QIcon TSSAdvisorWindowController::imageForZoomTool(bool scalePressed) {
    return symbol(scalePressed ? "arrow.up.left.and.arrow.down.right" : "arrow.down.right.and.arrow.up.left");
}

// --- switching and enabling --------------------------------------------------------------------

void TSSAdvisorWindowController::updateWindowToolBar() {
    Impl& d = ui();
    const auto session = getActiveSession();
    const bool handheld = session && platform::boolValue(session->userInfo().value(SessionInfoKey::iOSSession));
    TSSToolbar* wanted = handheld ? d.iOSDeviceSessionToolbar.get() : d.macDeviceSessionToolbar.get();
    if (d.windowToolbar != wanted) {
        if (d.windowToolbar) {
            d.toolbarArea->removeWidget(d.windowToolbar);
            d.windowToolbar->hide();
            d.windowToolbar->setParent(nullptr);
        }
        wanted->setDisplayMode(TSSToolbar::DisplayModeIconAndLabel);
        wanted->setParent(d.window.get());
        d.toolbarArea->addWidget(wanted);
        d.windowToolbar = wanted;
        wanted->loadItemsIfNeeded();
        wanted->show();
    }
    d.windowToolbar->setCenteredItemIdentifier(DrawingAnnotationItem);
}

void TSSAdvisorWindowController::updateToolbarForMacOSDeviceSession() {
    updateWindowToolBar();
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    setWindowStyleMaskForSessionIsConnected(view && view->isConnected(), windowFullScreen());
}

void TSSAdvisorWindowController::enableDisableToolBariOS() {
    updateToolbarForMacOSDeviceSession();
}

void TSSAdvisorWindowController::enableDisablingToolBarItems() {
    const std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    const auto hideWhenOff = [weak](QWidget* Impl::*view, const QString& identifier, bool AdvisorToolbarState::*note) {
        return [weak, view, identifier, note](const QVariant& value, const platform::OptionalError&) {
            platform::Queue::main()->async([weak, view, identifier, note, on = platform::boolValue(value)] {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (note)
                    self->d_->toolbarState.*note = on;
                if (on)
                    return;
                TSSToolbar::setViewHidden(self->d_.get()->*view, true);
                if (!self->d_->windowToolbar)
                    return;
                TSSToolbarItemPtr last;
                for (const TSSToolbarItemPtr& item : self->d_->windowToolbar->items())
                    if (item->itemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0)
                        last = item;
                if (last)
                    last->setLabel(QString());
            });
        };
    };
    TSConfigurationManager::configurationForName(QStringLiteral("ENABLE_SCALE_MODE"),
                                                 hideWhenOff(&Impl::toolBarItemZoomInZoomOutCustomView, ZoomItem, &AdvisorToolbarState::zoomModeEnabled));
    TSConfigurationManager::configurationForName(QStringLiteral("ENABLE_SCREENSHOT_MODE"),
                                                 hideWhenOff(&Impl::toolBarItemScreenShotCustomView, ScreenShotItem, nullptr));
}

void TSSAdvisorWindowController::enableDisableToolBarText() {
    if (!d_->windowToolbar)
        return;
    const auto session = getActiveSession();
    const QVariant pausedValue = session ? session->userInfo().value(SessionInfoKey::sessionPaused) : QVariant();
    const std::optional<bool> paused = pausedValue.isValid() ? std::optional<bool>(platform::boolValue(pausedValue)) : std::nullopt;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    const bool connected = view && view->isConnected();
    for (const TSSToolbarItemPtr& item : d_->windowToolbar->items()) {
        TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController enableDisableToolBarText]", "Identifier = %s",
                        qUtf8Printable(item->itemIdentifier()));
        if (item->itemIdentifier().compare(PauseResumeItem, Qt::CaseInsensitive) == 0) {
            const auto tab = getActiveContentViewController();
            updateToolBarItemforPauseResume(item, tab ? tab->session() : nullptr);
        }
        if (const auto state = enabledState(item->itemIdentifier(), connected, paused, item->isEnabled()))
            item->setEnabled(*state);
    }
}

void TSSAdvisorWindowController::updateToolBarItemforPauseResume(const TSSToolbarItemPtr& item,
                                                                 const std::shared_ptr<TSScreenSharingSession>& session) {
    // The texts follow the customer's device whatever the server says of the
    // advisor's pause; that switch only keeps its explanation on the button.
    if (!item)
        return;
    const auto tab = session ? getActiveContentViewControllerForSessionObject(session.get()) : nullptr;
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    const bool canPause = session && view && view->supportsViewerAskToResume() && view->supportsViewerPause();
    const QVariant pausedValue = session ? session->userInfo().value(SessionInfoKey::sessionPaused) : QVariant();
    const PauseResumeTexts texts = pauseResumeTexts(
        canPause, pausedValue.isValid() ? std::optional<bool>(platform::boolValue(pausedValue)) : std::nullopt);
    item->setLabel(localizedText(texts.itemLabel));
    d_->toolbarState.pauseResumeMenuTitle = localizedText(texts.menuTitle);
    if (d_->pauseResumeButton) {
        // The session names its button's image: pause while it runs, play while the customer paused.
        const QString image = session ? platform::stringValue(session->userInfo().value(SessionInfoKey::pauseResumeImage)) : QString();
        d_->pauseResumeButton->setIcon(platform::ui::icon(image.isEmpty() ? QStringLiteral("pause.fill") : image));
    }
    if (const auto toolTip = d_->toolbarState.pauseResumeToolTip(texts.toolTip); toolTip && d_->pauseResumeButton)
        d_->pauseResumeButton->setToolTip(localizedText(*toolTip));
}

QString TSSAdvisorWindowController::pauseResumeMenuTitle() const {
    return d_->toolbarState.pauseResumeMenuTitle;
}

// --- the pointer item's two forms, the displays item and zoom ----------------------------------

void TSSAdvisorWindowController::updateArrowPointerButtonForToolBar() {
    if (!d_->toolbarState.pointerColorDirectionEnabled())
        return;
    updateArrowPointerMenuItem();
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (const auto plain = toolBarItemWithIdenifier(AnnotationWithoutOptionsItem))
        updateToolBarItemforArrowPointerAnnotationItem(plain, session);
    if (const auto withOptions = toolBarItemWithIdenifier(AnnotationItem))
        updateToolBarItemforArrowPointerAnnotationItemWithOptions(withOptions, session);
}

namespace {

qsizetype positionOf(const TSSToolbar& toolbar, const TSSToolbarItemPtr& item) {
    const auto& items = toolbar.items();
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : qsizetype(it - items.begin());
}

} // namespace

void TSSAdvisorWindowController::updateToolBarItemforArrowPointerAnnotationItem(
    const TSSToolbarItemPtr&, const std::shared_ptr<TSScreenSharingSession>& session) {
    TSSToolbar* toolbar = d_->windowToolbar;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (!toolbar)
        return;
    if (view && (view->supportsAssistModeColorChange() || view->supportsAssistModeDirectionChange())) {
        const qsizetype at = positionOf(*toolbar, toolBarItemWithIdenifier(AnnotationWithoutOptionsItem));
        if (at > 0) {
            toolbar->removeItemAtIndex(at);
            toolbar->insertItemWithItemIdentifier(AnnotationItem, at);
            updateArrowPointerColorDirectionForSession(session);
        }
        return;
    }
    const qsizetype at = positionOf(*toolbar, toolBarItemWithIdenifier(AnnotationItem));
    if (at > 0)
        toolbar->removeItemAtIndex(at);
    enablePointerForSession(session);
}

void TSSAdvisorWindowController::updateToolBarItemforArrowPointerAnnotationItemWithOptions(
    const TSSToolbarItemPtr& item, const std::shared_ptr<TSScreenSharingSession>& session) {
    TSSToolbar* toolbar = d_->windowToolbar;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (!toolbar)
        return;
    if (view && view->supportsAssistModeColorChange() && view->supportsAssistModeDirectionChange()) {
        updateArrowPointerColorDirectionForSession(session);
        return;
    }
    const qsizetype at = positionOf(*toolbar, item);
    if (at > 0) {
        toolbar->removeItemAtIndex(at);
        toolbar->insertItemWithItemIdentifier(AnnotationWithoutOptionsItem, at);
        enablePointerForSession(session);
    }
}

void TSSAdvisorWindowController::removeDisplayToolBarItem() {
    TSSToolbar* toolbar = d_->windowToolbar;
    if (!toolbar)
        return;
    const auto visible = toolbar->visibleItems();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (visible[i]->itemIdentifier() != DisplaysItem)
            continue;
        d_->toolbarState.displaysItemIndex = qint32(i);
        toolbar->removeItemAtIndex(positionOf(*toolbar, visible[i]));
        return;
    }
}

void TSSAdvisorWindowController::addDisplayToolBarItem() {
    TSSToolbar* toolbar = d_->windowToolbar;
    if (!toolbar)
        return;
    for (const TSSToolbarItemPtr& item : toolbar->visibleItems())
        if (item->itemIdentifier() == DisplaysItem)
            return;
    toolbar->insertItemWithItemIdentifier(DisplaysItem, d_->toolbarState.displaysItemIndex);
}

void TSSAdvisorWindowController::resetToolbarToMaintainState() {
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    d_->toolbarState.scalePressed = !(view && view->shouldScaleScreen());
    if (d_->zoomSegment) {
        d_->zoomSegment->setIcon(imageForZoomTool(d_->toolbarState.scalePressed));
        d_->zoomSegment->setChecked(false);
    }
}

float TSSAdvisorWindowController::toolbarHeightForWindow() const {
    if (!d_->windowToolbar || d_->windowToolbar->isHidden())
        return 0;
    return float(d_->windowToolbar->height());
}

bool TSSAdvisorWindowController::isAdvisorOSKestrolOrLater() {
    return TSUtility::isAdvisorOSInKestrelOrLater();
}

void TSSAdvisorWindowController::updateDefaultState() {
    Impl& d = ui();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    d.getRemoteScreenshot->setVisible(defaults->boolForKey(QStringLiteral("EnableRemoteScreenShot")));
    const bool clipboard = defaults->boolForKey(QStringLiteral("ShowClipBoardControls"));
    d.sendLocalClipboard->setVisible(clipboard);
    d.getRemoteClipboard->setVisible(clipboard);
}

// The whole screen is shared: the window redrawn, the pointer's button and
// the tab's status follow, while the shown session is connected.
ObservationEnd observed::entireScreenChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    onMainQueue(window, [](TSSAdvisorWindowController& self) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]_block_invoke_2");
        const auto view = self.activeSessionView();
        if (!view || !view->isConnected())
            return;
        self.window()->update();
        self.updateArrowPointerButtonForToolBar();
        TS_LOG_INFO("Update customer session status");
        if (const auto tab = self.getActiveContentViewController())
            tab->upgradeStatusToAdvisorViewController({{QStringLiteral("CustomerSessionStatus"), QStringLiteral("Success")}});
    });
    return ObservationEnd::Logged;
}

// A tab's view connected or not: the window redrawn, the slider's quality on
// the shown view, the toolbar's texts.
ObservationEnd observed::connectionChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    onMainQueue(window, [weakTab = change.tab](TSSAdvisorWindowController& self) {
        const auto active = self.activeSessionView();
        if (active && active->isConnected())
            self.window()->update();
        const auto tab = weakTab.lock();
        if (tab && tab->screenSharingView() && tab->screenSharingView()->isConnected()) {
            const int position = self.screenQualitySliderPosition();
            if (position >= 0 && position <= 3 && active)
                active->setScreenQualityMode(position + 1);
        }
        self.enableDisableToolBarText();
    });
    return ObservationEnd::Logged;
}

ObservationEnd observed::pauseChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    onMainQueue(window, [](TSSAdvisorWindowController& self) { self.enableDisableToolBarText(); });
    return ObservationEnd::Logged;
}

ObservationEnd observed::deviceKindChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    onMainQueue(window, [](TSSAdvisorWindowController& self) { self.enableDisableToolBariOS(); });
    return ObservationEnd::Logged;
}

} // namespace tessera
