// The advisor window with real sessions and two simulated customer devices:
// a window opened for a host request, a second customer from the sheet, each
// tab showing its device's desktop, a pause on a device, and the window
// closed with the sessions ended on both devices.

#include "testing/Screenshots.h"
#include "AdvisorWindowTestSupport.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/QuarkUtil.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/foundation/LocalizedText.h"
#include "app/window/AdvisorToolbarModel.h"
#include "app/views/SessionViewControls.h"
#include "app/shell/MainMenu.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSPreferencesWindowController.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/views/TSSummaryParentCellView.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/ui/UrlOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "app/session/TSKelvaneInterface.h"
#include "app/window/MaskPresenter.h"
#include "app/window/MaskingEngine.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "platform/ui/SystemSound.h"
#include "testing/device/DeviceProcess.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenuBar>
#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds Long = 30s;

// Card numbers as the server describes them.
const QString CardPattern = QStringLiteral(
    "\\b(?:\\d{4}[ -]?\\d{6}[ -]?\\d{4,5}|\\d{4}(?:[ -]?\\d{4}){2}[ -]?\\d{1,4}(?:[ -]?\\d{1,3})?)\\b");

class Notices : public tessera::ApplicationActions {
public:
    void showOSNotification(const QString& title, const QString& message) override { shown.append(title + u'|' + message); }
    QStringList shown;
};

// The window of the application: its start operation is the web service's
// acceptance, which adds the customer's session to the request.
class ApplicationWindow : public tessera::TSSAdvisorWindowController {
public:
    using TSSAdvisorWindowController::TSSAdvisorWindowController;
    void initiateTSStartOperation(const QVariantMap& parameters) override {
        const QVariantMap session{{SessionInfoKey::ssType, QStringLiteral("TS")},
                                  {SessionInfoKey::sessionId, QStringLiteral("202")},
                                  {SessionInfoKey::lsid, QStringLiteral("LS-E2E")},
                                  {SessionInfoKey::customerCorvanaId, parameters.value(QStringLiteral("CUSTOMER_CORVANA_ID"))},
                                  {SessionInfoKey::ssToken, QStringLiteral("token-202")},
                                  {SessionInfoKey::mode, QStringLiteral("NORMAL")}};
        requestSession()->addSessionWithInfo(session);
        startOperationDidFinish(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))},
                                            {QStringLiteral("returnParams"), session},
                                            {QStringLiteral("mergeParams"), session}},
                                std::nullopt);
    }
};

class AdvisorWindowEndToEndTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        parts.actions = notices;
        AdvisorWindowTest::SetUp();
        tessera::TSKelvaneConfigurationManager::resetForTesting();
        signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")},
                {QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("ocrAccess"), true}}}});
        webService->setConfiguration({{QStringLiteral("TS_ENVIRONMENT_CODE"), QStringLiteral("PROD")},
                                      {QStringLiteral("MAX_SESSION_COUNT"), QStringLiteral("3")},
                                      {QStringLiteral("ENABLE_SCREENSHOT_MODE"), QStringLiteral("YES")},
                                      {QStringLiteral("TS_ENABLE_PAUSE_RESUME"), QStringLiteral("YES")}});
        tessera::TSConfigurationManager::validateConfiguration();
        webService->setReplyForApi(
            1055, {{QStringLiteral("responseCode"), platform::number(qint64(0))},
                   {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("isSSTokenValidated"), true}}}});
        // The masking configuration: one pattern, one frame to be sure.
        const QVariantMap configuration{{QStringLiteral("confidanceFrameCount"), platform::number(qint64(1))},
                                        {QStringLiteral("countryList"), QStringList{QStringLiteral("US")}},
                                        {QStringLiteral("languageList"), QStringList{QStringLiteral("en-US")}},
                                        {QStringLiteral("piiSupported"),
                                         QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("CreditCard")},
                                                                  {QStringLiteral("status"), QStringLiteral("enabled")},
                                                                  {QStringLiteral("textFormat"),
                                                                   QVariantMap{{QStringLiteral("regEx"), CardPattern}}}}}},
                                        {QStringLiteral("enableVisionLogs"), false},
                                        {QStringLiteral("kelvaneMaskDisablingIsSupported"), true},
                                        {QStringLiteral("vireoPrivacyMaskingEnabled"), true},
                                        {QStringLiteral("macOSMemoryThreshold"), platform::number(qint64(2000))},
                                        {QStringLiteral("iOSMemoryThreshold"), platform::number(qint64(2000))}};
        webService->setReplyForApi(1032, {{QStringLiteral("api"), platform::number(qint64(1032))},
                                          {QStringLiteral("responseCode"), platform::number(qint64(0))},
                                          {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("kelvaneConfiguration"), configuration}}}});
        // The session's creation status is accepted.
        webService->setReplyForApi(1002, {{QStringLiteral("responseCode"), platform::number(qint64(0))},
                                          {QStringLiteral("returnParams"), QVariantMap()}});
        closingToken = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("AdvisorWindowIsClosing"), nullptr, [this](const platform::Notification&) { ++closings; });

        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
        // Composed again over the new coordinator, with the application's own sessions.
        tessera::TSScreenSharingSession::installFactory(testing_support::composeApplication(parts).sessionNeighbours());
        window = nullptr;
        // The window shows its notices through the test's actions.
        tessera::AdvisorWindowApplication withNotices = shellApplication();
        withNotices.actions = notices;
        application = std::make_shared<ApplicationWindow>(QStringLiteral("W-E2E"), withNotices);
        tessera::TSMainViewController::sharedController()->addAdvisorWindowController(application);
        tessera::TSMainViewController::sharedController()->setActiveWindowController(application);
        application->windowDidLoad();
        application->window()->resize(1400, 900);
        platform::SystemSound::setPlayerForTesting([this](const QString& name) {
            std::lock_guard lock(soundsMutex);
            sounds << name;
        });
        application->window()->show();
    }
    void TearDown() override {
        platform::SystemSound::setPlayerForTesting(nullptr);
        platform::NotificationCenter::defaultCenter().removeObserver(closingToken);
        application.reset();
        tessera::TSKelvaneConfigurationManager::resetForTesting();
        AdvisorWindowTest::TearDown();
    }

    // The picture of a view, kept in the build's screenshots folder for a
    // person to look at.
    static void saveForReview(QWidget* view, const char* name) {
        testing_support::saveScreenshot(view, QString::fromLatin1(name));
    }

    static QString account(int device) {
        return QStringLiteral("customer%1.%2@customers.example")
            .arg(device)
            .arg(::testing::UnitTest::GetInstance()->current_test_info()->line());
    }

    bool startDevice(DeviceProcess& device, int number, const QString& colour) {
        if (!device.start({QStringLiteral("--account"), account(number), QStringLiteral("--size"), QStringLiteral("640x400")}))
            return false;
        device.command(QStringLiteral("fill ") + colour);
        return true;
    }

    // The host's request for the customer of device `number`, listed by the
    // request flow under the window, opened in a tab.
    void openHostSession(int number, const QVariantMap& extra = {}) {
        const QString clear = account(number);
        const QString sessionId = QString::number(200 + number);
        tessera::TSUserSession::currentSession()->setInfoValue(
            QStringLiteral("WindowList"),
            QVariantMap{{QStringLiteral("W-E2E"),
                         QVariantList{QVariantMap{{sessionId, QVariantMap{{QStringLiteral("customerCorvanaId"), clear},
                                                                          {QStringLiteral("maskCustomerCorvanaId"),
                                                                           tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(clear)},
                                                                          {QStringLiteral("isVerified"), true}}}}}}});
        QVariantMap hostSession{{SessionInfoKey::ssType, QStringLiteral("TS")},
                                {SessionInfoKey::sessionId, sessionId},
                                {SessionInfoKey::lsid, QStringLiteral("LS-E2E")},
                                {SessionInfoKey::customerCorvanaId, clear},
                                {SessionInfoKey::ssToken, QStringLiteral("token-") + sessionId},
                                {SessionInfoKey::mode, QStringLiteral("NORMAL")},
                                {QStringLiteral("interactionId"), QStringLiteral("INT-E2E")}};
        hostSession.insert(extra);
        request = tessera::TSScreenSharingRequest::requestWithInfo(hostSession);
        request->addSessionWithInfo(hostSession);
        application->createSessionForCustomerFromQuillet(request);
    }

    // Whether the selected tab's view shows a colour over most of its frame.
    bool tabShows(QRgb colour) {
        const auto tab = application->getActiveContentViewController();
        if (!tab)
            return false;
        const QImage shot = tab->screenSharingView()->frameBufferView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return !shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) == colour;
    }

    static QString fixture(const char* name) {
        return testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)) + QLatin1Char('/') + QLatin1String(name);
    }

    // Whether the image-analysis reader finds the card of checkout.png in an image.
    static bool readerFindsTheCard(const QImage& image) {
        kelvane::ocr::TesseractTextRecognitionService service;
        const auto lines = service.makeEngine()->recognize(image.convertToFormat(QImage::Format_RGB32), {});
        if (!lines)
            return false;
        QString digits;
        for (const auto& line : lines.value())
            if (!line.candidates.empty())
                digits += line.candidates.front().string();
        return digits.remove(QRegularExpression(QStringLiteral("[^0-9]"))).contains(QLatin1String("4111111111111111"));
    }

    bool maskIs(tessera::MaskType type) {
        return waitUntil([&] { return application->masking().maskType() == type; }, Long) && drainMainQueue();
    }
    QStringList maskingEvents(qint64 eventId) const { return webService->eventTexts(1029, eventId); }

    std::mutex soundsMutex;
    QStringList sounds;
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    std::shared_ptr<ApplicationWindow> application;
    DeviceProcess first;
    DeviceProcess second;
    int closings = 0;
    platform::ObserverToken closingToken = 0;
};

