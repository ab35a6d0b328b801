// The screen-sharing view against the simulated customer device, a real child
// process serving RFB on loopback, found through the local identity messaging.
#include "platform/AlertPresenter.h"
#include "platform/FakeIdentityMessaging.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingExtension.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/screensharing/ScreenSharingViewDelegate.h"
#include "testing/Screenshots.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QKeyEvent>

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::screensharing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

// Records every callback by name (with its argument), in order.
class RecordingViewDelegate : public ScreenSharingViewDelegate {
public:
    // Arguments are joined to the name with colons, so one string stands for the whole call:
    // connectDidFail(5) is logged as "connectDidFail:5". The tests compare these strings exactly,
    // so a changed format here breaks them.
    QStringList calls;
    // Runs parallel to the notices alone, not to calls, which also holds the other callbacks.
    // Tests therefore index it from its end.
    QList<QVariantMap> infos;    // of the identity-messaging notices, in order
    QList<QVariantMap> answers;  // of systemInfoRequestCompleted:
    QString fromID;
    // The answer given to shouldConnectWithAddresses. It starts as true, so a connection goes on
    // unless a test changes it first.
    bool connectAddresses = true;

    bool shouldConnectWithAddresses(const QStringList& addresses) override {
        // Several addresses would be joined by commas into one entry. Each one carries its own
        // port after a colon, as the expected call order in the first fixture test shows.
        calls << QStringLiteral("shouldConnectWithAddresses:%1").arg(addresses.join(QLatin1Char(',')));
        return connectAddresses;
    }
    void userDidDismissUnencryptedLegacyVNCWarning(bool dismissed, bool suppress) override {
        // The two flags are written as 0 or 1, so a warning accepted with "do not warn again" ends
        // in ":1:1" and a cancelled one in ":0:0".
        calls << QStringLiteral("userDidDismissUnencryptedLegacyVNCWarning:%1:%2").arg(dismissed).arg(suppress);
    }
    void connectDidFail(std::int32_t reason) override { calls << QStringLiteral("connectDidFail:%1").arg(reason); }
    void authenticationDidFail(std::int32_t result) override {
        calls << QStringLiteral("authenticationDidFail:%1").arg(result);
    }
    void sessionDidFinishConnecting() override { calls << QStringLiteral("sessionDidFinishConnecting"); }
    void sessionIsReady() override { calls << QStringLiteral("sessionIsReady"); }
    void sessionDidReceiveEntireScreen() override { calls << QStringLiteral("sessionDidReceiveEntireScreen"); }
    void sessionPaused() override { calls << QStringLiteral("sessionPaused"); }
    void sessionResumed() override { calls << QStringLiteral("sessionResumed"); }
    void sessionRequestToResumeResult(std::int32_t result) override {
        calls << QStringLiteral("sessionRequestToResumeResult:%1").arg(result);
    }
    void sessionDidDisconnect() override { calls << QStringLiteral("sessionDidDisconnect"); }
    void sessionWillClose() override { calls << QStringLiteral("sessionWillClose"); }
    void sessionClosed() override { calls << QStringLiteral("sessionClosed"); }
    void IXSSessionDidEndWithInfo(const QVariantMap& info) override { notice(QStringLiteral("IXSSessionDidEndWithInfo"), info); }
    void IXSSessionWasCanceledWithInfo(const QVariantMap& info) override {
        notice(QStringLiteral("IXSSessionWasCanceledWithInfo"), info);
    }
    void IXSSessionWasDeclinedWithInfo(const QVariantMap& info) override {
        notice(QStringLiteral("IXSSessionWasDeclinedWithInfo"), info);
    }
    void IXSSessionWasAcceptedWithInfo(const QVariantMap& info) override {
        notice(QStringLiteral("IXSSessionWasAcceptedWithInfo"), info);
    }
    void IXSServiceMessageReceived(const QVariantMap& message, const IXSMessageContext& context) override {
        // Holds the sender of the latest message alone, because each message overwrites the one
        // before.
        fromID = context.fromID;
        notice(QStringLiteral("IXSServiceMessageReceived"), message);
    }
    void systemInfoRequestCompleted(const QVariantMap& answer) override {
        // The full answer is kept before the short entry is logged, so whoever finds the entry in
        // calls can read answers.last(). The number in the entry is the token that came back in
        // the answer, which tells several requests apart.
        answers << answer;
        calls << QStringLiteral("systemInfoRequestCompleted:%1").arg(platform::integerValue(answer.value(SenderTokenKey)));
    }
    QString humanReadableComputerName() override { return QStringLiteral("Advisor desk"); }
    void sessionRequestToOpenURL(std::int32_t result) override {
        calls << QStringLiteral("sessionRequestToOpenURL:%1").arg(result);
    }
    void sessionRequestToAddTextToPasteboard(std::int32_t result) override {
        calls << QStringLiteral("sessionRequestToAddTextToPasteboard:%1").arg(result);
    }

    // Looks for the exact string anywhere in the log, so a call recorded earlier satisfies it at
    // once. To wait for a repeat, clear calls first or wait on count() reaching the next number.
    bool waitFor(const QString& call) {
        return waitUntil([&] { return calls.contains(call); });
    }

private:
    // Logs the name and keeps the dictionary for the five callbacks that carry one, so that
    // infos.last() belongs to the latest notice.
    void notice(const QString& name, const QVariantMap& info) {
        calls << name;
        infos << info;
    }
};

