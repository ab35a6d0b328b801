// The small views: value transformers, the window screenshot as TIFF, the
// split view's sidebar, the display selector's pictures and the annotation
// backdrop, and the windows that close on Escape or ask before closing.

#include "app/foundation/LocalizedText.h"
#include "app/views/SmallWindowsAndFields.h"
#include "app/views/TSScreenshotManager.h"
#include "app/views/TSSegmentedCells.h"
#include "app/views/TSSplitViewController.h"
#include "app/views/TSValueTransformers.h"
#include "platform/ManualQueue.h"
#include "platform/gui/SyntheticWindowCapture.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/Format.h"
#include "testing/Waiting.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace tessera;

TEST(ValueTransformers, Table) {
    EXPECT_EQ(TSNilStringTransform::transformedValue(QVariant(0)), QStringLiteral("YES"));
    EXPECT_EQ(TSNilStringTransform::transformedValue(QVariant()), QStringLiteral("NO"));
    EXPECT_EQ(TSStringBoolTransform::transformedValue(QStringLiteral("YES")), true);
    EXPECT_EQ(TSStringBoolTransform::transformedValue(QStringLiteral("yes")), false);
    EXPECT_EQ(TSStringBoolTransform::transformedValue(QVariant()), std::nullopt);
    EXPECT_EQ(TSBoolStringTransform::transformedValue(1), QStringLiteral("YES"));
    EXPECT_EQ(TSBoolStringTransform::transformedValue(2), QStringLiteral("NO"));
    EXPECT_EQ(TSBoolStringTransform::transformedValue(QStringLiteral("1")), QStringLiteral("NO"));

    // An image without transparent margins keeps its size, there and back.
    QImage opaque(30, 20, QImage::Format_ARGB32);
    opaque.fill(Qt::red);
    const auto png = TSImageTransformer::reverseTransformedValue(opaque);
    ASSERT_TRUE(png);
    EXPECT_EQ(TSImageTransformer::transformedValue(png)->size(), QSize(30, 20));
    EXPECT_EQ(TSImageTransformer::transformedValue(std::nullopt), std::nullopt);

    // Type identifiers give the type's icon; paths the file's image; an
    // iPhone's is 16 by 16 either way.
    EXPECT_EQ(TSStringImageTransform::transformedValue(QStringLiteral("com.corvana.iPhone15,2"))->size(), QSize(16, 16));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("iphone-photo.png"));
    opaque.save(path);
    EXPECT_EQ(TSStringImageTransform::transformedValue(path)->size(), QSize(16, 16));
    EXPECT_EQ(TSStringImageTransform::transformedValue(folder.filePath(QStringLiteral("gone.png"))), std::nullopt);
}

TEST(WindowScreenshot, TiffOfTheCapturesPixelSizeOrOneError) {
    const auto windows = std::make_shared<platform::SyntheticWindowCapture>();
    const auto previous = platform::WindowCapture::setShared(windows);
    windows->addWindow({21, QSize(320, 200), Qt::darkGreen, std::nullopt});
    struct Answer {
        std::optional<QByteArray> tiff;
        platform::OptionalError error;
    };
    testing_support::Slot<Answer> shot;
    TSScreenshotManager::captureScreenshotOfWindow(21, [&](const auto& tiff, const auto& error) { shot.put({tiff, error}); });
    const auto answer = shot.wait();
    ASSERT_TRUE(answer && answer->tiff) << "no TIFF";
    QByteArray tiff = *answer->tiff;
    QBuffer buffer(&tiff);
    QImageReader reader(&buffer, "tiff");
    EXPECT_EQ(reader.read().size(), QSize(320, 200));

    testing_support::Slot<Answer> missing;
    int calls = 0;
    TSScreenshotManager::captureScreenshotOfWindow(99, [&](const auto& tiff, const auto& error) {
        ++calls;
        missing.put({tiff, error});
    });
    const auto failed = missing.wait();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->tiff);
    EXPECT_TRUE(failed->error);
    EXPECT_EQ(calls, 1);
    platform::WindowCapture::setShared(previous);
}

class Notices : public TSSplitViewDelegate {
public:
    void didCollapseSidebar(TSSplitViewController&) override { heard.append(QStringLiteral("didCollapse")); }
    void didExpandSidebar(TSSplitViewController& split) override {
        heard.append(QStringLiteral("didExpand"));
        transitioningThen = split.isSidebarTransitioning();
    }
    void willCollapseSidebar(TSSplitViewController&) override { heard.append(QStringLiteral("willCollapse")); }
    void willExpandSidebar(TSSplitViewController&) override { heard.append(QStringLiteral("willExpand")); }
    QStringList heard;
    bool transitioningThen = true;
};

