#pragma once

// The content of one diagnostics window: runs one request's session through
// its own session manager and shows each progress state with four status
// bubbles, a status line, a progress area, an information area and the test
// suite's two rows; offers Resend after a decline or time-out (up to the
// configured limit) and, after a passed run, Show Diagnostics, which sends the
// result reply to the host and closes the window.
//
// States reach the view on the main queue, one at a time, in the order they
// were reported. Once its window closes the controller stops its session
// manager and shows nothing more.

#include "app/NativeBridge/base/NBRequest.h"
#include "app/NativeBridge/base/NativeBridgeState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tessera {

class NativeBridge;
class NativeBridgeManager;
class NBWindow;

class DiagnosticsViewController : public QWidget {
public:
    // How a window gets its session manager (tests give a scripted one).
    using ManagerFactory = std::function<std::shared_ptr<NativeBridgeManager>(std::weak_ptr<NativeBridgeDelegate>)>;
    static void setManagerFactory(ManagerFactory factory);

    DiagnosticsViewController();
    ~DiagnosticsViewController() override;

    NBWindow* parentWindow() const { return parentWindow_; }
    void setParentWindow(NBWindow* window) { parentWindow_ = window; }
    const NBRequestPtr& request() const { return request_; }
    void setRequest(NBRequestPtr request) { request_ = std::move(request); }
    std::shared_ptr<NativeBridge> nativeBridge() const { return nativeBridge_.lock(); }
    void setNativeBridge(std::weak_ptr<NativeBridge> bridge) { nativeBridge_ = std::move(bridge); }
    const std::shared_ptr<NativeBridgeManager>& nativeBridgeManager() const { return nativeBridgeManager_; }
    qint64 resendNotificationCount() const { return resendNotificationCount_; }

    // Loads the view once: makes the manager and reports the first state (0,
    // or 1 with the session started). The coordinator calls it when the
    // controller becomes a window's content; showing the view loads it too.
    void loadView();
    bool isViewLoaded() const { return viewLoaded_; }

    // Any thread; shown later on the main queue.
    void didReceivedUpdate(NativeBridgeState state, const QString& statusMessage);

    // The window is closing: the session stops and no state shows any more.
    void windowWillClose();

    void onButtonClose();
    void onButtonResend();
    void onButtonShowDiagnostics();

    // Heights of the bubble strip, the suite status row and the information
    // area, and the progress area's offset.
    int pergolaViewHeight() const { return pergolaViewHeight_; }
    int testSuiteStatusHeight() const { return testSuiteStatusHeight_; }
    int diagnosticsInfoHeight() const { return diagnosticsInfoHeight_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class IndicatorLook { pending, succeeded, failed };

    void initializeUI();
    void applyLooks();
    void showState(NativeBridgeState state, const QString& statusMessage);
    void showTestSuiteDetails();
    void showSendingNotification();
    void triggerNotificationSentUpdates(NativeBridgeState state, const QString& statusMessage);
    void triggerInvitationSentUpdates(NativeBridgeState state, const QString& statusMessage);
    void triggerDiagnosticsStatusUpdates(NativeBridgeState state, const QString& statusMessage);
    void triggerDiagnosticsCompletedUpdates(NativeBridgeState state, const QString& statusMessage);
    void highlightBubbleLabel(BubbleState stage);
    void setIndicatorLook(QToolButton* indicator, IndicatorLook look);
    void markBubbleSucceeded(QToolButton* indicator) { setIndicatorLook(indicator, IndicatorLook::succeeded); }
    void markBubbleFailed(QToolButton* indicator) { setIndicatorLook(indicator, IndicatorLook::failed); }
    void hideProgress();
    void initiateDiagnosticsSession();
    void resetStageTimer();
    void setPergolaViewHeight(int height);
    void setTestSuiteStatusHeight(int height);
    void setDiagnosticsInfoHeight(int height);
    void setProgressRunning(bool running);

    QPointer<NBWindow> parentWindow_;
    NBRequestPtr request_;
    std::weak_ptr<NativeBridge> nativeBridge_;
    std::shared_ptr<NativeBridgeManager> nativeBridgeManager_;
    std::shared_ptr<NativeBridgeDelegate> relay_;
    qint64 resendNotificationCount_ = 0;
    bool viewLoaded_ = false;
    bool closed_ = false;

    QToolButton* indicators_[4] = {};
    IndicatorLook indicatorLooks_[4] = {};
    QLabel* bubbleLabels_[4] = {};
    std::optional<BubbleState> currentLabel_;
    QWidget* pergolaView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* progressView_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QFrame* diagnosticsInfoView_ = nullptr;
    QLabel* diagnosticsInfoTitle_ = nullptr;
    QLabel* diagnosticsInfoLabel_ = nullptr;
    QLabel* testSuiteNameTitle_ = nullptr;
    QLabel* testSuiteNameLabel_ = nullptr;
    QWidget* testSuiteStatusRow_ = nullptr;
    QLabel* testSuiteStatusTitle_ = nullptr;
    QLabel* testSuiteStatusLabel_ = nullptr;
    QPushButton* closeWindowButton_ = nullptr;
    QPushButton* resendNotificationButton_ = nullptr;
    QPushButton* showDiagnosticsButton_ = nullptr;
    int pergolaViewHeight_ = 0;
    int testSuiteStatusHeight_ = 0;
    int diagnosticsInfoHeight_ = 0;
    int progressViewVerticalAlign_ = 0;
};

} // namespace tessera