// Gives each test a view of 800 by 600, a recording delegate and alert presenter, and a device
// process that stays unstarted until startDevice(). The messaging service, the alert presenter and
// the user defaults are shared by the whole process, so SetUp installs fresh ones and TearDown
// takes them away again.
class ScreenSharingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Choices kept in the defaults, such as not being warned again, must not carry over from
        // an earlier test.
        platform::UserDefaults::resetStandardUserDefaults();
        platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());
        platform::AlertPresenter::setShared(alerts);
        view.setDelegate(delegate);
        view.resize(800, 600);
        view.show();
    }

    // The session is closed while the messaging service and the presenter are still installed;
    // they are removed afterwards. This also covers tests that put their own messaging service in
    // place, and tests that stop early at a failed assertion.
    void TearDown() override {
        view.closeSession();
        platform::IdentityMessaging::setShared(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        platform::UserDefaults::resetStandardUserDefaults();
    }

    QString account() const {
        return QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The list is taken by value and the account is added after the caller's own arguments, so
    // tests pass just what differs from a plain device.
    bool startDevice(QStringList arguments = {}) {
        arguments << QStringLiteral("--account") << account();
        return device.start(arguments);
    }

    // Connects to the device and waits for its whole screen.
    bool connectToDevice() {
        // The result comes from the delegate's log, so a second connection in the same test needs
        // delegate->calls cleared first. Without that, the whole-screen entry of the first
        // connection would count for the second.
        view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
        return delegate->waitFor(QStringLiteral("sessionDidReceiveEntireScreen"));
    }

    // Has the device write its desktop to a file in the temporary home and reads it back once the
    // device reports it. The image is null when no report comes or the file cannot be read. It is
    // converted to RGB32 because QImage's comparison also takes the pixel format into account.
    QImage deviceSnapshot() {
        const QString path = home.filePath(QStringLiteral("device.png"));
        device.command(QStringLiteral("snapshot ") + path);
        if (!device.waitFor(QStringLiteral("snapshot")))
            return {};
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Reads the pixels received from the device, not what the widget draws, so scaling and quality
    // modes do not show up here.
    QImage frame() const { return view.frameBufferView()->frameBuffer()->newCGImage(); }

    // Waits until the view's frame equals what the device serves.
    bool frameMatchesDevice() {
        // The snapshot is taken once and the frame is polled against it, so the device's screen
        // must not change again during the wait. A null snapshot has to fail by itself, because
        // two null images compare as equal and an empty frame would pass.
        const QImage expected = deviceSnapshot();
        return !expected.isNull() && waitUntil([&] { return frame() == expected; });
    }

    // Counts exact entries since calls was last cleared. It is for callbacks that may come more
    // than once, where waitFor() would stop at the first.
    int count(const QString& call) const { return int(delegate->calls.count(call)); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // view goes while its device process, the delegate and the temporary home still exist.
    testing_support::TemporaryHome home;
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<RecordingViewDelegate> delegate = std::make_shared<RecordingViewDelegate>();
    DeviceProcess device;
    ScreenSharingView view;
};

TEST_F(ScreenSharingViewTest, ConnectsByAccountAndShowsTheDevicesScreenAsItChanges) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    // The whole log must equal this list, so an extra or repeated callback fails the test as well
    // as a missing one or a wrong order. The port is read from the device because it is not fixed.
    const QStringList expectedOrder{QStringLiteral("IXSSessionWasAcceptedWithInfo"),
                                    QStringLiteral("shouldConnectWithAddresses:127.0.0.1:%1").arg(device.rfbPort()),
                                    QStringLiteral("sessionDidFinishConnecting"), QStringLiteral("sessionIsReady"),
                                    QStringLiteral("sessionDidReceiveEntireScreen")};
    EXPECT_EQ(delegate->calls, expectedOrder);
    EXPECT_TRUE(view.isConnected());
    EXPECT_TRUE(view.supportsTextMessage() && view.supportsAskToOpenURL() && view.supportsAskToPutTextIntoClipboard()
                && view.supportsViewerAskToResume() && view.supportsViewerPause());
    ASSERT_TRUE(device.waitFor(QStringLiteral("connected")));
    EXPECT_TRUE(frameMatchesDevice());

    device.command(QStringLiteral("line 123 #ff0000"));
    // The command's number is the row, so (640, 123) lies on the new line. The update travels from
    // another process, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return frame().pixel(640, 123) == qRgb(255, 0, 0); }));
    EXPECT_TRUE(frameMatchesDevice());
    device.command(QStringLiteral("scroll 40"));
    EXPECT_TRUE(frameMatchesDevice());

    // A screenshot of the view shows the device's desktop at its own size.
    view.setShouldScaleScreen(false);
    // The view is smaller than the desktop, so it can show only a part at full size. Comparing the
    // top left 400 by 300 pixels stays well inside the 800 by 600 view and keeps scroll bars at
    // its right and bottom edges out of the picture.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = deviceSnapshot();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(shot.copy(0, 0, 400, 300), expected.copy(0, 0, 400, 300));
    shot.save(testing_support::screenshotPath(QStringLiteral("screen-sharing-view/device-desktop"), QStringLiteral("light")));
}

TEST_F(ScreenSharingViewTest, EachRequestReachesTheDeviceAndItsAnswerTheDelegate) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    // The request is matched to its answer by number: 3 goes out, the device logs it, and the
    // answer's token makes the delegate log "systemInfoRequestCompleted:3". Asserting that first
    // keeps answers.last() from being called on an empty list.
    view.requestSystemInfo(3, QString(), 3);
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("systemInfoRequestCompleted:3")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("request SystemInfo 3")));
    const QVariantMap details = delegate->answers.last().value(QStringLiteral("Results")).toMap();
    EXPECT_EQ(details.value(QStringLiteral("ComputerName")).toString(), QStringLiteral("Simulated customer device"));
    EXPECT_EQ(details.value(SystemInfoSerialNumberKey).toString(), QStringLiteral("SIMULATED0001"));
    view.requestSystemInfo(1, QString(), 1);
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("systemInfoRequestCompleted:1")));
    // A refusal still produces an answer. It completes the request with UserDeclinedFlag set to 1,
    // so the caller is not left waiting.
    ASSERT_TRUE(device.set(QStringLiteral("systeminfo"), QStringLiteral("decline")));
    view.requestSystemInfo(2, QStringLiteral("com.example.domain"), 2);
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("systemInfoRequestCompleted:2")));
    EXPECT_EQ(platform::integerValue(delegate->answers.last().value(QStringLiteral("UserDeclinedFlag"))), 1);

    view.showMessageToUser(QStringLiteral("Hello from support"));
    EXPECT_TRUE(device.waitFor(QStringLiteral("request ShowMessage Hello from support")));

    struct Case {
        QString answer;
        int code;
    };
    // The device is set to each answer in turn, and the delegate must get its code: accept 1,
    // decline 0, timeout 2, error 3. The log is not cleared between rounds. This works because no
    // two rounds share a code, so an entry left by an earlier round cannot satisfy a later wait.
    for (const Case& c : {Case{QStringLiteral("accept"), 1}, Case{QStringLiteral("decline"), 0},
                          Case{QStringLiteral("timeout"), 2}, Case{QStringLiteral("error"), 3}}) {
        ASSERT_TRUE(device.set(QStringLiteral("url"), c.answer));
        ASSERT_TRUE(device.set(QStringLiteral("clipboard"), c.answer));
        view.requestToOpenURL(QStringLiteral("https://support.example/%1").arg(c.answer));
        EXPECT_TRUE(device.waitFor(QStringLiteral("request OpenURL https://support.example/") + c.answer));
        EXPECT_TRUE(delegate->waitFor(QStringLiteral("sessionRequestToOpenURL:%1").arg(c.code))) << qPrintable(c.answer);
        // The text itself goes to the device as cut text whatever the device then answers. The
        // answer decides whether the text gets into the device's clipboard, which is checked after
        // the loop.
        view.requestToCopyTextToPasteboard(QStringLiteral("text-") + c.answer);
        EXPECT_TRUE(device.waitFor(QStringLiteral("cuttext text-") + c.answer));
        EXPECT_TRUE(delegate->waitFor(QStringLiteral("sessionRequestToAddTextToPasteboard:%1").arg(c.code)))
            << qPrintable(c.answer);
    }
    // By now later rounds have run to their end, so a clipboard line for the declined text would
    // have had time to appear.
    EXPECT_TRUE(device.lines().contains(QStringLiteral("clipboard text-accept")));
    EXPECT_FALSE(device.lines().contains(QStringLiteral("clipboard text-decline")));

    // 0x40000000 is 1073741824 in the decimal form the device logs. The 0 before it is the assist
    // mode itself, which has not been switched on here.
    view.session().setAssistModeFlags(0x40000000);
    EXPECT_TRUE(device.waitFor(QStringLiteral("request AssistMode 0 1073741824")));
}

