#pragma once

// Support of the screen-sharing session's tests: a view that records what the
// session calls on it and answers as the test sets it up, an advisor window
// and an image analysis bridge that record what they are told, and a fixture
// (on the operations' fixture: fake web service and agent link, virtual main
// queue, bundle with the application's tables) that makes sessions for a
// request and lets the server configuration arrive.

#include "app/channels/operations/tests/OperationTestSupport.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "platform/NotificationCenter.h"
#include "testing/FoundationComposition.h"
#include "testing/SignInComposition.h"

#include <QStringList>

namespace session_testing {

using tessera::SessionInfoKey;
using tessera::TSScreenSharingSession;

class RecordingSessionView : public tessera::TSSessionView {
public:
    void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> d) override {
        delegate = d;
        calls.append(d.lock() ? QStringLiteral("setDelegate") : QStringLiteral("setDelegate:nil"));
    }
    void connectToURL(const QString& account, const ConnectionOptions& options) override {
        calls.append(QStringLiteral("connectToURL:") + account);
        connectedAccount = account;
        lastOptions = options;
        ++connects;
    }
    void closeSession() override { calls.append(QStringLiteral("closeSession")); }
    bool isConnected() const override { return connected; }
    bool isConnecting() const override { return connecting; }
    void setHidden(bool value) override {
        hidden = value;
        calls.append(QStringLiteral("setHidden:%1").arg(value));
    }
    void setShouldScaleScreen(bool value) override {
        scale = value;
        calls.append(QStringLiteral("setShouldScaleScreen:%1").arg(value));
    }
    void setControlMode(int mode) override { controlMode = mode; }
    void setFillsWindow(bool value) override { fillsWindow = value; }
    QRectF frame() const override { return viewFrame; }
    std::optional<QRectF> windowFrame() const override { return window; }
    void setWindowMovableByBackground(bool movable) override { movableByBackground = movable; }
    QString windowTitle() const override { return title; }
    bool isWindowFullScreen() const override { return fullScreen; }
    void toggleWindowFullScreen() override {
        fullScreen = !fullScreen;
        calls.append(QStringLiteral("toggleWindowFullScreen"));
    }
    void setAssistModeEnabled(bool enabled) override {
        assistMode = enabled;
        calls.append(QStringLiteral("setAssistModeEnabled:%1").arg(enabled));
    }
    bool assistModeEnabled() const override { return assistMode; }
    void setViewerApp(int app) override { viewerApp = app; }
    quint32 assistModeFlags() const override { return flags; }
    void setAssistModeFlags(quint32 value) override { flags = value; }
    QList<Screen> screens() const override { return screenList; }
    Screen selectedScreen() const override { return selected; }
    void setSelectedScreen(const Screen& screen) override {
        selected = screen;
        calls.append(QStringLiteral("setSelectedScreen:%1").arg(screen.index));
    }
    bool supportsTextMessage() const override { return textMessages; }
    bool supportsAskToOpenURL() const override { return links; }
    bool supportsAskToPutTextIntoClipboard() const override { return clipboard; }
    bool supportsViewerAskToResume() const override { return askToResume; }
    bool supportsViewerPause() const override { return pause; }
    bool ixsInviteAcceptedWithScreenSharingQRService() const override { return qrAccepted; }
    void requestSystemInfo(int kind, const QVariant& args, int senderToken) override {
        calls.append(QStringLiteral("requestSystemInfo:%1:%2:%3").arg(kind).arg(args.toString()).arg(senderToken));
    }
    void showMessageToUser(const QString& message) override { calls.append(QStringLiteral("showMessageToUser:") + message); }
    void requestToOpenURL(const QString& url) override { calls.append(QStringLiteral("requestToOpenURL:") + url); }
    void requestToCopyTextToPasteboard(const QString& text) override {
        calls.append(QStringLiteral("requestToCopyTextToPasteboard:") + text);
    }
    bool copyFrame(QImage& into) const override {
        std::lock_guard lock(frameMutex);
        if (frameImage.isNull())
            return false;
        into = frameImage.copy();
        ++framesCopied;
        return true;
    }
    QImage grabWindowContent() const override { return windowImage; }
    void setFrameChangeHandler(std::function<void()> handler) override {
        std::lock_guard lock(frameMutex);
        changeHandler = std::move(handler);
    }
    void setFrame(const QImage& image) {
        std::lock_guard lock(frameMutex);
        frameImage = image;
    }
    // A new frame, told as the view's frame buffer tells it.
    void changeFrame(const QImage& image) {
        std::function<void()> handler;
        {
            std::lock_guard lock(frameMutex);
            frameImage = image;
            handler = changeHandler;
        }
        if (handler)
            handler();
    }

