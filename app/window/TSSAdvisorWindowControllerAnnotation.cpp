// Pointing at and drawing on the customer's screen: the pointer's switch,
// colour and direction, freehand drawing, their events, and the pointer
// controls' tint.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/ui/Icons.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPainter>

namespace tessera {

namespace {

struct PointerColor {
    int tag;
    const char* name;
    QColor swatch;
    int value;
};
const PointerColor PointerColors[] = {
    {1211, "Red", QColor(200, 38, 6), 0},      {1212, "Black", QColor(Qt::black), 16}, {1213, "Blue", QColor(27, 173, 248), 64},
    {1214, "Green", QColor(99, 218, 57), 32}, {1215, "Yellow", QColor(255, 191, 47), 80}, {1216, "White", QColor(Qt::white), 48},
};

struct PointerDirection {
    int tag;
    const char* name;
    quint32 bits;
};
constexpr quint32 LeftBit = 0x20000000;
constexpr quint32 DownBit = 0x10000000;
const PointerDirection PointerDirections[] = {
    {1201, "Right", 0}, {1202, "Left", LeftBit}, {1203, "Down", DownBit}, {1204, "Up", LeftBit | DownBit}};

const QString AnnotationClassName = QStringLiteral("TSSAdvisorWindowController");

QVariant annotationSessionNumber(const std::shared_ptr<ScreenSharingSession>& session) {
    return platform::number(session ? platform::integerValue(session->userInfo().value(SessionInfoKey::sessionId)) : 0);
}

// The tag a control or menu item carries; -1 for any other sender.
int tagOf(const QObject* sender) {
    if (qobject_cast<const QAction*>(sender) || qobject_cast<const QAbstractButton*>(sender))
        return sender->property("tag").isValid() ? sender->property("tag").toInt() : -1;
    return -1;
}

QIcon tinted(const QIcon& icon, const QColor& colour) {
    QPixmap pixmap = icon.pixmap(24, 24);
    if (pixmap.isNull()) {
        pixmap = QPixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter arrow(&pixmap);
        arrow.setRenderHint(QPainter::Antialiasing);
        arrow.setBrush(Qt::black);
        arrow.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(20, 12), QPointF(12, 13), QPointF(8, 22)}));
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return QIcon(pixmap);
}

} // namespace

void TSSAdvisorWindowController::setUpAnnotation() {
    Impl& d = ui();
    // The pointer control: segment 0 switches the pointer, segment 1 opens
    // its colours and directions.
    d.pointerSetting = new QMenu(d.window.get());
    const auto addItem = [&](const QString& title, int tag, std::function<void(QObject*)> action) {
        QAction* item = d.pointerSetting->addAction(title);
        item->setProperty("tag", tag);
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, d.window.get(), [item, action] { action(item); });
        return item;
    };
    QAction* toggle = d.pointerSetting->addAction(localizedText(QStringLiteral("LOC_PointerOn")));
    toggle->setProperty("tag", 1217);
    QObject::connect(toggle, &QAction::triggered, d.window.get(), [this, toggle] { selectAnnotation(toggle); });
    d.pointerSetting->addSeparator();
    for (const PointerColor& colour : PointerColors)
        addItem(QString::fromLatin1(colour.name), colour.tag, [this](QObject* sender) { pointerAnnotationColor(sender); });
    d.pointerSetting->addSeparator();
    for (const PointerDirection& direction : PointerDirections)
        addItem(QString::fromLatin1(direction.name), direction.tag, [this](QObject* sender) { pointerAnnotationDirection(sender); });
    d.annotationSegmentsBtn->setSegmentCount(2);
    d.annotationSegmentsBtn->setTrackingMode(platform::ui::SegmentedControl::TrackingMode::SelectAny);
    d.annotationSegmentsBtn->setImage(platform::ui::icon(QStringLiteral("arrow.right")), 0);
    d.annotationSegmentsBtn->setMenu(d.pointerSetting, 1);
    // Heard apart from the switch beside it, which the toolbar's label names.
    d.annotationSegmentsBtn->setToolTip(localizedText(QStringLiteral("LOC_PointerMenuToolTip")), 1);
    d.annotationSegmentsBtn->onAction = [this](int segment) {
        if (segment == 0)
            selectAnnotation(nullptr);
    };
    d.arrowAnnotationButtonForOlderOSThanKestrel->setCheckable(true);
    QObject::connect(d.arrowAnnotationButtonForOlderOSThanKestrel, &QToolButton::clicked, d.window.get(),
                     [this] { selectAnnotation(nullptr); });
    d.annotationButton->setCheckable(true);
    QObject::connect(d.annotationButton, &QToolButton::clicked, d.window.get(), [this] { drawingAnnotation(); });
    QObject::connect(d.composeBtn, &QToolButton::clicked, d.window.get(), [this] { messageAction(d_->composeBtn); });
    changeArrowColor();
    setColorForArrowColorSquare();
}