TEST_F(ScreenSharingViewTest, PausesAndResumesFromEitherSide) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    // First the device pauses and resumes on its own, then the view asks for both.
    device.command(QStringLiteral("pause"));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionPaused")));
    device.command(QStringLiteral("line 10 #00ff00"));  // held back while paused
    device.command(QStringLiteral("resume"));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionResumed")));
    // The line drawn during the pause has to appear after it, so changes held back are delivered
    // late and not lost.
    EXPECT_TRUE(waitUntil([&] { return frame().pixel(5, 10) == qRgb(0, 255, 0); }));

    view.pauseScreenSharing();
    EXPECT_TRUE(device.waitFor(QStringLiteral("request Pause")));
    // The device's own pause was already logged once, so waiting for the name alone would return
    // at once. The second entry is the one that answers the view's request.
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("sessionPaused")) == 2; }));
    ASSERT_TRUE(device.set(QStringLiteral("resume"), QStringLiteral("decline")));
    // The declined request reports 0 and the accepted one 1. No new pause is sent between them, so
    // a refusal must leave the view able to ask again.
    view.requestToResumeScreenSharing();
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("sessionRequestToResumeResult:0")));
    ASSERT_TRUE(device.set(QStringLiteral("resume"), QStringLiteral("accept")));
    view.requestToResumeScreenSharing();
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("sessionRequestToResumeResult:1")));
}

TEST_F(ScreenSharingViewTest, SwitchesBetweenTheDevicesDisplays) {
    ASSERT_TRUE(startDevice({QStringLiteral("--displays"), QStringLiteral("2"), QStringLiteral("--size"),
                             QStringLiteral("640x400")}));
    ASSERT_TRUE(connectToDevice());

    // Two displays give three screens: one for each display, then the global screen that joins
    // them. At 640 by 400 each and side by side, the second starts at x = 640 and the global one
    // measures 1280 by 400.
    QList<ScreenSharingScreen> screens = view.screens();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_TRUE(screens[2].isGlobalScreen);
    EXPECT_EQ(view.selectedScreen(), screens[2]);
    EXPECT_EQ(screens[1].frame, QRectF(640, 0, 640, 400));
    EXPECT_EQ(screens[1].scaledFrame, (ScreenSharingScaledFrame{640, 0, 640, 400}));
    EXPECT_EQ(frame().size(), QSize(1280, 400));

    // Choosing a display makes the device send a whole new screen. The first whole-screen callback
    // came from connecting, so the one for this switch is the second.
    view.setSelectedScreen(screens[1]);
    ASSERT_TRUE(device.waitFor(QStringLiteral("selected 1")));
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("sessionDidReceiveEntireScreen")) == 2; }));
    EXPECT_EQ(frame().size(), QSize(640, 400));
    EXPECT_EQ(view.selectedScreen().index, 1);
    EXPECT_TRUE(frameMatchesDevice());

    // The device can change the selection too, with -1 standing for the global screen. Both the
    // frame's size and the view's selection are part of the wait, so the test does not depend on
    // which of them changes first.
    device.command(QStringLiteral("select -1"));
    EXPECT_TRUE(waitUntil([&] { return frame().size() == QSize(1280, 400) && view.selectedScreen().isGlobalScreen; }));
    EXPECT_TRUE(frameMatchesDevice());
}