    QVariantMap hints() const {
        return lastOptions.hints().value(QStringLiteral("com.corvana.private.helmsway")).toMap();
    }

    QStringList calls;
    std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate;
    QString connectedAccount;
    ConnectionOptions lastOptions;
    int connects = 0;
    bool connected = false;
    bool connecting = false;
    bool hidden = false;
    bool scale = false;
    int controlMode = -1;
    bool fillsWindow = false;
    QRectF viewFrame{0, 0, 1440, 900};
    std::optional<QRectF> window;
    bool movableByBackground = true;
    QString title = QStringLiteral("Customer window");
    bool fullScreen = false;
    bool assistMode = true;
    int viewerApp = 0;
    quint32 flags = 0x5;
    QList<Screen> screenList;
    Screen selected;
    bool textMessages = false;
    bool links = false;
    bool clipboard = false;
    bool askToResume = false;
    bool pause = false;
    bool qrAccepted = false;
    mutable std::mutex frameMutex;
    std::function<void()> changeHandler;
    QImage frameImage;
    mutable std::atomic<int> framesCopied{0};
    QImage windowImage;
};

class RecordingWindow : public tessera::ScreenSharingSessionDelagate {
public:
    void listenEventWithSession(const std::shared_ptr<tessera::ScreenSharingSession>&, qint64 eventID,
                                const QVariant&) override {
        events.push_back(eventID);
    }
    void setIsOCREnabled(bool enabled) override { calls.append(QStringLiteral("setIsOCREnabled:%1").arg(enabled)); }
    void setIsOverrideMask(bool value) override { calls.append(QStringLiteral("setIsOverrideMask:%1").arg(value)); }
    void startOverlayTimer() override { calls.append(QStringLiteral("startOverlayTimer")); }
    void setIsDrawingAnnotationSupported(bool supported) override { annotation = supported; }
    bool isDrawingAnnotationSupported() const override { return annotation; }
    void setAnnotationButtonToolTip(const QString& text) override { toolTip = text; }

    std::vector<qint64> events;
    QStringList calls;
    bool annotation = false;
    QString toolTip;
};

class RecordingBridge : public tessera::TSKelvaneInterfaceBridge {
public:
    using TSKelvaneInterfaceBridge::TSKelvaneInterfaceBridge;
    void configureKelvane() override { calls.append(QStringLiteral("configureKelvane")); }
    void startImageProcessingForMacOS(qint32 sessionId, qint32 mode) override {
        calls.append(QStringLiteral("startMacOS:%1:%2").arg(sessionId).arg(mode));
    }
    void startImageProcessingForIOS(qint32 sessionId, qint32 mode) override {
        calls.append(QStringLiteral("startIOS:%1:%2").arg(sessionId).arg(mode));
    }
    void stopImageProcessing() override { calls.append(QStringLiteral("stop")); }
    QStringList calls;
};

// The advisor window that the main view controller names active.
class ActiveWindow : public tessera::TSBaseAdvisorWindowController {
public:
    std::shared_ptr<tessera::ScreenSharingSession> getActiveSession() const override { return activeSession; }
    void handleCloseActiveSessionView() override { calls.append(QStringLiteral("handleCloseActiveSessionView")); }
    void startScreenSharingInActiveContentView() override { calls.append(QStringLiteral("startScreenSharing")); }
    void updateSessionStatusInWindowList(const QString& sessionId, const QString& status) override {
        calls.append(QStringLiteral("windowList:%1:%2").arg(sessionId, status));
    }
    void showUpdateQuilletSheetForCustomerSerialNumberMismatch() override {
        calls.append(QStringLiteral("serialNumberSheet"));
    }
    std::shared_ptr<tessera::ScreenSharingSession> activeSession;
    QStringList calls;
};