TEST_F(AdvisorWindowEndToEndTest, TwoCustomersInTabsFromTheHostAndTheSheetThenTheWindowCloses) {
    ASSERT_TRUE(startDevice(first, 1, QStringLiteral("#c03020")));
    ASSERT_TRUE(startDevice(second, 2, QStringLiteral("#2050c0")));

    // The host's request, listed by the request flow under the window.
    openHostSession(1);
    ASSERT_TRUE(waitUntil([&] { return tabShows(qRgb(0xc0, 0x30, 0x20)); }, Long)) << "the first customer's desktop";
    saveForReview(application->getActiveContentViewController()->view(), "session-tab/customer-screen");

    // A second customer from the sheet.
    application->validateCorvanaCustomer(QVariantMap{{QStringLiteral("sessionType"), QStringLiteral("Mac")}});
    ASSERT_TRUE(application->connectionSheet()->isVisible());
    application->customerCorvanaIdTextField()->setText(account(2));
    application->controlTextDidChange(application->customerCorvanaIdTextField());
    application->initiateTSStartOperation(application->createRequestDictionaryForScreenSharingRequest(request));
    ASSERT_TRUE(waitUntil([&] { return application->sessionCollection().size() == 2; }));
    EXPECT_FALSE(application->connectionSheet()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return tabShows(qRgb(0x20, 0x50, 0xc0)); }, Long)) << "the second customer's desktop";
    application->selectTabWithIndex(0);
    EXPECT_TRUE(waitUntil([&] { return tabShows(qRgb(0xc0, 0x30, 0x20)); }));

    // The window list: both customers, clear and masked, both active.
    const QVariantList listed =
        tessera::TSUserSession::currentSession()->info().value(QStringLiteral("WindowList")).toMap().value(QStringLiteral("W-E2E")).toList();
    ASSERT_EQ(listed.size(), 2);
    QMap<QString, QVariantMap> entries;
    for (const QVariant& element : listed)
        entries.insert(element.toMap().firstKey(), element.toMap().first().toMap());
    EXPECT_EQ(entries.value(QStringLiteral("202")).value(QStringLiteral("customerCorvanaId")).toString(), account(2));
    EXPECT_EQ(entries.value(QStringLiteral("202")).value(QStringLiteral("maskCustomerCorvanaId")).toString(),
              tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(account(2)));
    EXPECT_TRUE(waitUntil([&] {
        const QVariantList now = tessera::TSUserSession::currentSession()->info().value(QStringLiteral("WindowList")).toMap().value(QStringLiteral("W-E2E")).toList();
        int active = 0;
        for (const QVariant& element : now)
            active += element.toMap().first().toMap().value(QStringLiteral("SessionStatus")) == QStringLiteral("Active");
        return active == 2;
    }, Long));

    // The second (background) customer pauses: 2001 and a notice with the
    // masked customer; the visible session keeps being analysed.
    const auto sessions = request->sessions().value();
    const auto visible = std::dynamic_pointer_cast<tessera::TSScreenSharingSession>(sessions[0]);
    ASSERT_TRUE(waitUntil([&] { return visible->kelvaneInterfaceBridge()->isSampling(); }, Long));
    second.command(QStringLiteral("pause"));
    ASSERT_TRUE(waitUntil([&] { return webService->eventTexts(1003, 2001).size() == 1; }, Long));
    ASSERT_TRUE(waitUntil([&] { return !notices->shown.isEmpty(); }));
    EXPECT_TRUE(notices->shown.last().contains(tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(account(2))));
    EXPECT_FALSE(notices->shown.last().contains(account(2)));
    EXPECT_TRUE(visible->kelvaneInterfaceBridge()->isSampling());

    // Closing the window, answering its question: both end, the host hears.
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    application->window()->close();
    EXPECT_TRUE(waitUntil([&] { return closings == 1; }, Long));
    EXPECT_TRUE(first.waitFor(QStringLiteral("client-gone"), Long));
    EXPECT_TRUE(second.waitFor(QStringLiteral("client-gone"), Long));
    EXPECT_GE(webService->eventTexts(1003, 2069).size(), 1);
    bool ended = false;
    {
        std::lock_guard lock(hostLink->mutex);
        for (const QVariantMap& message : hostLink->sent)
            ended = ended || message.value(QStringLiteral("EVENT_TYPE")) == QStringLiteral("SS_ENDED");
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(tessera::TSMainViewController::sharedController()->advisorWindowControllerArray().empty());
    // No customer's frames are analysed once the sessions ended.
    EXPECT_FALSE(visible->kelvaneInterfaceBridge()->isSampling());
}