// Where each display is drawn in the 800x600 view, scaled to fit.
TEST_F(ScreenSharingViewTest, EachDisplaysDestinationFrameIsWhereTheViewDrawsIt) {
    ASSERT_TRUE(startDevice({QStringLiteral("--displays"), QStringLiteral("2"), QStringLiteral("--size"),
                             QStringLiteral("640x400")}));
    ASSERT_TRUE(connectToDevice());
    view.setShouldScaleScreen(true);
    QCoreApplication::sendPostedEvents();  // the scroll area lays its content out

    QList<ScreenSharingScreen> screens = view.screens();
    ASSERT_EQ(screens.size(), 3);
    // The joined screen of 1280 by 400 is limited by the view's width: 800 / 1280 = 0.625, which
    // gives a height of 250. Centred in 600, that leaves 175 above. Each display is 640 wide and
    // so takes 400, the second starting at x = 400.
    EXPECT_EQ(screens[2].destinationFrame, QRectF(0, 175, 800, 250));
    EXPECT_EQ(screens[0].destinationFrame, QRectF(0, 175, 400, 250));
    EXPECT_EQ(screens[1].destinationFrame, QRectF(400, 175, 400, 250));

    // One display shown: it fills the view's height; the others are not drawn.
    view.setSelectedScreen(screens[1]);
    // The new size must have arrived before the rectangles are asked for, because they are worked
    // out from what is shown.
    ASSERT_TRUE(waitUntil([&] { return frame().size() == QSize(640, 400) && view.selectedScreen().index == 1; }));
    screens = view.screens();
    // The scale is the smaller of 800 / 640 = 1.25 and 600 / 400 = 1.5. At 1.25 the display takes
    // 800 by 500, with (600 - 500) / 2 = 50 above it.
    EXPECT_EQ(screens[1].destinationFrame, QRectF(0, 50, 800, 500));
    EXPECT_TRUE(screens[0].destinationFrame.isEmpty());
    EXPECT_TRUE(screens[2].destinationFrame.isEmpty());

    // A screen taken before the layout changed still selects its display.
    view.setSelectedScreen(ScreenSharingScreen{false, QRectF(0, 0, 640, 400), {0, 0, 640, 400}, 0, QRectF(1, 2, 3, 4)});
    // The screen passed in has index 0 but a destination rectangle that fits no display here, so a
    // match on all its fields would find nothing.
    EXPECT_TRUE(device.waitFor(QStringLiteral("selected 0")));
}

TEST_F(ScreenSharingViewTest, ConnectionIsObservableAndTheSessionStateFollowsIt) {
    ASSERT_TRUE(startDevice());
    QList<bool> told;
    // Adding an observer does not call it with the present state: after one connection the list
    // holds a single true.
    view.addIsConnectedObserver([&](bool connected) { told << connected; });
    QList<QPair<int, int>> counts;
    // Observers get the old and the new count. A device with one display counts as one screen,
    // with no global screen added, so the steps are 0 to 1 and back to 0.
    view.addScreenCountObserver([&](int oldCount, int newCount) { counts << qMakePair(oldCount, newCount); });
    EXPECT_EQ(view.sessionState(), ScreenSharingView::SessionIdle);
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    EXPECT_EQ(view.sessionState(), ScreenSharingView::SessionConnecting);
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionDidReceiveEntireScreen")));
    EXPECT_EQ(view.sessionState(), ScreenSharingView::SessionConnected);
    EXPECT_EQ(told, QList<bool>{true});
    EXPECT_EQ(counts, (QList<QPair<int, int>>{{0, 1}}));

    view.closeSession();
    // Checked straight after closeSession() without waiting, so the observers have to be told
    // before that call returns.
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_EQ(counts, (QList<QPair<int, int>>{{0, 1}, {1, 0}}));
    EXPECT_EQ(view.sessionState(), ScreenSharingView::SessionIdle);

    // A view that goes while connected tells nobody.
    bool toldOfEnd = false;
    {
        // This view shares the fixture's delegate, whose log already holds a finished connection.
        // The wait below therefore asks the view itself whether it is connected. The block's end
        // then destroys the view in mid-session.
        ScreenSharingView going;
        going.setDelegate(delegate);
        // The flag turns true only on a call with false, so being told of the connection itself
        // does not set it. It is declared outside the block because it is read after the view has
        // gone.
        going.addIsConnectedObserver([&](bool connected) { toldOfEnd = !connected; });
        going.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
        ASSERT_TRUE(waitUntil([&] { return going.isConnected(); }));
    }
    EXPECT_FALSE(toldOfEnd);
}