TEST(SplitView, TheSidebarOpensClosesAndSnapsShut) {
    TSSplitViewController split;
    EXPECT_EQ(split.sidebarWidth(), 0);
    EXPECT_FALSE(split.isSidebarClosed()) << "no sidebar";
    EXPECT_EQ(split.contentViewFrame(), QRect());
    const auto queue = platform::ManualQueue::create(QStringLiteral("split"));
    split.setTransitionQueueForTesting(queue);
    const auto shared = std::make_shared<Notices>();
    Notices& notices = *shared;
    split.setDelegate(shared);
    auto* sidebar = new QWidget;
    auto* content = new QWidget;
    split.setSidebarViewController(sidebar);
    split.setContentViewController(content);
    EXPECT_EQ(split.splitView()->indexOf(sidebar), 0);
    EXPECT_TRUE(split.isSidebarClosed());
    split.collapseSidebar();
    EXPECT_TRUE(notices.heard.isEmpty()) << "already closed";

    split.expandSidebar();
    EXPECT_EQ(notices.heard, QStringList{"willExpand"});
    EXPECT_TRUE(split.isSidebarTransitioning());
    queue->advance(std::chrono::milliseconds(499));
    EXPECT_EQ(notices.heard.size(), 1);
    queue->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(notices.heard, (QStringList{"willExpand", "didExpand"}));
    EXPECT_FALSE(notices.transitioningThen);
    split.expandSidebar();
    EXPECT_EQ(notices.heard.size(), 2) << "already open";

    // Dragging: 320 stays, transitioning; 250 snaps shut.
    EXPECT_EQ(split.constrainSplitPosition(320), 320);
    EXPECT_TRUE(split.isSidebarTransitioning());
    EXPECT_EQ(split.constrainSplitPosition(250), 0);
    queue->advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(split.isSidebarClosed());
    EXPECT_EQ(notices.heard.last(), QStringLiteral("didCollapse"));

    // A delegate that goes while the sidebar moves is not called when the move ends.
    split.expandSidebar();
    auto gone = std::make_shared<Notices>();
    split.setDelegate(gone);
    const std::weak_ptr<Notices> watched = gone;
    gone.reset();
    queue->advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(split.isSidebarTransitioning());
    EXPECT_FALSE(split.delegate());
}

TEST(SegmentedCells, DisplayPicturesAreRebuiltOncePerChange) {
    platform::ui::SegmentedControl control;
    control.setSegmentCount(4);
    control.setTrackingMode(platform::ui::SegmentedControl::TrackingMode::SelectOne);
    auto* cell = new TSSSegmentedCell(&control);
    control.setProperty("rectArray", QStringList{QStringLiteral("{{0, 0}, {1920, 1080}}")});
    cell->drawSegment(0);
    EXPECT_EQ(cell->oldSelectedSegmant(), 1) << "one display: nothing drawn";
    EXPECT_EQ(cell->rebuilds(), 0);

    control.setProperty("rectArray", QStringList{QStringLiteral("{{0, 0}, {1920, 1080}}"), QStringLiteral("{{1920, 0}, {1280, 800}}"),
                                                 QStringLiteral("{{3200, 0}, {800, 600}}"), QStringLiteral("{{4000, 0}, {640, 480}}")});
    control.setSelected(true, 0);
    const auto pass = [&] {
        for (int segment = 0; segment < control.segmentCount(); ++segment)
            cell->drawSegment(segment);
    };
    pass();
    pass();
    EXPECT_EQ(cell->rebuilds(), 1) << "a redraw without a change keeps the pictures";
    control.setSelected(true, 2);
    pass();
    EXPECT_EQ(cell->rebuilds(), 2);
    const QByteArray format = (tessera::localizedText(QStringLiteral("LOC_TSViewDisplay")) + QStringLiteral(" - Ctrl+1")).toUtf8();
    EXPECT_EQ(control.button(0)->toolTip(),
              platform::format(std::string_view(format.constData(), std::size_t(format.size())), qint64(1920), qint64(1080)));
    EXPECT_TRUE(control.button(3)->toolTip().endsWith(QStringLiteral(" - Ctrl+Shift+A"))) << "the last segment shows all";
    control.setSegmentCount(5);
    control.setSelected(true, 1);
    pass();
    EXPECT_TRUE(control.button(3)->toolTip().isEmpty()) << "the fourth display's segment has none";

    // The pictures: the segment's display filled, the last one none.
    const QList<QRectF> displays{QRectF(0, 0, 100, 50), QRectF(100, 0, 60, 40)};
    const QImage first = TSSSegmentedCell::segmentImage(displays, 0);
    EXPECT_EQ(first.size(), QSize(240, 75));
    EXPECT_EQ(first.pixelColor(int(0.18 * 240) + 50, int(0.15 * 75) + 25), QColor(85, 85, 85));
    const QImage all = TSSSegmentedCell::segmentImage(displays, 2);
    EXPECT_EQ(all.pixelColor(int(0.18 * 240) + 50, int(0.15 * 75) + 25).alpha(), 0);
}

