#pragma once

// What the privacy mask looks like in an advisor window: the grey bar under
// the title with its coloured line, message and one button; the blur over
// the customer's screen with a centred icon and text; and, for a handheld
// device's session, a frameless window laid over the window's content, which
// then can be neither moved, resized nor minimised. The same bar without blur
// is the grey re-enable bar. When the bar goes, the window can get back the
// size it had before the bar came.
//
// The blur is a graphics effect on the window's session area, so whatever
// the area shows, also a tab shown while the mask is up, is drawn blurred;
// the mask copies no frame of the customer's screen. A handheld session's
// overlay window is opaque instead and leaves the window's own content as it
// is: that session's analysis reads the window. Main thread.

#include "app/views/TSSTitlebarAccessoryVC.h"
#include "app/window/MaskingEngine.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QGraphicsBlurEffect;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tessera {

class MaskPresenter : public QObject {
public:
    // The buttons' actions.
    struct Actions {
        std::function<void()> removeOCRMask;     // automatic mask: the feedback panel
        std::function<void()> removePauseMask;   // pause mask: resume
        std::function<void()> removeManualMask;  // manual mask
        std::function<void()> reenableKelvane;   // re-enable bar
    };

    // Window style bits as the window's controls know them.
    enum StyleMask { Titled = 1, Closable = 2, Miniaturizable = 4, Resizable = 8 };
    static constexpr int CollectionBehaviorDefault = 0;
    static constexpr int CollectionBehaviorFullScreenNone = 512;

    // `accessories` is the window's area under its title.
    MaskPresenter(QWidget* window, QWidget* contentView, QVBoxLayout* accessories, Actions actions);
    ~MaskPresenter() override;

    void presentMask(MaskType kind, const QString& message, bool handheld);
    void updateAutomaticMaskMessage(const QString& message);
    void dismissMask(bool restoreFrame, bool windowFullScreen, const std::function<void()>& fullScreenRectChanged);
    void showReenableBar();
    void removeBarAndRestoreFrame();
    // The bar's text, and the plate's over the customer's screen.
    void setBarTitle(const QString& title);
    // A disabled button is hidden.
    void setButtonEnabled(bool enabled);
    void updateWindowFrameAfterSessionUnmasked();
    void disableWindowMovement();
    void enableWindowMovement();
    // The window's style bits; resizing follows the resizable bit.
    void setStyleMask(int mask);
    // Gives the window a size, also while the advisor may not resize it.
    void resizeWindow(const QSize& size);
    // The overlay window takes the window's frame again (after a resize).
    void followWindow();

    // What the advisor sees, for the window's other parts and tests.
    QWidget* maskTopBar() const;
    QWidget* maskTopBarColorLine() const;
    QLabel* windowSecondaryLabel() const;
    QPushButton* kelvaneOverrideButton() const;
    // The icon and text over the blurred area, or in the overlay window.
    QWidget* blurView() const;
    QGraphicsBlurEffect* blurEffect() const;
    QWidget* overlayWindow() const;
    bool isIOSMaskOn() const { return isIOSMaskOn_; }
    bool hasTitlebarAccessory() const;
    QRect frameRect() const { return frameRect_; }
    bool isMovable() const { return movable_; }
    int styleMask() const { return styleMask_; }
    int collectionBehavior() const { return collectionBehavior_; }
    // The tool tip the toolbar's manual-masking button is given.
    QString manualMaskingToolTip() const { return manualMaskingToolTip_; }
    // The colour of the bar's line.
    QColor lineColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the bar under the title; a window without one first has its
    // frame kept when `rememberFrame`.
    void addAccessory(bool rememberFrame = true);
    void removeAccessory();
    void configureMaskButtons(MaskType kind);
    void setButtonLook(const QString& title, const std::function<void()>& action, bool automatic, const QString& toolTip);
    void setLine(const QColor& color);
    void setBarMessage(const QString& message);
    QWidget* makeMaskContent(QWidget* parent, MaskType kind);
    void placeBlurView();
    static void fitPlateLabel(QLabel* label);
    void removeBlur();

    QPointer<QWidget> window_;
    QPointer<QWidget> contentView_;
    QPointer<QVBoxLayout> accessories_;
    Actions actions_;
    TSSTitlebarAccessoryVC titlebarAccessoryVC_;
    QPointer<QWidget> maskTopBar_;
    QPointer<QWidget> colorLine_;
    QPointer<QLabel> secondaryLabel_;
    QPointer<QPushButton> overrideButton_;
    std::function<void()> buttonAction_;
    QPointer<QWidget> blurView_;
    QPointer<QGraphicsBlurEffect> blurEffect_;
    QPointer<QWidget> overlayWindow_;
    bool isIOSMaskOn_ = false;
    QRect frameRect_;
    bool movable_ = true;
    int styleMask_ = Titled | Closable | Miniaturizable | Resizable;
    int collectionBehavior_ = CollectionBehaviorFullScreenNone;
    QPoint lockedPosition_;
    QSize minimumSize_;
    QSize maximumSize_;
    QString manualMaskingToolTip_;
};

} // namespace tessera