TEST_F(ScreenSharingViewTest, QualityModesChangeWhatTheAdvisorSeesButNotTheFrame) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());
    view.setShouldScaleScreen(false);
    const QImage expected = deviceSnapshot();
    ASSERT_FALSE(expected.isNull());
    // Grabs what the widget paints, with the quality mode applied, whereas frame() gives the
    // stored pixels. The test sets one against the other.
    const auto shown = [&] { return view.frameBufferView()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QPoint sky(1200, 700);  // a blue part of the desktop
    // The point must have a real colour, or the check for grey below would pass without any
    // conversion.
    ASSERT_NE(qRed(expected.pixel(sky)), qBlue(expected.pixel(sky)));

    EXPECT_EQ(view.screenQualityMode(), ScreenSharingView::QualityFull);
    view.setScreenQualityMode(ScreenSharingView::QualityGrey);
    QRgb pixel = shown().pixel(sky);
    EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel)) << std::hex << pixel;
    const QRgb coloured = expected.pixel(sky);
    // The test does not fix how the channels are weighted. Any weighted average lies between the
    // smallest and the largest channel: for a colour of (20, 80, 160), between 20 and 160.
    EXPECT_GE(qRed(pixel), std::min({qRed(coloured), qGreen(coloured), qBlue(coloured)}));
    EXPECT_LE(qRed(pixel), std::max({qRed(coloured), qGreen(coloured), qBlue(coloured)}));

    view.setScreenQualityMode(ScreenSharingView::QualityBlackAndWhite);
    const QImage blackAndWhite = shown();
    for (const QPoint at : {sky, QPoint(10, 10), QPoint(200, 150)})
        EXPECT_TRUE(blackAndWhite.pixel(at) == qRgb(0, 0, 0) || blackAndWhite.pixel(at) == qRgb(255, 255, 255));

    // Others are ignored; adaptive is lossless on this machine.
    view.setScreenQualityMode(7);
    // An unknown mode leaves the previous one in force; it does not fall back to a default.
    EXPECT_EQ(view.screenQualityMode(), ScreenSharingView::QualityBlackAndWhite);
    view.setScreenQualityMode(ScreenSharingView::QualityAdaptive);
    // The colour is back without a new screen being requested, which works because the earlier
    // modes changed the painting and left the stored frame alone.
    EXPECT_EQ(shown().pixel(sky), expected.pixel(sky));
    device.command(QStringLiteral("line 300 #123456"));
    EXPECT_TRUE(frameMatchesDevice());
    EXPECT_EQ(frame(), deviceSnapshot());
}

TEST_F(ScreenSharingViewTest, AnnotationSettingsAndTheAdvisorsPointerReachTheDevice) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());
    view.setShouldScaleScreen(false);
    EXPECT_TRUE(view.supportsAssistModeColorChange());
    EXPECT_TRUE(view.supportsAssistModeDirectionChange());

    // These settings come from both the view and its session, yet they reach the device together
    // in one message. The expected line below is the state after the last setter: 0x20000000
    // appears as 536870912, and 32 is the pointer colour.
    view.setAssistModeEnabled(true);
    view.setAssistModeWithMouseUp(true);
    view.setAssistPointerKind(ScreenSharingView::AssistPointerArrow);
    view.setAssistPointerKind(5);  // not a kind: ignored
    view.session().setAssistPointerColor(32);
    view.session().setAssistModeFlags(0x20000000);
    view.session().setReceivedFullScreen(true);
    EXPECT_TRUE(device.waitFor(QStringLiteral("request AssistMode 1 536870912 1 2 32 1")));
    EXPECT_EQ(view.assistPointerKind(), ScreenSharingView::AssistPointerArrow);

    // Takes a point in the frame and presses there through the view, which expects positions in
    // its own coordinates. The screen is unscaled, so a frame point is also the device's pixel.
    const auto click = [&](QPoint inFrame) {
        const QPointF at = view.frameBufferView()->mapTo(&view, inFrame);
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        view.propagateMouseDown(press);
    };
    // With the pointer off nothing is sent; then the device shows it where clicked.
    view.setAssistPointerKind(ScreenSharingView::AssistPointerOff);
    // Uses a different point from the click that follows, so a line caused by this one could not
    // pass for the line expected below.
    click(QPoint(50, 60));
    view.setAssistPointerKind(ScreenSharingView::AssistPointerArrow);
    click(QPoint(100, 120));
    const auto shownAt = device.waitFor(QStringLiteral("assist-pointer "));
    ASSERT_TRUE(shownAt);
    EXPECT_EQ(*shownAt, QStringLiteral("assist-pointer 100 120 2 32 536870912"));
    // The device draws the pointer into its own desktop, so it comes back to the advisor as an
    // ordinary screen update.
    EXPECT_TRUE(waitUntil([&] { return frame().pixel(100, 120) == qRgb(0x00, 0x7a, 0xff); }));
}

TEST_F(ScreenSharingViewTest, PasteboardTextGoesBothWays) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("from the advisor"));
    view.sendLocalPasteboard(nullptr);
    EXPECT_TRUE(device.waitFor(QStringLiteral("cuttext from the advisor")));

    // The test waits until the device has confirmed its copy before asking for the clipboard;
    // otherwise the request might be answered with older text.
    device.command(QStringLiteral("copy order 4711"));
    ASSERT_TRUE(device.waitFor(QStringLiteral("copied order 4711")));
    view.getRemotePasteboard(nullptr);
    EXPECT_TRUE(device.waitFor(QStringLiteral("request SendClipboard")));
    // The local clipboard still holds the text sent above, so this equality holds only once the
    // device's text has replaced it.
    EXPECT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("order 4711"); }));
}

// The view follows its window into full screen and back.
TEST(ScreenSharingViewFullScreen, FillsItsWindowWhileThereAndReturnsAfter) {
    QWidget window;
    window.resize(1000, 700);
    // The window is the parent and deletes the view, so the test does not.
    auto* view = new ScreenSharingView(&window);
    view->setGeometry(10, 10, 400, 300);
    window.show();

    view->windowWillEnterFullScreen();
    EXPECT_TRUE(view->isInFullScreen());
    EXPECT_EQ(view->geometry(), window.rect());
    // The view is told of the new size by fullScreenUsableRectChanged(), in the way its owner
    // would tell it, and must then cover all 1200 by 800.
    window.resize(1200, 800);
    view->fullScreenUsableRectChanged();
    EXPECT_EQ(view->geometry(), window.rect());

    view->windowWillExitFullScreen();
    EXPECT_FALSE(view->isInFullScreen());
    EXPECT_FALSE(view->fillsWindow());
    window.resize(900, 600);
    // The view keeps the rectangle it had last, 1200 by 800, although the window is now smaller.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1200, 800));  // no longer follows
}

