#pragma once

// The widgets of an advisor window: the window with its connection sheet, the
// side panel, the toolbars with the controls their items show, the session
// switcher's overlay and the panels made on first use. The window's state is
// apart, in TSSAdvisorWindowController::Impl, which holds these; both belong
// to the main queue.

#include "app/window/TSSAdvisorWindowController.h"
#include "app/views/AdvisorFeedbackVC.h"
#include "app/views/TSMessagesPopoverVC.h"
#include "app/views/TSSToolbar.h"
#include "platform/ui/SegmentedControl.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tessera {

class TSSummaryViewController;

struct TSSAdvisorWindowController::Widgets {
    // The window, its content and the connection sheet's fields.
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> contentView;
    QPointer<QToolButton> addButtonPopup;
    QPointer<QLineEdit> customerCorvanaIdTextField;
    QPointer<QLineEdit> customerCaseId;
    QPointer<QWidget> selfsureBadge;
    QPointer<QDialog> connectionSheet;
    QPointer<QLabel> formHeader;
    QPointer<QPushButton> connectButton;
    QPointer<QPushButton> cancelButton;
    QPointer<QToolButton> errorCorvanaIdButton;
    QPointer<QToolButton> errorCaseIdButton;
    QPointer<QWidget> corvanaIdProgressIndicator;
    QPointer<QLabel> connectionSheetStatusLabel;
    QPointer<QLabel> customerCorvanaIdLabel;
    QPointer<QLabel> customerCaseIdLabel;
    std::unique_ptr<TSSummaryViewController> summaryViewController;

    // The toolbars, their delegate, and the controls their items show.
    QPointer<QVBoxLayout> toolbarArea;
    std::unique_ptr<ToolbarDelegate> toolbarDelegate;
    std::unique_ptr<TSSToolbar> macDeviceSessionToolbar;
    std::unique_ptr<TSSToolbar> iOSDeviceSessionToolbar;
    QPointer<TSSToolbar> windowToolbar;
    QWidget* toolBarProductsView = nullptr;
    QWidget* toolBarItemForOlderOSThanKestrelCustomView = nullptr;
    QWidget* toolBarItemAnnotationCustomView = nullptr;
    QWidget* toolBarItemCustomView = nullptr;
    QWidget* toolBarStatusImageView = nullptr;
    QWidget* toolBarItemPauseResumeCustomView = nullptr;
    QWidget* toolBarItemManualMaskingCustomView = nullptr;
    QWidget* toolBarItemSessionActionsCustomView = nullptr;
    QWidget* toolBarItemZoomInZoomOutCustomView = nullptr;
    QWidget* toolBarMultipleDisplays = nullptr;
    QWidget* toolBarItemSlideBarCustomView = nullptr;
    QWidget* toolBarItemScreenShotCustomView = nullptr;
    QWidget* toolBarItemMessageView = nullptr;
    QWidget* toolBarItemAddNewDeviceView = nullptr;
    QWidget* toolBarSpaceImageView = nullptr;
    QWidget* toolBarItemDrawingAnnotation = nullptr;
    QPointer<QToolButton> navigationInfoButton;
    QPointer<QToolButton> annotationButton;
    QPointer<QToolButton> pauseResumeButton;
    QPointer<QToolButton> manualMaskingButton;
    QPointer<QToolButton> zoomSegment;
    QPointer<platform::ui::SegmentedControl> displaysControl;
    QPointer<QToolButton> leftSliderButton;
    QPointer<QSlider> screenQualityModeSlidebar;
    QPointer<QToolButton> rightSliderButton;
    QPointer<QToolButton> screenShotSegment;
    QPointer<QToolButton> composeBtn;
    QPointer<QToolButton> getRemoteScreenshot;
    QPointer<QToolButton> getRemoteClipboard;
    QPointer<QToolButton> sendLocalClipboard;
    QPointer<platform::ui::SegmentedControl> annotationSegmentsBtn;
    QPointer<QToolButton> arrowAnnotationButtonForOlderOSThanKestrel;
    QPointer<QMenu> pointerSetting;
    QPointer<QMenu> displaysMenu;

    // The session switcher's overlay.
    QPointer<QFrame> overlaySession;
    QPointer<QWidget> overlayHighlightSession;
    QPointer<QWidget> overlayItemsView;

    // The override's feedback panel and the messages popover, made on first
    // use, and the area under the toolbar that holds the title-bar accessories.
    std::unique_ptr<AdvisorFeedbackVC> advisorFeedback;
    std::unique_ptr<TSMessagesPopoverVC> messagesPopover;
    QPointer<QVBoxLayout> titlebarAccessories;
};

} // namespace tessera