class SessionTest : public operations_testing::OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        tessera::TSConfigurationManager::resetForTesting();
        previousBridgeFactory = TSScreenSharingSession::setBridgeFactoryForTesting(
            [this](std::shared_ptr<tessera::TSSessionView> view) {
                auto bridge = std::make_shared<RecordingBridge>(std::move(view));
                bridges.push_back(bridge);
                return bridge;
            });
        tessera::TSMainViewController::sharedController()->setAppDelegate(appDelegate);
        // The advisor's session and live monitoring ask the coordinator and
        // the test's delegate.
        testing_support::composeSignIn();
        // The foundation asks the test's delegate and the advisor's session.
        testing_support::composeFoundation(appDelegate, tessera::TSUserSession::currentSession());
        // The sessions get the test's coordinator and delegate, its fakes and
        // the live-monitoring handler from their factory.
        previousFactory = TSScreenSharingSession::installFactory(TSScreenSharingSession::Neighbours(
            tessera::TSMainViewController::sharedController(), appDelegate, windows, application, training,
            tessera::TSLiveMonitoringHandler::getInstance()));
    }
    void TearDown() override {
        tessera::ScreenSharingSession::setFactory(previousFactory);
        TSScreenSharingSession::setBridgeFactoryForTesting(previousBridgeFactory);
        tessera::TSConfigurationManager::resetForTesting();
        platform::NotificationCenter::resetDefaultCenter();
        OperationTest::TearDown();
    }

    // A request of the host application with one session of the info.
    std::shared_ptr<TSScreenSharingSession> makeSession(QVariantMap info = {}, QVariantMap requestInfo = {}) {
        for (const auto& [key, value] : std::initializer_list<std::pair<QString, QVariant>>{
                 {SessionInfoKey::ssType, QStringLiteral("TS")},
                 {SessionInfoKey::sessionId, QStringLiteral("7001")},
                 {SessionInfoKey::lsid, QStringLiteral("LS-1")},
                 {SessionInfoKey::customerCorvanaId, QStringLiteral("customer@example.com")},
                 {SessionInfoKey::ssToken, QStringLiteral("token-1")},
                 {SessionInfoKey::mode, QStringLiteral("NORMAL")},
                 {SessionInfoKey::reconnectScenario, QStringLiteral("NO")}})
            if (!info.contains(key))
                info.insert(key, value);
        request = tessera::TSScreenSharingRequest::requestWithInfo(requestInfo);
        auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(request->addSessionWithInfo(info));
        EXPECT_TRUE(session);
        if (session) {
            session->setSessionView(view);
            session->setDelegate(window);
        }
        return session;
    }

    // Lets the server configuration (api 1052) arrive with these values.
    // Once loaded, the configuration stays for the process: later calls only
    // run the main queue.
    void loadConfiguration(const QVariantMap& values) {
        if (std::exchange(configurationLoaded, true)) {
            mainQueue->runUntilIdle();
            return;
        }
        QVariantList entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append(QVariantMap{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
        if (webService->requestsOf(1052).empty())
            tessera::TSConfigurationManager::validateConfiguration();
        webService->answer(QVariantMap{{QStringLiteral("responseCode"), operations_testing::number(0)},
                                       {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("clientConfigs"), entries}}}},
                           std::nullopt, 1052);
        mainQueue->runUntilIdle();
    }
    static QVariantMap standardConfiguration() {
        return {{QStringLiteral("TS_ENVIRONMENT_CODE"), QStringLiteral("PROD")},
                {QStringLiteral("IXS_CACHE_LOAD_INTERVAL"), QStringLiteral("30")},
                {QStringLiteral("TS_ENABLE_MESSAGES"), QStringLiteral("true")}};
    }

    // The audit events (api 1003) so far: event id and text.
    std::vector<std::pair<qint64, QString>> auditEvents() const {
        std::vector<std::pair<qint64, QString>> events;
        for (const QVariantMap& request : webService->requestsOf(1003)) {
            const QVariantMap parameters = request.value(QStringLiteral("inputParams")).toMap();
            events.emplace_back(platform::integerValue(parameters.value(QStringLiteral("eventId"))),
                                parameters.value(QStringLiteral("reasonText")).toString());
        }
        return events;
    }
    std::vector<qint64> auditEventIds() const {
        std::vector<qint64> ids;
        for (const auto& event : auditEvents())
            ids.push_back(event.first);
        return ids;
    }

    std::shared_ptr<RecordingSessionView> view = std::make_shared<RecordingSessionView>();
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::shared_ptr<tessera::TSSAppDelegate> appDelegate = std::make_shared<tessera::TSSAppDelegate>();
    std::shared_ptr<tessera::TSScreenSharingRequest> request;
    std::vector<std::shared_ptr<RecordingBridge>> bridges;
    bool configurationLoaded = false;
    tessera::ScreenSharingSession::Factory previousFactory;
    TSScreenSharingSession::BridgeFactory previousBridgeFactory;
};

} // namespace session_testing