// A view that its parent's layout places keeps the layout's rectangle as the
// window grows and shrinks (a bar comes over the content and goes).
TEST(ScreenSharingViewFillsWindow, InALayoutItKeepsTheLayoutsRectangleThroughTheWindowsResizes) {
    QWidget window;
    window.resize(1280, 800);
    auto* column = new QVBoxLayout(&window);
    // With no margins or spacing the expected height is simply the window's less the bar's: 800 -
    // 87 = 713.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(&window);
    bar->setFixedHeight(87);
    column->addWidget(bar);
    auto* view = new ScreenSharingView(&window);
    column->addWidget(view, 1);
    window.show();
    // Filling the window must give way to the layout here; otherwise the view would start at y = 0
    // and cover the bar.
    view->setFillsWindow(true);
    QCoreApplication::processEvents();
    const QRect laidOut = view->geometry();
    ASSERT_EQ(laidOut, QRect(0, 87, 1280, 713));

    // Grows the window by 33 pixels and takes it back, so the view must go from 713 to 746 and to
    // 713 again. Events are processed after each resize so that the layout has run before the
    // check.
    for (const QSize size : {QSize(1280, 833), QSize(1280, 800)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->geometry(), QRect(0, 87, size.width(), size.height() - 87)) << size.height();
    }
}

TEST_F(ScreenSharingViewTest, TheAdvisorClosesTheSession) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    view.closeSession();
    EXPECT_FALSE(view.isConnected());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionClosed")));
    // Both ends of the session must reach the device: the invitation over messaging and the
    // connection that carried the screen.
    EXPECT_TRUE(device.waitFor(QStringLiteral("invitation-ended")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("client-gone")));
    // The earlier entries belong to connecting, so just the last two are compared. The
    // announcement has to come before the close.
    EXPECT_EQ(delegate->calls.mid(delegate->calls.size() - 2),
              (QStringList{QStringLiteral("sessionWillClose"), QStringLiteral("sessionClosed")}));
    // A close the advisor asked for is not reported as a disconnection, unlike the endings the
    // device causes in the next tests.
    EXPECT_EQ(count(QStringLiteral("sessionDidDisconnect")), 0);
}

TEST_F(ScreenSharingViewTest, TheCustomerEndsTheSession) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    device.command(QStringLiteral("end"));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionClosed")));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSSessionDidEndWithInfo")));
    // Number and name must agree. An end by the customer is 7, while a connection that just drops
    // is 1 in the next test.
    EXPECT_EQ(platform::integerValue(delegate->infos.last().value(QStringLiteral("sessionEndedReason"))), 7);
    EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), QStringLiteral("RemoteUserDisconnected"));
    EXPECT_EQ(count(QStringLiteral("sessionDidDisconnect")), 1);
    EXPECT_FALSE(view.isConnected());
}

// A connection that drops without a word ends the messaging session with it,
// once, as an unexpected disconnection.
TEST_F(ScreenSharingViewTest, ADeviceThatGoesAwayIsReportedOnceAndItsMessagingSessionEndsWithIt) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    device.command(QStringLiteral("disconnect"));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionClosed")));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSSessionDidEndWithInfo")));
    view.closeSession();  // nothing left to close
    // Lets callbacks still waiting in the event queue arrive, so that the counts below would catch
    // a second report.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::integerValue(delegate->infos.last().value(QStringLiteral("sessionEndedReason"))), 1);
    EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), QStringLiteral("UnexpectedDisconnect"));
    EXPECT_EQ(count(QStringLiteral("sessionDidDisconnect")), 1);
    EXPECT_EQ(count(QStringLiteral("sessionWillClose")), 1);
    EXPECT_EQ(count(QStringLiteral("sessionClosed")), 1);
    EXPECT_EQ(count(QStringLiteral("IXSSessionDidEndWithInfo")), 1);
    // Asserted first because the next line dereferences it.
    ASSERT_TRUE(view.lastError());
    EXPECT_TRUE(view.lastError()->localizedDescription().contains(QLatin1String("closed the connection")));
}

// The customer ends the session while the connection is being made: the end
// is told, not a failed connection.
TEST_F(ScreenSharingViewTest, AnEndDuringTheHandshakeIsToldAsTheCustomersEnd) {
    ASSERT_TRUE(startDevice());
    // Set before connecting, so the end falls into the handshake each time and does not depend on
    // timing.
    ASSERT_TRUE(device.set(QStringLiteral("invite"), QStringLiteral("end-on-connect")));
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSSessionDidEndWithInfo")));
    EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), QStringLiteral("RemoteUserDisconnected"));
    EXPECT_EQ(count(QStringLiteral("connectDidFail:1")), 0);
    EXPECT_FALSE(view.isConnected());
}

TEST_F(ScreenSharingViewTest, MalformedOrOversizedMessagesEndTheConnectionWithAClearError) {
    struct Case {
        QString bytes;
        QString error;
    };
    // Each case pairs raw bytes, which the device sends as they are, with a piece of the error
    // they must lead to. The single byte 7f, for instance, gives "unknown type 127", since 0x7f is
    // 127.
    const QList<Case> cases{
        {QStringLiteral("c3000000ffffffff"), QStringLiteral("longer than")},           // extension too long
        {QStringLiteral("c30000000000000478787878"), QStringLiteral("not a property list")},
        {QStringLiteral("7f"), QStringLiteral("unknown type 127")},
        {QStringLiteral("0000000100000000ffffffff00000000"), QStringLiteral("cannot be read")},  // huge rectangle
    };
    // One device serves all the cases, so each round also shows that the view and the device can
    // connect again after a broken session.
    ASSERT_TRUE(startDevice());
    for (const Case& c : cases) {
        // Without this, connectToDevice() would find the whole-screen entry of the previous round
        // and return before the new connection stands, and the count of disconnections below would
        // grow with each round.
        delegate->calls.clear();
        ASSERT_TRUE(connectToDevice()) << qPrintable(c.bytes);
        device.command(QStringLiteral("garbage ") + c.bytes);
        ASSERT_TRUE(delegate->waitFor(QStringLiteral("sessionClosed"))) << qPrintable(c.bytes);
        EXPECT_EQ(count(QStringLiteral("sessionDidDisconnect")), 1);
        ASSERT_TRUE(view.lastError());
        EXPECT_TRUE(view.lastError()->localizedDescription().contains(c.error))
            << qPrintable(view.lastError()->localizedDescription());
    }
}