QMenu* TSSAdvisorWindowController::pointerSetting() const {
    return ui().pointerSetting;
}

QAction* TSSAdvisorWindowController::pointerSettingItem(int tag) const {
    for (QAction* item : ui().pointerSetting->actions())
        if (item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}

bool TSSAdvisorWindowController::isPointerSegmentSelected() const {
    return d_->toolbarState.pointerSelected;
}

bool TSSAdvisorWindowController::isDrawingPointerSegmentSelected() const {
    return d_->toolbarState.drawingSelected;
}

// --- the pointer ------------------------------------------------------------------------------

void TSSAdvisorWindowController::handleAnnotationWithImage(bool sentEvent) {
    Impl& d = ui();
    if (!d.annotationSegmentsBtn->isEnabled() || !d.arrowAnnotationButtonForOlderOSThanKestrel->isEnabled())
        return;
    const auto session = getActiveSession();
    if (d.toolbarState.pointerSelected) {
        d.annotationSegmentsBtn->setSelected(false, 0);
        d.arrowAnnotationButtonForOlderOSThanKestrel->setChecked(false);
        d.toolbarState.pointerSelected = false;
        setAssistMode(false);
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSAdvisorWindowController.DisablePointerAnnotation"),
                                                         AnnotationClassName, QStringLiteral("Disable Pointer Annotation"));
        if (sentEvent)
            TSEventManager::logEventWithIdentifier(2004, annotationSessionNumber(session), QStringLiteral("Annotation end: Pointer"));
    } else {
        d.annotationSegmentsBtn->setSelected(true, 0);
        d.arrowAnnotationButtonForOlderOSThanKestrel->setChecked(true);
        d.toolbarState.pointerSelected = true;
        setAssistMode(true);
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSAdvisorWindowController.EnablePointerAnnotation"),
                                                         AnnotationClassName, QStringLiteral("Enable Pointer Annotation"));
        if (sentEvent)
            TSEventManager::logEventWithIdentifier(2003, annotationSessionNumber(session), QStringLiteral("Annotation start: Pointer"));
    }
}

void TSSAdvisorWindowController::setAssistMode(bool on) {
    for (const auto& tab : d_->tabs.tabs()) {
        platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
        if (!view)
            continue;
        view->setAssistModeEnabled(on);
        view->setAssistModeWithMouseUp(on);
        view->setAssistPointerKind(on ? 2 : 0);
    }
}

void TSSAdvisorWindowController::selectAnnotation(QObject*) {
    Impl& d = ui();
    if (d.toolbarState.pointerSelected) {
        handleAnnotationWithImage(true);
        changeArrowColor();
        d.annotationSegmentsBtn->setProperty("annotationSelectedState", QStringLiteral("NO"));
        if (QAction* item = pointerSettingItem(1217))
            item->setText(localizedText(AdvisorToolbarState::pointerTitleKey(false)));
    } else {
        enablePointerAnnotation();
    }
    updateMenuItem();
}

void TSSAdvisorWindowController::enablePointerAnnotation() {
    Impl& d = ui();
    if (d.toolbarState.drawingSelected)
        disableDrawingAnnotation();
    if (!d.toolbarState.pointerSelected) {
        handleAnnotationWithImage(true);
        d.annotationSegmentsBtn->setProperty("annotationSelectedState", QStringLiteral("YES"));
        setArrowPointerColor(Qt::white);
        if (QAction* item = pointerSettingItem(1217))
            item->setText(localizedText(AdvisorToolbarState::pointerTitleKey(true)));
    }
    updateMenuItem();
}

void TSSAdvisorWindowController::pointerAnnotation(QObject* sender) {
    const auto active = std::dynamic_pointer_cast<TSSAdvisorWindowController>(d_->application.windows->activeWindow());
    if (active)
        active->selectAnnotation(sender);
}

