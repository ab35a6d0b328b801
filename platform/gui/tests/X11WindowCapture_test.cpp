// A real X11 window, made by the test on an X server without a screen, listed
// and captured.
#include "platform/Queue.h"
#include "platform/gui/X11WindowCapture.h"

#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::Patience;
using testing_support::waitUntil;

namespace {

// A window of the test's own, painted in one colour by the server.
class TestWindow {
public:
    // At `at` on the screen; laid over `transientFor`'s window for its
    // application, as a tool window is, when one is given.
    TestWindow(const QString& display, QSize size, uint32_t colour, bool withPid, QPoint at = QPoint(20, 30),
               xcb_window_t transientFor = XCB_NONE) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        id_ = xcb_generate_id(connection_);
        const uint32_t values[] = {colour};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root, int16_t(at.x()), int16_t(at.y()), uint16_t(size.width()),
                          uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        if (withPid) {
            const char* name = "_NET_WM_PID";
            auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name),
                                               nullptr);
            const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
            free(atom);
            const char windowClass[] = "capture\0CaptureTest";
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                sizeof windowClass, windowClass);
        }
        if (transientFor != XCB_NONE)
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &transientFor);
        xcb_map_window(connection_, id_);
        // A round trip: the server has mapped the window before another
        // connection (the capture's) asks for it.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~TestWindow() { xcb_disconnect(connection_); }

    void destroy() {
        xcb_destroy_window(connection_, id_);
        xcb_flush(connection_);
    }
    quint32 id() const { return id_; }

    // As a window manager minimises it: unmapped, in the iconic state.
    void minimise() { leaveScreenInState(3); }
    // As its application hides it: unmapped and withdrawn.
    void hide() { leaveScreenInState(0); }
    bool isViewable() const {
        auto* attributes = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id_), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
    }

private:
    void leaveScreenInState(uint32_t state) {
        const char* name = "WM_STATE";
        auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_unmap_window(connection_, id_);
        const uint32_t wmState[] = {state, XCB_NONE};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atom->atom, atom->atom, 32, 2, wmState);
        free(atom);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t id_ = 0;
};

class Receiver final : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    void streamDidOutputFrame(CaptureStream&, CapturedFrame frame, StreamOutputType) override { frames.put(frame); }
    void streamDidStopWithError(CaptureStream&, const Error& error) override { stop.put(error); }
    testing_support::Slot<CapturedFrame> frames;
    testing_support::Slot<Error> stop;
};

} // namespace

TEST(X11WindowCaptureTest, AWindowOfThisProcessIsListedCapturedAndStreamedUntilItCloses) {
    testing_support::VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "No X server without a screen: " << display.problem().toStdString();
    const auto capture = X11WindowCapture::connect(display.name());
    ASSERT_TRUE(capture);

    TestWindow own(display.name(), QSize(120, 80), 0xff0000, true);
    TestWindow foreign(display.name(), QSize(50, 50), 0x00ff00, false);
    ASSERT_TRUE(waitUntil([&] {
        const auto content = capture->shareableContent(WindowCapture::ContentScope::OnScreenWindows);
        return content && content->windows.size() == 2;
    }));

    const auto ownContent = capture->shareableContent(WindowCapture::ContentScope::CurrentProcess);
    ASSERT_TRUE(ownContent);
    ASSERT_EQ(ownContent->windows.size(), 1);
    const ShareableWindow window = ownContent->windows.first();
    EXPECT_EQ(window.windowID, own.id());
    EXPECT_EQ(window.frame, QRectF(20, 30, 120, 80));
    EXPECT_TRUE(window.onScreen);
    ASSERT_TRUE(window.owningApplication);
    EXPECT_EQ(window.owningApplication->processIdentifier, QCoreApplication::applicationPid());
    EXPECT_EQ(window.owningApplication->applicationName, QStringLiteral("CaptureTest"));

    const QImage picture = capture->captureWindow(own.id());
    ASSERT_EQ(picture.size(), QSize(120, 80));
    EXPECT_EQ(picture.pixel(60, 40) & 0xffffff, 0xff0000u);

    CaptureStreamConfiguration configuration;
    configuration.width = 240;
    configuration.height = 160;
    configuration.minimumFrameInterval = 50ms;
    const auto receiver = std::make_shared<Receiver>();
    const auto stream = capture->makeStream(window, configuration, receiver);
    ASSERT_TRUE(stream->addStreamOutput(receiver, StreamOutputType::Screen,
                                        SerialQueue::create(QStringLiteral("frames"))));
    stream->startCapture(nullptr);
    const auto frame = receiver->frames.wait();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(240, 160));
    EXPECT_EQ(frame->image.pixel(120, 80) & 0xffffff, 0xff0000u);

    own.destroy();
    const auto stop = receiver->stop.wait();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->domain(), WindowCapture::ErrorDomain);
    EXPECT_FALSE(stream->isCapturing());
}