TEST_F(AdvisorWindowEndToEndTest, ADeclinedInvitationShowsTheErrorPanelWithTryAgain) {
    ASSERT_TRUE(first.start({QStringLiteral("--account"), account(1), QStringLiteral("--size"), QStringLiteral("640x400")}));
    first.command(QStringLiteral("set invite decline"));
    ASSERT_TRUE(first.waitFor(QStringLiteral("set invite decline"), Long));
    openHostSession(1);
    ASSERT_TRUE(waitUntil([&] { return application->getActiveContentViewController() != nullptr; }, Long));
    const auto tab = application->getActiveContentViewController();
    // The progress panel once a device received the invitation (step 3).
    const auto session = tab->session();
    ASSERT_TRUE(session);
    session->setUserInfoValue(QStringLiteral("deviceCount"), platform::number(qint64(2)));
    session->setUserInfoValue(QStringLiteral("count"), platform::number(qint64(1)));
    tab->updateDeviceCountUI();
    tab->updateDeviceReceivedInvitationUI();
    EXPECT_EQ(tab->stepMarker(tessera::TSSAdvisorViewController::DeviceReceivedInvitation)->progressState, QStringLiteral("Success"));
    saveForReview(tab->view(), "session-tab/progress-step3");

    // The customer declines: the error panel, with Try Again.
    ASSERT_TRUE(waitUntil([&] { return tab->errorOptionsView()->isVisibleTo(tab->view()); }, Long));
    EXPECT_EQ(tab->errorRetryButton()->text(), tessera::localizedText(QStringLiteral("LOC_TSTryAgain")));
    EXPECT_EQ(tab->errorRetryButton()->error->domain(), QStringLiteral("UserDeclined"));
    EXPECT_TRUE(tab->screensharingResponseReceived().get());
    saveForReview(tab->view(), "session-tab/error-declined");
}