TEST(SegmentedCells, TheAnnotationBackdropFollowsTheLanguage) {
    for (const char* language : {"en", "fr"}) {
        const auto [filled, rounded] = TSAnnotationSegmentedCell::backdropRects(QLatin1String(language));
        EXPECT_EQ(filled.width(), 40);
        EXPECT_EQ(rounded.width(), 40);
    }
    const auto [filled, rounded] = TSAnnotationSegmentedCell::backdropRects(QStringLiteral("de"));
    EXPECT_EQ(filled.width(), 38);
    EXPECT_EQ(rounded.width(), 30);
    const QImage on = TSAnnotationSegmentedCell::backdrop(QColor(85, 85, 85), QStringLiteral("de"));
    EXPECT_EQ(on.pixelColor(41, 12), QColor(85, 85, 85));
    EXPECT_EQ(on.pixelColor(43, 12).alpha(), 0);
}

// The pointer's first segment is a button as the others while the pointer is
// off (it was painted black, its arrow unseen on it) and dark grey while on.
TEST(SegmentedCells, ThePointerSegmentIsAButtonWhileOffAndDarkGreyWhileOn) {
    platform::ui::SegmentedControl control;
    control.setSegmentCount(2);
    new TSAnnotationSegmentedCell(&control);
    const auto painted = [&] {
        QPaintEvent paint(control.rect());
        QCoreApplication::sendEvent(&control, &paint);
        return control.button(0)->palette().button().color();
    };
    EXPECT_EQ(painted(), control.palette().button().color()) << "off";
    control.setProperty("annotationSelectedState", QStringLiteral("YES"));
    EXPECT_EQ(painted(), QColor(85, 85, 85)) << "on";
    control.setProperty("annotationSelectedState", QStringLiteral("NO"));
    EXPECT_EQ(painted(), control.palette().button().color()) << "off again";
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(SegmentedCells, TheAnnotationControlPaintsOnlyWhenItsBackdropChanges) {
    platform::ui::SegmentedControl control;
    control.setSegmentCount(2);
    new TSAnnotationSegmentedCell(&control);
    PaintCounter counter;
    control.installEventFilter(&counter);
    const auto settle = [&] {
        // Each round paints what the previous one asked to repaint.
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::sendPostedEvents();
            control.repaint();
            QCoreApplication::processEvents();
        }
        const int before = counter.paints;
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        return counter.paints - before;
    };
    control.show();
    EXPECT_EQ(settle(), 0) << "the control keeps painting itself";
    const QBrush off = control.button(0)->palette().brush(QPalette::Button);

    control.setProperty("annotationSelectedState", QStringLiteral("YES"));
    EXPECT_EQ(settle(), 0);
    EXPECT_NE(control.button(0)->palette().brush(QPalette::Button), off) << "the backdrop of annotation on";
}

TEST(SmallWindows, EscapeClosesAndARequestWindowAsksFirst) {
    QWidget panel(nullptr, Qt::Window);
    auto* entry = new QLineEdit(&panel);
    auto* controller = new TSEscWindowController(&panel);
    QWidget other(nullptr, Qt::Window);
    new TSEscWindowController(&other);
    other.show();
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Key keys[] = {{Qt::Key_Escape, Qt::NoModifier, true}, {Qt::Key_Period, Qt::ControlModifier, true},
                        {Qt::Key_Period, Qt::NoModifier, false}, {Qt::Key_A, Qt::ControlModifier, false}};
    for (const Key& k : keys) {
        controller->showWindow();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(entry, &press);  // in the window's field
        EXPECT_EQ(!panel.isVisible(), k.closes) << k.key;
        EXPECT_TRUE(other.isVisible()) << "another window's controller leaves it";
    }
    controller->showWindow();
    EXPECT_TRUE(panel.isVisible()) << "shown again, the same window";

    TSScreenSharingRequestWindow window;
    window.show();
    bool allow = false;
    window.windowShouldCloseDelegate = [&allow] { return allow; };
    window.performClose();
    EXPECT_TRUE(window.isVisible());
    allow = true;
    window.performClose();
    EXPECT_FALSE(window.isVisible());

    CaseIDTextFieldView field;
    EXPECT_TRUE(field.textField()->placeholderText().isEmpty());
    EXPECT_EQ(field.borderWidth(), 1);
    EXPECT_EQ(field.borderColor(), CustomTextFieldView::gridColor());
    EXPECT_TRUE(field.verifyButton()->isHidden()) << "nothing to verify";
    EXPECT_EQ(field.trailing(), CustomTextFieldView::Trailing()) << "the text runs to the trailing edge";
    // ... and stops inside the border, which shows on the right as on the left.
    field.resize(224, 36);
    field.show();
    EXPECT_LE(field.textField()->geometry().right(), field.width() - 1 - int(field.borderWidth()));
}

} // namespace