// A window that another one covers gives its own picture, as the platform's
// window capture does, not the one in front of it (nor black, which an X
// server without a compositor holds for what nobody sees); so does one
// partly off the screen. Grabs of what the screen shows (AsShown) see the
// window in front.
TEST(X11WindowCaptureTest, ACoveredWindowGivesItsOwnPicture) {
    testing_support::VirtualDisplay display(QSize(300, 200));
    if (!display.isRunning())
        GTEST_SKIP() << "No X server without a screen: " << display.problem().toStdString();
    const auto capture = X11WindowCapture::connect(display.name());
    ASSERT_TRUE(capture);
    TestWindow covered(display.name(), QSize(120, 80), 0x00ff0000, true);
    const QImage before = capture->captureWindow(covered.id());
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(before.pixel(60, 40) & 0xffffff, 0xff0000u);
    TestWindow front(display.name(), QSize(120, 80), 0x0000ff00, false);
    const auto asShown = X11WindowCapture::connect(display.name(), X11WindowCapture::CoveredWindows::AsShown);
    ASSERT_TRUE(asShown);
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = asShown->captureWindow(covered.id());
        return !shown.isNull() && (shown.pixel(60, 40) & 0xffffff) != 0xff0000u;
    })) << "the window in front does not show";

    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        const QImage picture = capture->captureWindow(covered.id());
        ASSERT_EQ(picture.size(), QSize(120, 80));
        EXPECT_EQ(picture.pixel(60, 40) & 0xffffff, 0xff0000u) << "covered";
        EXPECT_EQ(picture.pixel(2, 2) & 0xffffff, 0xff0000u) << "covered";
    }
}

// What the window's application lays over it (an opaque overlay, transient
// for it) is in its picture where it lies, cut to the window's bounds, as
// long as it shows; another application's window over it is not.
TEST(X11WindowCaptureTest, AWindowsPictureHasWhatItsApplicationLaysOverIt) {
    testing_support::VirtualDisplay display(QSize(300, 200));
    if (!display.isRunning())
        GTEST_SKIP() << "No X server without a screen: " << display.problem().toStdString();
    const auto capture = X11WindowCapture::connect(display.name());
    ASSERT_TRUE(capture);
    TestWindow window(display.name(), QSize(120, 80), 0x00ff0000, true);
    ASSERT_TRUE(waitUntil([&] { return window.isViewable(); }));
    // Over the window's right part and beyond it; another over its left part.
    TestWindow overlay(display.name(), QSize(100, 40), 0x000000ff, true, QPoint(80, 50), window.id());
    TestWindow foreign(display.name(), QSize(30, 30), 0x0000ff00, false, QPoint(25, 35));
    ASSERT_TRUE(waitUntil([&] { return overlay.isViewable() && foreign.isViewable(); }));

    const auto colourAt = [](const QImage& picture, int x, int y) { return picture.pixel(x, y) & 0xffffff; };
    const QImage picture = capture->captureWindow(window.id());
    ASSERT_EQ(picture.size(), QSize(120, 80));
    EXPECT_EQ(colourAt(picture, 60, 20), 0x0000ffu) << "the overlay's top left corner";
    EXPECT_EQ(colourAt(picture, 119, 59), 0x0000ffu) << "the overlay up to the window's edge";
    EXPECT_EQ(colourAt(picture, 59, 20), 0xff0000u) << "left of the overlay";
    EXPECT_EQ(colourAt(picture, 60, 60), 0xff0000u) << "under the overlay";
    EXPECT_EQ(colourAt(picture, 10, 10), 0xff0000u) << "another application's window";

    overlay.hide();
    ASSERT_TRUE(waitUntil([&] { return !overlay.isViewable(); }));
    EXPECT_EQ(colourAt(capture->captureWindow(window.id()), 60, 20), 0xff0000u) << "the hidden overlay";
}

namespace {

// The process's window comes above one drawn later over it, and takes the
// keyboard; a process that shows nothing is told so.
TEST(X11WindowActivation, TheProcessesWindowComesForwardWithTheKeyboard) {
    testing_support::VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "No X server without a screen: " << display.problem().toStdString();
    const auto capture = X11WindowCapture::connect(display.name());
    ASSERT_TRUE(capture);
    TestWindow own(display.name(), QSize(40, 30), 0x00ff0000, true);
    TestWindow later(display.name(), QSize(40, 30), 0x0000ff00, false);

    xcb_connection_t* c = xcb_connect(display.name().toLocal8Bit().constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto topmost = [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        const xcb_window_t top = count > 0 ? xcb_query_tree_children(tree)[count - 1] : XCB_NONE;
        free(tree);
        return top;
    };
    ASSERT_TRUE(waitUntil([&] { return topmost() == later.id(); }));

    EXPECT_FALSE(capture->activateWindowsOfProcess(QCoreApplication::applicationPid() + 100000));
    ASSERT_TRUE(capture->activateWindowsOfProcess(QCoreApplication::applicationPid()));
    EXPECT_EQ(topmost(), own.id());
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->focus, own.id());
    free(focus);
    xcb_disconnect(c);
}

// A minimised window of the process comes back on screen with the keyboard; one
// the process hid stays hidden.
TEST(X11WindowActivation, AMinimisedWindowComesBackAndAHiddenOneStaysHidden) {
    testing_support::VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "No X server without a screen: " << display.problem().toStdString();
    const auto capture = X11WindowCapture::connect(display.name());
    ASSERT_TRUE(capture);
    TestWindow minimised(display.name(), QSize(40, 30), 0x00ff0000, true);
    TestWindow hidden(display.name(), QSize(40, 30), 0x000000ff, true);
    ASSERT_TRUE(waitUntil([&] { return minimised.isViewable() && hidden.isViewable(); }));
    hidden.hide();
    minimised.minimise();
    ASSERT_TRUE(waitUntil([&] { return !minimised.isViewable() && !hidden.isViewable(); }));

    ASSERT_TRUE(capture->activateWindowsOfProcess(QCoreApplication::applicationPid()));
    EXPECT_TRUE(minimised.isViewable());
    EXPECT_FALSE(hidden.isViewable());
    xcb_connection_t* c = xcb_connect(display.name().toLocal8Bit().constData(), nullptr);
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->focus, minimised.id());
    free(focus);
    xcb_disconnect(c);
}

} // namespace