TEST_F(AdvisorWindowEndToEndTest, ACardOnTheCustomersScreenMasksTheWindowUntilItGoesAndAgainAfterAPause) {
    ASSERT_TRUE(first.start({QStringLiteral("--account"), account(1), QStringLiteral("--size"), QStringLiteral("1920x1080")}));
    first.command(QStringLiteral("fill #c03020"));
    // Wide enough to show the customer's screen at its own size.
    application->window()->resize(2400, 1300);
    openHostSession(1);
    ASSERT_TRUE(waitUntil([&] { return tabShows(qRgb(0xc0, 0x30, 0x20)); }, Long)) << "the customer's desktop";
    ASSERT_TRUE(waitUntil([&] { return application->masking().curSessionID() == 201; }, Long)) << "the tick never ran";
    const QSize unmasked = application->window()->size();
    tessera::MaskPresenter* mask = application->maskPresenter();

    // The card: the session area blurred, the bar saying where, the events
    // and the sound.
    first.command(QStringLiteral("load ") + fixture("checkout.png"));
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    EXPECT_TRUE(application->contentView()->graphicsEffect());
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), tessera::TSKelvaneInterface::maskText(kelvane::PIIQuadrant::TopLeft));
    ASSERT_TRUE(waitUntil([&] { return maskingEvents(6001).size() == 1; }));
    EXPECT_EQ(maskingEvents(6000), QStringList{QStringLiteral("CreditCard Detected")});
    {
        std::lock_guard lock(soundsMutex);
        EXPECT_EQ(sounds, QStringList{QString()});
    }

    // What the advisor sees holds no card the reader can find; the same
    // reader finds it in the tab's view drawn alone, unmasked.
    const auto tab = application->getActiveContentViewController();
    const QImage sharp = tab->screenSharingView()->frameBufferView()->grab().toImage();
    const QImage seen = application->window()->grab().toImage();
    seen.save(home.filePath(QStringLiteral("masked-window.png")));
    EXPECT_TRUE(readerFindsTheCard(sharp)) << "the reader cannot read the view even unmasked";
    EXPECT_FALSE(readerFindsTheCard(seen)) << "the masked window shows the card: " << home.filePath(QStringLiteral("masked-window.png")).toStdString();

    // Back to the desktop: unmasked with 6002, the window at its size again.
    first.command(QStringLiteral("fill #c03020"));
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_FALSE(application->contentView()->graphicsEffect());
    EXPECT_EQ(application->window()->size(), unmasked);
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6002) == QStringList{QStringLiteral("Tessera Window Unmasked")}; }));

    // The card again, then a pause on the device: the pause mask. After the
    // resume the checking text holds 3 s, then the card masks again.
    first.command(QStringLiteral("load ") + fixture("checkout.png"));
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    // The pause item follows the device, whatever the server says of the
    // advisor's own pause (here nothing).
    const auto pauseLabel = [&] {
        const auto item = application->toolBarItemWithIdenifier(tessera::toolbar::PauseResumeItem);
        return item ? item->label() : QString();
    };
    first.command(QStringLiteral("pause"));
    ASSERT_TRUE(maskIs(tessera::MaskTypePause));
    EXPECT_TRUE(application->contentView()->graphicsEffect());
    EXPECT_TRUE(waitUntil([&] { return pauseLabel() == tessera::localizedText(QStringLiteral("LOC_ResumeTitle")); })) << pauseLabel().toStdString();
    // Timed from the resume's sending, before which the 3 s cannot begin:
    // a busy machine may take a while to show the resume.
    const auto resumed = std::chrono::steady_clock::now();
    first.command(QStringLiteral("resume"));
    ASSERT_TRUE(waitUntil([&] { return application->masking().isPauseTimerRunning(); }, Long));
    EXPECT_TRUE(waitUntil([&] { return pauseLabel() == tessera::localizedText(QStringLiteral("LOC_PauseTitle")); })) << pauseLabel().toStdString();
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("Checking the screen for personal information…"));
    EXPECT_FALSE(mask->kelvaneOverrideButton()->isEnabled());
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, 2900ms);
}

TEST_F(AdvisorWindowEndToEndTest, AHandheldCustomersCardPutsUpTheOverlayWindowWhichTheAnalysisDoesNotSee) {
    ASSERT_TRUE(first.start({QStringLiteral("--account"), account(1), QStringLiteral("--size"), QStringLiteral("1920x1080")}));
    const QString desktop = home.filePath(QStringLiteral("desktop.png"));
    first.command(QStringLiteral("snapshot ") + desktop);
    ASSERT_TRUE(first.waitFor(QStringLiteral("snapshot")));
    first.command(QStringLiteral("fill #c03020"));
    application->window()->resize(2400, 1300);
    openHostSession(1, {{SessionInfoKey::iOSSession, QStringLiteral("YES")}});
    ASSERT_TRUE(waitUntil([&] { return tabShows(qRgb(0xc0, 0x30, 0x20)); }, Long)) << "the customer's screen";
    ASSERT_TRUE(waitUntil([&] { return application->masking().curSessionID() == 201; }, Long)) << "the tick never ran";
    std::atomic<int> statuses{0};
    const platform::ObserverToken counting = platform::NotificationCenter::defaultCenter().addObserver(
        tessera::TSKelvaneInterface::PiiDetectionStatusNotification, nullptr, [&](const platform::Notification&) { ++statuses; });

    first.command(QStringLiteral("load ") + fixture("checkout.png"));
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    tessera::MaskPresenter* mask = application->maskPresenter();
    ASSERT_TRUE(mask->overlayWindow());
    EXPECT_TRUE(mask->overlayWindow()->isVisible());
    EXPECT_FALSE(mask->isMovable());
    // The analysis reads the window, not the overlay over it: the card stays
    // found and the mask up while more frames are analysed.
    const int seen = statuses;
    ASSERT_TRUE(waitUntil([&] { return statuses >= seen + 10; }, Long));
    EXPECT_EQ(application->masking().maskType(), tessera::MaskTypeAutomatic);
    EXPECT_TRUE(maskingEvents(6002).isEmpty());

    // Back to the desktop (a screen of one colour is no frame to decide on).
    first.command(QStringLiteral("load ") + desktop);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_FALSE(mask->overlayWindow());
    EXPECT_TRUE(mask->isMovable());
    platform::NotificationCenter::defaultCenter().removeObserver(counting);
}