// --- colour and direction --------------------------------------------------------------------

namespace {

platform::screensharing::ScreenSharingView* viewOf(const TSSAdvisorWindowController& window,
                                                    const std::shared_ptr<ScreenSharingSession>& session) {
    const auto tab = session ? window.getActiveContentViewControllerForSessionObject(session.get()) : nullptr;
    return tab ? tab->screenSharingView() : nullptr;
}

} // namespace

void TSSAdvisorWindowController::pointerAnnotationColor(QObject* sender) {
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (!view || !view->supportsAssistModeColorChange())
        return;
    enablePointerAnnotation();
    if (qobject_cast<QAction*>(sender))
        session->setUserInfoValue(QStringLiteral("arrowPointerColor"), platform::number(qint64(tagOf(sender))));
    setPointerColorForSession(session, tagOf(sender));
    enablePointerForSession(session);
    if (d_->toolbarState.sendsPointerChoices())
        updateArrowColorEventToServerForSession(session);
}

void TSSAdvisorWindowController::pointerAnnotationDirection(QObject* sender) {
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (!view || !view->supportsAssistModeDirectionChange())
        return;
    enablePointerAnnotation();
    if (qobject_cast<QAction*>(sender))
        session->setUserInfoValue(QStringLiteral("arrowPointerDirection"), platform::number(qint64(tagOf(sender))));
    setPointerDirectionForSession(session, tagOf(sender));
    enablePointerForSession(session);
    if (d_->toolbarState.sendsPointerChoices())
        updateArrowDirectionEventToServerForSession(session);
}

QString TSSAdvisorWindowController::setPointerColorForSession(const std::shared_ptr<TSScreenSharingSession>& session, int tag) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    for (const PointerColor& colour : PointerColors) {
        if (colour.tag != tag)
            continue;
        if (view)
            view->session().setAssistPointerColor(colour.value);
        TracewellReporterHelper::reportEventWithUniqueID(
            QStringLiteral("TSSAdvisorWindowController.PointerColor_") + QLatin1String(colour.name), AnnotationClassName,
            QString::fromLatin1(colour.name));
        return QString::fromLatin1(colour.name);
    }
    return QStringLiteral("Red");
}

QString TSSAdvisorWindowController::setPointerDirectionForSession(const std::shared_ptr<TSScreenSharingSession>& session,
                                                                  int tag) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    const auto write = [&](quint32 set, quint32 clear) {
        if (view)
            view->session().setAssistModeFlags((view->session().assistModeFlags() | set) & ~clear);
    };
    write(LeftBit, 0);
    write(0, LeftBit);
    write(0, DownBit);
    for (const PointerDirection& direction : PointerDirections) {
        if (direction.tag != tag)
            continue;
        if (direction.bits & LeftBit)
            write(LeftBit, 0);
        if (direction.bits & DownBit)
            write(DownBit, 0);
        TracewellReporterHelper::reportEventWithUniqueID(
            QStringLiteral("TSSAdvisorWindowController.PointerDirection_") + QLatin1String(direction.name), AnnotationClassName,
            QString::fromLatin1(direction.name));
        return QString::fromLatin1(direction.name);
    }
    return QStringLiteral("Right");
}

void TSSAdvisorWindowController::enablePointerForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (view && view->isConnected())
        setAssistMode(d_->toolbarState.pointerSelected);
}

void TSSAdvisorWindowController::updateArrowColorEventToServerForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (!view || !view->isConnected() || !d_->toolbarState.pointerSelected)
        return;
    const QString name =
        setPointerColorForSession(session, int(platform::integerValue(session->userInfo().value(QStringLiteral("arrowPointerColor")))));
    TSEventManager::logEventWithIdentifier(2091, annotationSessionNumber(session),
                                           QStringLiteral("Selected Pointer Annotation Color:") + name);
}

void TSSAdvisorWindowController::updateArrowDirectionEventToServerForSession(
    const std::shared_ptr<TSScreenSharingSession>& session) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (!view || !view->isConnected() || !d_->toolbarState.pointerSelected)
        return;
    const QString name = setPointerDirectionForSession(
        session, int(platform::integerValue(session->userInfo().value(QStringLiteral("arrowPointerDirection")))));
    TSEventManager::logEventWithIdentifier(2092, annotationSessionNumber(session),
                                           QStringLiteral("Selected Pointer Annotation Direction:") + name);
}