TEST_F(ScreenSharingViewTest, InvitationsThatEndBeforeAConnection) {
    struct Case {
        QString answer;
        QString notice;
        QString reason;
    };
    for (const Case& c : {Case{QStringLiteral("decline"), QStringLiteral("IXSSessionWasDeclinedWithInfo"),
                               QStringLiteral("UserDeclined")},
                          Case{QStringLiteral("cancel"), QStringLiteral("IXSSessionWasCanceledWithInfo"),
                               QStringLiteral("UserCanceled")}}) {
        // A new process for each answer, ended with its round, so the same account can be used
        // again. The setting is passed at the start and is in force before the invitation comes.
        DeviceProcess declining;
        ASSERT_TRUE(declining.start({QStringLiteral("--account"), account(), QStringLiteral("--run"),
                                     QStringLiteral("set invite ") + c.answer}));
        delegate->calls.clear();
        delegate->infos.clear();
        view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
        ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSSessionDidEndWithInfo"))) << qPrintable(c.answer);
        // The exact list shows that no connection was tried: there is neither a question about
        // addresses nor a connectDidFail. The specific notice comes first, then the general end.
        EXPECT_EQ(delegate->calls, (QStringList{c.notice, QStringLiteral("IXSSessionDidEndWithInfo")}));
        EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), c.reason);
        // Declined and cancelled share the number 2; the REASON text is what tells them apart.
        EXPECT_EQ(platform::integerValue(delegate->infos.last().value(QStringLiteral("sessionEndedReason"))), 2);
        EXPECT_FALSE(view.isConnected() || view.isConnecting());
    }
}

TEST_F(ScreenSharingViewTest, TheInvitationCarriesTheHintsAndTheDeviceEndsItForAnotherSessionToken) {
    ASSERT_TRUE(startDevice({QStringLiteral("--run"), QStringLiteral("set token token-of-this-session")}));
    // Builds fresh options for each attempt, so the two connections differ in nothing but the
    // token.
    const auto optionsWithToken = [](const QString& token) {
        ScreenSharingConnectionOptions options = ScreenSharingConnectionOptions::defaultOptions();
        options.setHints({{QStringLiteral("com.corvana.private.helmsway"),
                           QVariantMap{{QStringLiteral("sessionToken"), token},
                                       {QStringLiteral("resourcepath"), QStringLiteral("/ValidateSSToken")}}}});
        return options;
    };

    view.connectToURL(account(), optionsWithToken(QStringLiteral("token-of-another-session")));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSSessionDidEndWithInfo")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("token-refused")));
    EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), QStringLiteral("TokenAuthenticationFailed"));
    // The refusal must also clear the connecting state, since the same view connects again below.
    EXPECT_FALSE(view.isConnected() || view.isConnecting());
    ASSERT_TRUE(view.lastError());
    EXPECT_TRUE(view.lastError()->localizedDescription().contains(QLatin1String("TokenAuthenticationFailed")));

    // Removes the first attempt's end notice, so that the count of 0 below speaks for the second
    // attempt alone.
    delegate->calls.clear();
    view.connectToURL(account(), optionsWithToken(QStringLiteral("token-of-this-session")));
    EXPECT_TRUE(delegate->waitFor(QStringLiteral("sessionDidReceiveEntireScreen")));
    EXPECT_EQ(count(QStringLiteral("IXSSessionDidEndWithInfo")), 0);
}

// The device that goes while an advisor's invitation channel is still open
// lets the channel go without looking at what it has already let go.
TEST_F(ScreenSharingViewTest, TheDeviceEndsCleanlyWhileAnInvitationChannelIsOpen) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());
    // The result is the process's exit code, so a crash while shutting down would show as
    // something other than 0. The view is still connected at this point.
    EXPECT_EQ(device.finish(), 0);
}

TEST(SimulatedDevice, RefusesADesktopTheViewWouldRefuse) {
    testing_support::TemporaryHome home;
    // Displays stand side by side, so their widths add up: three of 6000 make 18000, and two of
    // 8192 make 16384. The size refused is that of the whole desktop, not of one display.
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{QStringLiteral("--size"), QStringLiteral("0x0")}, "error a desktop of 0 by 0 pixels"},
        {{QStringLiteral("--size"), QStringLiteral("widex")}, "error not a size: widex"},
        {{QStringLiteral("--displays"), QStringLiteral("3"), QStringLiteral("--size"), QStringLiteral("6000x100")},
         "error a desktop of 18000 by 100 pixels"},
        {{QStringLiteral("--displays"), QStringLiteral("2"), QStringLiteral("--size"), QStringLiteral("8192x8192")},
         "error a desktop of 16384 by 8192 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        DeviceProcess refusing;
        EXPECT_FALSE(refusing.start(QStringList{QStringLiteral("--account"), QStringLiteral("wide@customers.example")}
                                    + c.arguments));
        // The device must give its reason exactly once. On failure its whole output is printed,
        // joined by bars.
        EXPECT_TRUE(refusing.lines().filter(QLatin1String(c.error)).size() == 1) << qPrintable(refusing.lines().join(u'|'));
    }
}