// With a customer's session open: the main menu offers pause, screenshot
// and a new session; the summary's report request reaches the simulated
// device and its report opens; a preference changed in the preferences
// window reaches the web service when the window closes.
TEST_F(AdvisorWindowEndToEndTest, TheMenusTheReportAndThePreferencesWithASessionOpen) {
    ASSERT_TRUE(startDevice(first, 1, QStringLiteral("#c03020")));
    openHostSession(1);
    ASSERT_TRUE(waitUntil([&] { return tabShows(qRgb(0xc0, 0x30, 0x20)); }, Long)) << "the customer's desktop";
    const auto controller = tessera::TSMainViewController::sharedController();
    const auto delegate = controller->appDelegate();
    controller->setActiveWindowController(application);
    const auto bar = tessera::MainMenu::build(delegate);
    // The view learns what the device supports as the session settles.
    for (const auto action : {tessera::menu::Action::PauseResume, tessera::menu::Action::CaptureScreenShot,
                              tessera::menu::Action::NewMacSession})
        EXPECT_TRUE(waitUntil([&] { return delegate->validateUserInterfaceItem(action); }, Long)) << int(action);

    // The report: asked from the summary's selected row, answered by the device.
    tessera::TSSummaryViewController* summary = application->summaryViewController();
    summary->reloadData();
    summary->initiateTheInfoRequest();
    tessera::TSSummaryParentCellView* cell = summary->selectedCell();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(waitUntil([&] { return cell->systemInfo.contains(QStringLiteral("fileNameString")); }, Long)) << "no report";
    const QString report = cell->systemInfo.value(QStringLiteral("filePath")).toString() +
                           cell->systemInfo.value(QStringLiteral("fileNameString")).toString() + QStringLiteral(".spx");
    EXPECT_TRUE(QFile::exists(report));
    tessera::TSSummaryParentCellView::setRemovalQueueForTesting([](std::function<void()> remove) { remove(); });
    platform::ui::UrlOpener::startRecording();
    cell->openCustomerSystemReport();
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), std::vector<QUrl>{QUrl::fromLocalFile(report)});
    platform::ui::UrlOpener::stopRecording();
    tessera::TSSummaryParentCellView::setRemovalQueueForTesting(nullptr);
    EXPECT_FALSE(QFile::exists(report)) << "the opened report goes";

    // Three sessions in the summary, the first expanded on its report
    // control, kept for a person to look at.
    for (int extra = 2; extra <= 3; ++extra)
        request->addSessionWithInfo({{SessionInfoKey::ssType, QStringLiteral("TS")},
                                     {SessionInfoKey::sessionId, QString::number(200 + extra)},
                                     {SessionInfoKey::computerName, QStringLiteral("Customer Mac %1").arg(extra)}});
    summary->setCurrentRequest(request);
    saveForReview(application->window(), "advisor-window/three-sessions-summary");

    // The preferences: a change is sent once the window closes.
    delegate->setPersonID(QStringLiteral("Z-E2E"));
    delegate->preferencesManager()->saveTSPreferencesModelWithObject(QVariantMap{
        {QStringLiteral("preferences"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("displayQuality")},
                                                                 {QStringLiteral("value"), QStringLiteral("1")}}}}});
    delegate->showPreferences();
    auto* preferences = static_cast<tessera::TSPreferencesWindowController*>(delegate->preferencesWindow());
    ASSERT_NE(preferences, nullptr);
    saveForReview(preferences, "preferences/general");
    preferences->selectTab(QStringLiteral("Sound"));
    saveForReview(preferences, "preferences/sound");
    QComboBox* quality = preferences->generalTab()->btnScreenQuality();
    quality->setCurrentIndex(3);
    emit quality->activated(3);
    const int before = webService->requestCount(1053);
    preferences->close();
    EXPECT_TRUE(waitUntil([&] { return webService->requestCount(1053) == before + 1; }, Long));
}

} // namespace