void TSSAdvisorWindowController::updateArrowPointerColorDirectionForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    platform::screensharing::ScreenSharingView* view = viewOf(*this, session);
    if (!view || !view->isConnected() || !d_->toolbarState.pointerSelected)
        return;
    d_->toolbarState.putBackSessionPointer([&] {
        pointerAnnotationColor(
            pointerSettingItem(int(platform::integerValue(session->userInfo().value(QStringLiteral("arrowPointerColor"))))));
        pointerAnnotationDirection(
            pointerSettingItem(int(platform::integerValue(session->userInfo().value(QStringLiteral("arrowPointerDirection"))))));
    });
}

// --- drawing ----------------------------------------------------------------------------------

void TSSAdvisorWindowController::drawingAnnotation() {
    Impl& d = ui();
    const auto session = getActiveSession();
    if (d.toolbarState.drawingSelected) {
        TSEventManager::logEventWithIdentifier(2122, annotationSessionNumber(session), QStringLiteral("Drawing annotation stopped."));
        TS_LOG_INFO_IN("-[TSSAdvisorWindowController drawingAnnotation:]", "Event ID=%ld Operation= Drawing annotation stopped", 2122L);
        disableDrawingAnnotation();
        return;
    }
    TSEventManager::logEventWithIdentifier(2121, annotationSessionNumber(session), QStringLiteral("Drawing annotation started."));
    TS_LOG_INFO_IN("-[TSSAdvisorWindowController drawingAnnotation:]", "Event ID=%ld Operation= Drawing annotation started", 2121L);
    if (d.toolbarState.pointerSelected)
        selectAnnotation(nullptr);
    for (const auto& tab : d.tabs.tabs()) {
        platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
        if (!view)
            continue;
        view->setAssistModeEnabled(true);
        view->setAssistModeWithMouseUp(true);
        view->setAssistPointerKind(3);
    }
    d.annotationButton->setChecked(true);
    d.toolbarState.drawingSelected = true;
}

void TSSAdvisorWindowController::disableDrawingAnnotation() {
    Impl& d = ui();
    d.annotationButton->setChecked(false);
    for (const auto& tab : d.tabs.tabs()) {
        platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
        if (!view)
            continue;
        view->setAssistModeEnabled(false);
        view->setAssistModeWithMouseUp(false);
        view->setAssistPointerKind(0x20000000);
        view->setAssistPointerKind(0);
    }
    d.toolbarState.drawingSelected = false;
    if (const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession()))
        setPointerDirectionForSession(session,
                                      int(platform::integerValue(session->userInfo().value(QStringLiteral("arrowPointerDirection")))));
}

// --- the pointer controls' colours and the message panel -------------------------------------

void TSSAdvisorWindowController::changeArrowColor() {
    setArrowPointerColor(AdvisorToolbarState::arrowIsWhite(d_->toolbarState.pointerSelected, isDarkMode()) ? QColor(Qt::white)
                                                                                                            : QColor(115, 115, 115));
}

void TSSAdvisorWindowController::setArrowPointerColor(const QColor& colour) {
    if (!platform::Queue::main()->isCurrent()) {
        platform::Queue::main()->async([weak = weak_from_this(), colour] {
            if (const auto self = weak.lock())
                self->setArrowPointerColor(colour);
        });
        return;
    }
    Impl& d = ui();
    d.annotationSegmentsBtn->setImage(tinted(platform::ui::icon(QStringLiteral("arrow.right")), colour), 0);
    d.annotationSegmentsBtn->setProperty("tintColor", colour);
    d.arrowAnnotationButtonForOlderOSThanKestrel->setIcon(tinted(platform::ui::icon(QStringLiteral("arrow.right")), colour));
    d.arrowAnnotationButtonForOlderOSThanKestrel->setProperty("tintColor", colour);
}

void TSSAdvisorWindowController::setColorForArrowColorSquare() {
    for (const PointerColor& colour : PointerColors) {
        QPixmap square(12, 12);
        square.fill(colour.swatch);
        if (QAction* item = pointerSettingItem(colour.tag))
            item->setIcon(QIcon(square));
    }
}

} // namespace tessera