TEST_F(ScreenSharingViewTest, WithoutADeviceOrWithAWrongPasswordTheConnectionFails) {
    view.connectToURL(QStringLiteral("nobody@customers.example"), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("connectDidFail:5")));
    // With nobody to invite, the failure is the sole callback; the delegate is not even asked
    // about addresses.
    EXPECT_EQ(delegate->calls, QStringList{QStringLiteral("connectDidFail:5")});

    ASSERT_TRUE(startDevice());
    // The scripted service accepts in the customer's place and hands out the real device's port
    // with a wrong password. The connection therefore reaches the device, and it is the device
    // that refuses it.
    auto identity = std::make_shared<platform::FakeIdentityMessaging>();
    platform::InvitationNotice accepted;
    accepted.kind = platform::InvitationNotice::Accepted;
    accepted.device = {QStringLiteral("127.0.0.1"), device.rfbPort(), QStringLiteral("guessed1")};
    identity->scriptInvitation(account(), {accepted});
    platform::IdentityMessaging::setShared(identity);
    delegate->calls.clear();
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("authenticationDidFail:3")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("refused")));
    EXPECT_FALSE(view.isConnected());

    // Nor is a connection made without a password.
    accepted.device.password.clear();
    // Scripted again so that the next invitation carries the empty password.
    identity->scriptInvitation(account(), {accepted});
    delegate->calls.clear();
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("connectDidFail:1")));
    // Still the one refusal from the wrong password, so the device had no second attempt to turn
    // down.
    EXPECT_EQ(device.lines().count(QStringLiteral("refused")), 1);
}

TEST_F(ScreenSharingViewTest, AnUnencryptedConnectionBeyondThisMachineIsWarnedOfFirst) {
    auto identity = std::make_shared<platform::FakeIdentityMessaging>();
    platform::InvitationNotice accepted;
    accepted.kind = platform::InvitationNotice::Accepted;
    // The host comes from a range reserved for documentation, so it is not this machine and no
    // real server is expected to answer.
    accepted.device = {QStringLiteral("192.0.2.10"), 5900, QStringLiteral("secret12")};
    identity->scriptInvitation(account(), {accepted});
    platform::IdentityMessaging::setShared(identity);

    // The answer is queued before connecting because the alert takes it as soon as it is shown.
    // The third button cancels, which is reported as a failed connection with reason 1.
    alerts->answerNextWith(platform::AlertThirdButtonReturn);  // cancel
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("connectDidFail:1")));
    EXPECT_TRUE(delegate->calls.contains(QStringLiteral("userDidDismissUnencryptedLegacyVNCWarning:0:0")));
    ASSERT_EQ(alerts->shown().size(), 1u);

    alerts->answerNextWith(platform::AlertSecondButtonReturn);  // go on, and do not warn again
    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("userDidDismissUnencryptedLegacyVNCWarning:1:1")));
    // The warning was accepted, so the attempt goes on. It is then closed by hand, since it is not
    // meant to succeed.
    EXPECT_TRUE(view.isConnecting());
    view.closeSession();

    view.connectToURL(account(), ScreenSharingConnectionOptions::defaultOptions());
    // The third invitation shows that this attempt has really begun. Only then does an alert count
    // still at 2 mean that the choice not to be warned was kept.
    EXPECT_TRUE(waitUntil([&] { return identity->invitations().size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts->shown().size(), 2u);
    view.closeSession();
}

TEST_F(ScreenSharingViewTest, RelaysTheDevicesMessagesAndForwardsInputInControlMode) {
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(connectToDevice());

    device.command(QStringLiteral("message InviteIgnored Ignore_NoWiFi"));
    ASSERT_TRUE(delegate->waitFor(QStringLiteral("IXSServiceMessageReceived")));
    EXPECT_EQ(delegate->infos.last().value(QStringLiteral("REASON")).toString(), QStringLiteral("Ignore_NoWiFi"));
    EXPECT_TRUE(delegate->fromID.startsWith(QLatin1String("device:SIMULATED-")));

    // Messages sent one right after the other reach the delegate in their order.
    QStringList sent;
    // Thirty messages with distinct names, R1 to R30, sent without waiting in between, so that any
    // swap shows up in the comparison.
    for (int i = 1; i <= 30; ++i) {
        sent << QStringLiteral("R%1").arg(i);
        device.command(QStringLiteral("message Status ") + sent.last());
    }
    // Thirty from the loop and the one sent before it.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("IXSServiceMessageReceived")) == 31; }));
    QStringList received;
    // infos also holds the acceptance notice and the first message, so the thirty are taken from
    // its end.
    for (const QVariantMap& info : delegate->infos.mid(delegate->infos.size() - sent.size()))
        received << info.value(QStringLiteral("REASON")).toString();
    // Compared as single strings, so that a failure prints both orders in readable form.
    EXPECT_EQ(received.join(u' ').toStdString(), sent.join(u' ').toStdString());

    view.setShouldScaleScreen(false);
    QWidget* target = view.frameBufferView();
    // Sends a mouse press and a key press straight to the frame widget, as the window system
    // would. The screen is unscaled, so the point (30, 40) is the same pixel on the device.
    const auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), target->mapToGlobal(QPointF(30, 40)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(target, &key);
    };
    click();  // observing: nothing goes
    view.setControlMode(ScreenSharingView::ControlModeShared);
    click();
    EXPECT_TRUE(device.waitFor(QStringLiteral("pointer 30 40 1")));
    // 97 is the character code of "a", and the 1 after it marks the key as pressed.
    EXPECT_TRUE(device.waitFor(QStringLiteral("key 97 1")));
    // The second click has arrived by now, so a single pointer line shows that the first one, made
    // while observing, was not sent.
    EXPECT_EQ(device.lines().filter(QStringLiteral("pointer")).size(), 1);
}

} // namespace
